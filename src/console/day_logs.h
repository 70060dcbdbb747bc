#pragma once
// The day logs: one folder per local date ("2012-03-09") beside the settings,
// holding the global log "hubweaver.log" (all hubs, while "Save to &hubweaver.log"
// is on) and one log per hub named after its address (while the hub's "Save chat
// to &log" is on). Each entry is one write to a file kept open between entries
// (console/open_log_files.h), so the files are complete after each entry and
// entries never interleave; every failure is silent and loses only that file's
// entry.
//
// The date texts that name the folder and stamp each entry and console line are
// rebuilt once a second from one reading of the local time and published whole:
// a reader gets one consistent snapshot, never a mix of two readings.

#include <array>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "console/open_log_files.h"
#include "platform/clock.h"

namespace hw {

struct GlobalSettings;
struct Hub;

// The texts built from one reading of the local time.
struct DateTexts {
    // "2012-03-09": the DayDirectory name.
    std::array<char, 10> day_directory{};
    // CR LF "[2012-03-09 14:05:07] ": begins every log entry, so each starts on a new line.
    std::array<char, 24> log_stamp{};
    // "2012-03-09/hubweaver.log", relative to the logs' folder.
    std::array<char, 24> global_log_path{};
    // "[14:05] ": begins every console line.
    std::array<char, 8> clock_stamp{};

    std::string_view day_directory_view() const { return {day_directory.data(), day_directory.size()}; }
    std::string_view log_stamp_view() const { return {log_stamp.data(), log_stamp.size()}; }
    std::string_view global_log_path_view() const { return {global_log_path.data(), global_log_path.size()}; }
    std::string_view clock_stamp_view() const { return {clock_stamp.data(), clock_stamp.size()}; }
};

DateTexts date_texts_of(const platform::LocalTime& now);

// A hub's own log file name: its address up to its parameters ("?kp=...",
// "?key=..."), with ":", "/" and "\" replaced by "_", then ".log"
// ("dchub://host:411" gives "dchub___host_411.log"). No address can name a file
// outside the day's folder, and a channel's key stays out of the name.
std::string hub_log_file_name(std::string_view address);

class DayLogs {
public:
    // `folder` holds the day folders (the settings folder); `now` gives the first date texts.
    DayLogs(const GlobalSettings& settings, const std::filesystem::path& folder, const platform::LocalTime& now);
    DayLogs(const DayLogs&) = delete;
    DayLogs& operator=(const DayLogs&) = delete;

    // Rebuilds the date texts from one reading of the local time, and has each
    // open log file checked against the file at its path at its next entry (a
    // log rotated away); the window's timer (or the headless loop) calls it
    // once a second.
    void refresh_date_strings(const platform::LocalTime& now);
    DateTexts date_texts() const;

    // Sets the hub's `log_path` (today's folder, "/", its log file name) from its
    // address; its worker calls this when it starts. The date part is brought to
    // the current day before every write, so a connection that lasts past
    // midnight writes into the new day's folder. A hub whose path was never built
    // writes no log of its own.
    void build_log_path(Hub& hub) const;

    // One event entry for the hub: to the global log (stamp, the hub's prefix,
    // ": ", text) and to the hub's own log (stamp, text), each as its option
    // allows; with "Sho&w everything" each entry is followed by CR LF.
    void log_write(Hub& hub, std::string_view text);
    // An entry of received data (a main-chat line, a block of raw data): the same
    // heads, the data exactly as it came, and nothing after it.
    void log_received(Hub& hub, std::string_view data);
    // Received data for one of the two logs, as its option allows: the chat
    // intake decides for each log on its own (a main-chat line reaches the hub's
    // log before any filter, the global log only when it is shown).
    void log_received_to_global(Hub& hub, std::string_view data);
    void log_received_to_hub(Hub& hub, std::string_view data);

private:
    enum LogTarget : unsigned { kGlobalLog = 1, kHubLog = 2 };
    void write_entry(Hub& hub, std::string_view text, std::string_view line_end,
                     unsigned targets = kGlobalLog | kHubLog);

    const GlobalSettings& settings_;
    const std::string folder_;  // the logs' folder and "/"

    mutable std::mutex dates_lock_;  // leaf: guards the copy in and out of dates_
    DateTexts dates_;
    // Serializes every log write: writers of the global log never overlap, and two
    // records of one hub address never interleave in its file. Guards the two below.
    std::mutex write_lock_;
    std::array<char, 10> open_day_{};  // the day whose files are open
    OpenLogFiles open_files_;
};

}  // namespace hw
