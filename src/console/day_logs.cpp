#include "console/day_logs.h"

#include "core/records.h"
#include "core/text_helpers.h"

namespace hw {
namespace {

constexpr std::string_view kGlobalLogName = "hubweaver.log";
constexpr std::string_view kLineEnd = "\r\n";

// Exactly two decimal digits (the value is taken modulo 100).
void put_two_digits(TextWriter& writer, int value) {
    // Going through unsigned keeps the remainder from being negative, so both characters are
    // digits whatever the value; 7 gives "07".
    const auto v = static_cast<unsigned>(value) % 100u;
    writer.put(static_cast<char>('0' + v / 10));
    writer.put(static_cast<char>('0' + v % 10));
}

void put_date(TextWriter& writer, const platform::LocalTime& now) {
    // The date must fill its ten bytes exactly, since the views of DateTexts span whole arrays and
    // a shorter text would leave zero bytes in file paths. For 2012 the digits are 2012 / 1000 =
    // 2, 20 % 10 = 0, 201 % 10 = 1 and 2012 % 10 = 2.
    const auto year = static_cast<unsigned>(now.year) % 10000u;
    writer.put(static_cast<char>('0' + year / 1000));
    writer.put(static_cast<char>('0' + year / 100 % 10));
    writer.put(static_cast<char>('0' + year / 10 % 10));
    writer.put(static_cast<char>('0' + year % 10));
    writer.put('-');
    put_two_digits(writer, now.month);
    writer.put('-');
    put_two_digits(writer, now.day);
}

template <std::size_t N>
TextWriter writer_for(std::array<char, N>& area) {
    return TextWriter(area.data(), area.size());
}

}  // namespace

DateTexts date_texts_of(const platform::LocalTime& now) {
    DateTexts texts;
    TextWriter day = writer_for(texts.day_directory);
    put_date(day, now);

    // Fills all 24 bytes: CR LF 2, "[" 1, date 10, space 1, time 8, "] " 2. A change of this
    // format needs a matching array size in DateTexts.
    TextWriter stamp = writer_for(texts.log_stamp);
    stamp.put(kLineEnd);
    stamp.put('[');
    stamp.put(day.view());
    stamp.put(' ');
    put_two_digits(stamp, now.hour);
    stamp.put(':');
    put_two_digits(stamp, now.minute);
    stamp.put(':');
    put_two_digits(stamp, now.second);
    stamp.put("] ");

    TextWriter global = writer_for(texts.global_log_path);
    global.put(day.view());
    global.put('/');
    global.put(kGlobalLogName);

    TextWriter clock = writer_for(texts.clock_stamp);
    clock.put('[');
    put_two_digits(clock, now.hour);
    clock.put(':');
    put_two_digits(clock, now.minute);
    clock.put("] ");
    return texts;
}

std::string hub_log_file_name(std::string_view address) {
    // The parameters name no place and may hold a secret (an IRC channel's key).
    std::string name(address.substr(0, address.find('?')));
    for (char& byte : name) {
        if (byte == ':' || byte == '/' || byte == '\\') byte = '_';
    }
    name += ".log";
    return name;
}

DayLogs::DayLogs(const GlobalSettings& settings, const std::filesystem::path& folder, const platform::LocalTime& now)
    : settings_(settings), folder_(folder.string() + "/"), dates_(date_texts_of(now)) {}

void DayLogs::refresh_date_strings(const platform::LocalTime& now) {
    // Built before the lock is taken, so readers wait only for the copy.
    const DateTexts texts = date_texts_of(now);
    {
        std::lock_guard guard(dates_lock_);
        dates_ = texts;
    }
    open_files_.check_paths_again();
}

DateTexts DayLogs::date_texts() const {
    std::lock_guard guard(dates_lock_);
    return dates_;
}

// The path is relative to folder_. write_entry relies on its shape: the date in the first ten
// bytes, then "/" and the file name.
void DayLogs::build_log_path(Hub& hub) const {
    std::string path(date_texts().day_directory_view());
    path += '/';
    path += hub_log_file_name(hub.settings.address.str());
    hub.log_path.assign(path);
}

void DayLogs::log_write(Hub& hub, std::string_view text) {
    // The next entry's stamp begins with its own CR LF, so this extra line end shows as an empty
    // line between entries.
    write_entry(hub, text, settings_.has_option(option::kShowEverything) ? kLineEnd : std::string_view{});
}

void DayLogs::log_received(Hub& hub, std::string_view data) {
    write_entry(hub, data, {});
}

void DayLogs::log_received_to_global(Hub& hub, std::string_view data) {
    write_entry(hub, data, {}, kGlobalLog);
}

void DayLogs::log_received_to_hub(Hub& hub, std::string_view data) {
    write_entry(hub, data, {}, kHubLog);
}

void DayLogs::write_entry(Hub& hub, std::string_view text, std::string_view line_end, unsigned targets) {
    const bool to_global = (targets & kGlobalLog) != 0 && settings_.has_option(option::kSaveGlobalLog);
    const bool to_hub = (targets & kHubLog) != 0 && hub.settings.has_flag(hub_flag::kSaveLog);
    if (!to_global && !to_hub) return;

    // One copy serves the whole entry, so its folder and its stamp name the same day even if
    // midnight passes while it waits for write_lock_.
    const DateTexts dates = date_texts();
    std::lock_guard guard(write_lock_);
    // Yesterday's files are closed at the first entry of a new day.
    if (dates.day_directory != open_day_) {
        open_files_.close_all();
        open_day_ = dates.day_directory;
    }
    std::string path = folder_;
    if (to_global) {
        const std::string prefix = hub.prefix.str();
        path += dates.global_log_path_view();
        open_files_.append(path, {dates.log_stamp_view(), prefix, ": ", text, line_end});
    }
    if (to_hub) {
        // The path was built when the worker started; its date part follows today.
        const std::string hub_path = hub.log_path.str();
        // Nothing follows the date when the path was never built; the global entry above has been
        // written by then.
        if (hub_path.size() <= dates.day_directory.size()) return;
        // Drops the global log's path if it was added. With "2012-03-09/a.log" stored and today
        // 2012-03-10, the first ten bytes are replaced and "/a.log" is kept.
        path.resize(folder_.size());
        path += dates.day_directory_view();
        path.append(hub_path, dates.day_directory.size());
        open_files_.append(path, {dates.log_stamp_view(), text, line_end});
    }
}

}  // namespace hw
