/*
 * Checks the daily text logs by writing entries through DayLogs into a temporary folder and
 * reading the files back byte for byte. The global option and the hub's flag decide whether an
 * entry goes to the log shared by the hubs, to the hub's own log, to both or to neither. A hub
 * gets its own log only after build_log_path(), which fixes the file name, while the day's folder
 * follows the date texts last set. The clock is set by the tests, so stamps can be compared
 * exactly. Later tests block, link, move or remove the files, and the last one writes from several
 * threads.
 */
#include "console/day_logs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/hub_encoding.h"
#include "core/records.h"
#include "support/test_bridge.h"

namespace hw {
namespace {

namespace fs = std::filesystem;

TEST(DateTexts, BuiltFromOneReading) {
    struct Case {
        const char* name;
        // Year, month, day, hour, minute, second: {2012, 3, 9, 9, 5, 7} is 09:05:07 on 9 March
        // 2012.
        platform::LocalTime now;
        const char* day;
        const char* stamp;
        const char* clock;
    };
    const std::vector<Case> cases = {
        {"one-digit fields get a zero",
         {2012, 3, 9, 9, 5, 7},
         "2012-03-09",
         "\r\n[2012-03-09 09:05:07] ",
         "[09:05] "},
        {"two-digit fields",
         {2024, 12, 31, 23, 59, 59},
         "2024-12-31",
         "\r\n[2024-12-31 23:59:59] ",
         "[23:59] "},
        {"a short year keeps four digits",
         {987, 1, 1, 0, 0, 0},
         "0987-01-01",
         "\r\n[0987-01-01 00:00:00] ",
         "[00:00] "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DateTexts texts = date_texts_of(c.now);
        EXPECT_EQ(texts.day_directory_view(), c.day);
        EXPECT_EQ(texts.log_stamp_view(), c.stamp);
        EXPECT_EQ(texts.global_log_path_view(), std::string(c.day) + "/hubweaver.log");
        EXPECT_EQ(texts.clock_stamp_view(), c.clock);
    }
}

TEST(HubLogFileName, StaysInsideTheDayFolder) {
    struct Case {
        const char* address;
        const char* name;
    };
    const std::vector<Case> cases = {
        {"host:411", "host_411.log"},
        {"dchub://host:411", "dchub___host_411.log"},
        {"host.example.org", "host.example.org.log"},
        {"../../etc/passwd", ".._.._etc_passwd.log"},
        {"..\\up", ".._up.log"},
        {"", ".log"},
        {"irc://irc.example/#chat?key=sesame", "irc___irc.example_#chat.log"},
        {"nmdcs://host:411/?kp=SHA256/ABC", "nmdcs___host_411_.log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(hub_log_file_name(c.address), c.name);
    }
}

// A hub "[A]" whose worker started, saving its own log, in a bridge with `options`.
Hub& add_logging_hub(test::TestBridge& bridge, std::string_view address, std::uint32_t options) {
    Hub& hub = bridge.add_hub(address, "[A]");
    // This call stands for the worker's start; without it the hub would have no log of its own,
    // whatever its flags say.
    bridge.logs.build_log_path(hub);
    bridge.state.settings.options.store(options);
    hub.settings.flags.store(hub_flag::kSaveLog);
    return hub;
}

class DayLogsTest : public ::testing::Test {
protected:
    DayLogsTest() : hub(t.add_hub("host:411", "[A]")) {}

    // Both stores replace the whole value, so options and flags set earlier are gone after the
    // call.
    void set_options(std::uint32_t global_options, bool hub_log) {
        t.state.settings.options.store(global_options);
        hub.settings.flags.store(hub_log ? hub_flag::kSaveLog : 0);
    }
    std::string read(const std::string& relative) const {
        return test::read_file_bytes((t.folder.path() / relative).string());
    }
    bool exists(const std::string& relative) const { return fs::exists(t.folder.path() / relative); }

    // Has to be declared before `hub`: members are initialised in this order, and `hub` refers to
    // a hub added to this bridge.
    test::TestBridge t;
    Hub& hub;
};

// The stamp of the time a TestBridge starts with. An entry begins with its line break and does not
// end with one, so a file opens with "\r\n" and two entries are simply stamp, text, stamp, text.
constexpr const char* kStamp = "\r\n[2012-03-09 14:05:07] ";

// The two options that are set do not ask for a log, so not even the day's folder may appear.
TEST_F(DayLogsTest, BothOptionsOffCreateNothing) {
    t.logs.build_log_path(hub);
    set_options(option::kUpdateWindow | option::kShowEverything, false);
    t.logs.log_write(hub, "Connected");
    t.logs.log_received(hub, "<nick> hi");
    EXPECT_TRUE(fs::is_empty(t.folder.path()));
}

// The prefix tells hubs apart in the shared log; in a hub's own file it is left out.
TEST_F(DayLogsTest, OnlyTheHubLogCreatesTheFolderAndItsFileWithoutPrefix) {
    t.logs.build_log_path(hub);
    set_options(0, true);
    t.logs.log_write(hub, "Connected");
    EXPECT_EQ(read("2012-03-09/host_411.log"), std::string(kStamp) + "Connected");
    EXPECT_FALSE(exists("2012-03-09/hubweaver.log"));
}

// The global log holds every hub's text, so it is UTF-8 whatever each hub
// speaks; a hub's own log keeps the hub's bytes.
TEST_F(DayLogsTest, TheGlobalLogIsUtf8AndEachHubLogKeepsItsBytes) {
    struct Case {
        HubEncoding encoding;
        std::string received;
        std::string in_global_log;
    };
    // Byte E9 is é in Windows-1252 and becomes C3 A9; byte C6 is Ж in Windows-1251 and becomes D0
    // 96. Valid UTF-8 passes unchanged, and a byte that is not valid UTF-8, such as FF, becomes
    // "?".
    const Case cases[] = {
        {HubEncoding::Windows1252, "<n> caf\xE9", "<n> caf\xC3\xA9"},
        {HubEncoding::Windows1251, "<n> \xC6", "<n> \xD0\x96"},
        {HubEncoding::Utf8, "<n> \xD0\x96", "<n> \xD0\x96"},
        {HubEncoding::Utf8, "<n> broken \xFF", "<n> broken ?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.received);
        test::TestBridge fresh;
        Hub& one = add_logging_hub(fresh, "dchub://host:411", option::kSaveGlobalLog);
        one.prefix.assign("M\xFC");  // the prefix is Windows-1252
        set_hub_encoding(one.settings, c.encoding);
        fresh.logs.log_received(one, c.received);
        // Prefix and text are converted separately. In the Windows-1251 case FC in the prefix must
        // still come out as ü (C3 BC), although that code page has ь there.
        EXPECT_EQ(test::read_file_bytes((fresh.folder.path() / "2012-03-09/hubweaver.log").string()),
                  std::string(kStamp) + "M\xC3\xBC: " + c.in_global_log);
        EXPECT_EQ(test::read_file_bytes((fresh.folder.path() / "2012-03-09/dchub___host_411.log").string()),
                  std::string(kStamp) + c.received);
    }
}

// With show-everything an event gets a line break after its text, while received data is stored as
// it came, with its closing "|" and nothing added.
TEST_F(DayLogsTest, EntryFormsOfBothLogs) {
    struct Case {
        const char* name;
        std::uint32_t options;
        bool received;  // log_received rather than log_write
        const char* global_entry;
        const char* hub_entry;
    };
    const std::vector<Case> cases = {
        {"event", option::kSaveGlobalLog, false, "[A]: Connected", "Connected"},
        {"event with show-everything", option::kSaveGlobalLog | option::kShowEverything, false,
         "[A]: Connected\r\n", "Connected\r\n"},
        {"received data as it came", option::kSaveGlobalLog | option::kShowEverything, true,
         "[A]: <nick> hi|", "<nick> hi|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestBridge fresh;
        Hub& one = add_logging_hub(fresh, "dchub://host:411", c.options);
        const char* text = c.received ? "<nick> hi|" : "Connected";
        // Two equal entries show that the second is appended, and that the text has the same form
        // when the file is already open.
        for (int entry = 0; entry < 2; ++entry) {
            if (c.received) {
                fresh.logs.log_received(one, text);
            } else {
                fresh.logs.log_write(one, text);
            }
        }
        const fs::path day = fresh.folder.path() / "2012-03-09";
        const std::string global = std::string(kStamp) + c.global_entry;
        const std::string own = std::string(kStamp) + c.hub_entry;
        EXPECT_EQ(test::read_file_bytes((day / "hubweaver.log").string()), global + global);
        EXPECT_EQ(test::read_file_bytes((day / "dchub___host_411.log").string()), own + own);
    }
}

// The log path was built on the old day, yet the entry after midnight goes to the new folder: only
// the file name is kept from the worker's start, and the folder is chosen for each entry.
TEST_F(DayLogsTest, MidnightMovesEveryLogToTheNewDaysFolder) {
    t.set_local_time({2012, 3, 9, 23, 59, 59});
    t.logs.build_log_path(hub);  // the worker started the day before
    set_options(option::kSaveGlobalLog, true);
    t.logs.log_write(hub, "before");
    t.set_local_time({2012, 3, 10, 0, 0, 1});
    t.logs.log_write(hub, "after");

    EXPECT_EQ(read("2012-03-09/hubweaver.log"), "\r\n[2012-03-09 23:59:59] [A]: before");
    EXPECT_EQ(read("2012-03-09/host_411.log"), "\r\n[2012-03-09 23:59:59] before");
    EXPECT_EQ(read("2012-03-10/hubweaver.log"), "\r\n[2012-03-10 00:00:01] [A]: after");
    EXPECT_EQ(read("2012-03-10/host_411.log"), "\r\n[2012-03-10 00:00:01] after");
}

// The address is read in build_log_path(), not at each entry, so editing it while the worker runs
// does not split the log.
TEST_F(DayLogsTest, TheHubLogKeepsTheAddressOfTheWorkersStart) {
    t.logs.build_log_path(hub);
    hub.settings.address.assign("other:999");
    set_options(0, true);
    t.logs.log_write(hub, "x");
    EXPECT_TRUE(exists("2012-03-09/host_411.log"));
    EXPECT_FALSE(exists("2012-03-09/other_999.log"));
}

TEST_F(DayLogsTest, ANewLogPathWritesToItsOwnFile) {
    t.logs.build_log_path(hub);
    set_options(0, true);
    t.logs.log_write(hub, "x");
    hub.settings.address.assign("other:999");
    t.logs.build_log_path(hub);  // the worker started again
    t.logs.log_write(hub, "y");
    EXPECT_EQ(read("2012-03-09/host_411.log"), std::string(kStamp) + "x");
    EXPECT_EQ(read("2012-03-09/other_999.log"), std::string(kStamp) + "y");
}

// The hub's flag is on, but build_log_path() never ran, so there is no file name to write to; the
// global log does not depend on it.
TEST_F(DayLogsTest, AHubWhoseWorkerNeverStartedHasNoLogOfItsOwn) {
    set_options(option::kSaveGlobalLog, true);
    t.logs.log_write(hub, "x");
    EXPECT_EQ(read("2012-03-09/hubweaver.log"), std::string(kStamp) + "[A]: x");
    // One item in the day's folder means hubweaver.log is alone there, with no hub file under some
    // unexpected name.
    EXPECT_EQ(std::distance(fs::directory_iterator(t.folder.path() / "2012-03-09"), fs::directory_iterator()),
              1);
}

TEST(DayLogs, AFileThatCannotBeOpenedIsSkippedAndTheOtherIsWritten) {
    struct Case {
        const char* blocked;  // a folder in place of this log
        const char* written;
        std::string entry;
    };
    const Case cases[] = {{"hubweaver.log", "host_411.log", std::string(kStamp) + "x"},
                          {"host_411.log", "hubweaver.log", std::string(kStamp) + "[A]: x"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blocked);
        test::TestBridge fresh;
        Hub& one = add_logging_hub(fresh, "host:411", option::kSaveGlobalLog);
        const fs::path day = fresh.folder.path() / "2012-03-09";
        // A folder at the log's path makes opening it for writing fail, even for a user whom file
        // permissions would not stop.
        fs::create_directories(day / c.blocked);
        fresh.logs.log_write(one, "x");
        EXPECT_EQ(test::read_file_bytes((day / c.written).string()), c.entry);
    }
}

// Whoever can write the folder may plant a link in place of the day's folder or
// of a log file: the entry is lost rather than written where the link points.
TEST_F(DayLogsTest, APlantedLinkIsNeverFollowed) {
    t.logs.build_log_path(hub);
    set_options(option::kSaveGlobalLog, true);
    test::TempFolder elsewhere;
    const fs::path day = t.folder.path() / "2012-03-09";
    const fs::path target = elsewhere.path() / "target";
    // The day's folder itself is the link here, so following it would create both logs inside
    // `elsewhere`.
    fs::create_directory_symlink(elsewhere.path(), day);  // the day's folder
    t.logs.log_write(hub, "x");
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));

    // Removes the link only; `elsewhere` stays for the second half.
    fs::remove(day);
    fs::create_directory(day);
    test::write_file_bytes(target.string(), "kept");
    fs::create_symlink(target, day / "host_411.log");  // a log file
    // The target does not exist, so a followed link would show up as a newly created file, whereas
    // the link above would change the text "kept".
    fs::create_symlink(elsewhere.path() / "missing", day / "hubweaver.log");
    t.logs.log_write(hub, "y");
    EXPECT_EQ(test::read_file_bytes(target.string()), "kept");
    EXPECT_FALSE(fs::exists(elsewhere.path() / "missing"));
}

TEST_F(DayLogsTest, AMissingLogsFolderLosesTheEntryQuietly) {
    // A second DayLogs on the same settings, so set_options() applies to it as well. Its root and
    // the root's parent do not exist.
    DayLogs logs(t.state.settings, t.conversion, t.folder.path() / "missing" / "deeper", t.clock.local_time());
    logs.build_log_path(hub);
    set_options(option::kSaveGlobalLog, true);
    logs.log_write(hub, "x");
    // Only the day's folder is made on demand; the folder above it is not, and the entry is
    // dropped without an exception.
    EXPECT_FALSE(exists("missing"));
}

// The files stay open between entries; each of these ends the open file
// behind the logs' back. Entries still go to the open file until the next
// refresh of the date texts (once a second); the first entry after it goes to
// the file now at the path.
struct RotationCase {
    const char* name;
    // A plain function pointer, so the lambdas given below cannot capture anything.
    void (*rotate)(const fs::path& file);
    // Null when the file is removed: the entries written to it are gone with it and cannot be
    // checked.
    const char* kept_aside;     // where the first entry ends up, beside the file
    const char* already_there;  // what the file at the path held before the second entry
};

class FileEndedWhileOpen : public ::testing::TestWithParam<RotationCase> {};

// "first" opens the files, "second" still goes to those open files although their names are gone
// or moved, and "third", after the refresh, goes to whatever is at the path.
TEST_P(FileEndedWhileOpen, IsCreatedAgainAfterTheNextRefresh) {
    const RotationCase& c = GetParam();
    test::TestBridge fresh;
    Hub& one = add_logging_hub(fresh, "host:411", option::kSaveGlobalLog);
    const fs::path day = fresh.folder.path() / "2012-03-09";

    fresh.logs.log_write(one, "first");
    for (const char* name : {"hubweaver.log", "host_411.log"}) c.rotate(day / name);
    fresh.logs.log_write(one, "second");
    // The time is unchanged, so it is the refresh itself and not a new day that makes the logs
    // look at the path again.
    fresh.logs.refresh_date_strings(fresh.clock.local_time());
    fresh.logs.log_write(one, "third");

    // What the file at the path already held stays in front: in the "replaced" case the result is
    // "new file", the stamp and "third".
    EXPECT_EQ(test::read_file_bytes((day / "host_411.log").string()), c.already_there + std::string(kStamp) + "third");
    EXPECT_EQ(test::read_file_bytes((day / "hubweaver.log").string()),
              c.already_there + std::string(kStamp) + "[A]: third");
    if (c.kept_aside != nullptr) {
        EXPECT_EQ(test::read_file_bytes((fs::path(day / "host_411.log") += c.kept_aside).string()),
                  std::string(kStamp) + "first" + kStamp + "second");
    }
}

INSTANTIATE_TEST_SUITE_P(
    DayLogs, FileEndedWhileOpen,
    ::testing::Values(RotationCase{"removed", [](const fs::path& file) { fs::remove(file); }, nullptr, ""},
                      RotationCase{"renamed", [](const fs::path& file) { fs::rename(file, fs::path(file) += ".1"); },
                                   ".1", ""},
                      RotationCase{"replaced",
                                   [](const fs::path& file) {
                                       // The rename comes first so that the stream creates a
                                       // different file; writing to the old name directly would
                                       // empty the file the logs have open.
                                       fs::rename(file, fs::path(file) += ".old");
                                       std::ofstream(file) << "new file";
                                   },
                                   ".old", "new file"}),
    [](const ::testing::TestParamInfo<RotationCase>& named) { return std::string(named.param.name); });

// A write that fails (here: the file is a link to /dev/full) closes the file;
// the next entry opens the path again and reaches the file now there.
TEST_F(DayLogsTest, AWriteErrorClosesTheFileAndTheNextEntryOpensItAgain) {
    t.logs.build_log_path(hub);
    set_options(0, true);
    const fs::path day = t.folder.path() / "2012-03-09";
    fs::create_directories(day);
    fs::create_symlink("/dev/full", day / "host_411.log");
    // Each entry of /proc/self/fd is a link to what that descriptor has open, so this counts the
    // process's descriptors on /dev/full. The error code keeps an entry that has vanished
    // meanwhile from throwing; it is simply not counted.
    const auto open_on_dev_full = [] {
        int count = 0;
        for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
            std::error_code error;
            if (fs::read_symlink(entry.path(), error) == "/dev/full") ++count;
        }
        return count;
    };

    t.logs.log_write(hub, "lost");
    EXPECT_EQ(open_on_dev_full(), 0) << "the file that failed is closed";

    // Removes the link, not /dev/full, so the path is free for an ordinary file.
    fs::remove(day / "host_411.log");
    t.logs.log_write(hub, "kept");
    EXPECT_EQ(read("2012-03-09/host_411.log"), std::string(kStamp) + "kept");
}

TEST_F(DayLogsTest, EntriesOfOneDayGoToTheFilesOpenedForItAndANewDayOpensNewOnes) {
    t.logs.build_log_path(hub);
    set_options(option::kSaveGlobalLog, true);
    // Three entries under one date must follow each other in one file, in the order written.
    for (int entry = 0; entry < 3; ++entry) t.logs.log_write(hub, std::to_string(entry));
    EXPECT_EQ(read("2012-03-09/host_411.log"), std::string(kStamp) + "0" + kStamp + "1" + kStamp + "2");

    // A folder of the new day made by hand beforehand changes nothing.
    fs::create_directories(t.folder.path() / "2012-03-10");
    t.set_local_time({2012, 3, 10, 8, 0, 0});
    t.logs.log_write(hub, "next day");
    EXPECT_EQ(read("2012-03-10/host_411.log"), "\r\n[2012-03-10 08:00:00] next day");
    EXPECT_EQ(read("2012-03-10/hubweaver.log"), "\r\n[2012-03-10 08:00:00] [A]: next day");
    EXPECT_EQ(read("2012-03-09/host_411.log"), std::string(kStamp) + "0" + kStamp + "1" + kStamp + "2");
}

// Workers write the global log at once while the date texts change under them:
// every entry arrives whole, none is lost, and each carries the date of the
// folder it landed in.
TEST_F(DayLogsTest, ConcurrentWritersNeitherLoseNorInterleaveEntries) {
    constexpr int kWriters = 8;
    constexpr int kEntries = 500;
    // Only the global log is on, so all writers meet in the same file.
    set_options(option::kSaveGlobalLog, false);
    const platform::LocalTime before{2012, 3, 9, 23, 59, 59};
    const platform::LocalTime after{2012, 3, 10, 0, 0, 0};
    t.set_local_time(before);

    std::vector<Hub*> hubs;
    // The prefixes run from "[H0]" to "[H7]". The check below reads the writer as a single digit,
    // so kWriters must not go above 10.
    for (int w = 0; w < kWriters; ++w) hubs.push_back(&t.add_hub("h", "[H" + std::to_string(w) + "]"));
    std::atomic<bool> writing{true};
    std::thread clock_ticks([&] {
        // The two times are one second apart but on different days, so each refresh switches the
        // folder as well as the stamp.
        for (bool late = false; writing.load(); late = !late)
            t.logs.refresh_date_strings(late ? after : before);
    });
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            for (int e = 0; e < kEntries; ++e) {
                // Writer 2's entry 17 is "17" followed by 300 times "c". A piece of another entry
                // inside it would break the run of equal letters.
                t.logs.log_write(*hubs[w], std::to_string(e) + std::string(300, static_cast<char>('a' + w)));
            }
        });
    }
    // The writers are joined before the clock is told to stop, so the date keeps changing as long
    // as entries are written, and the files are read only once no thread is left.
    for (std::thread& writer : writers) writer.join();
    writing = false;
    clock_ticks.join();

    std::vector<std::vector<bool>> seen(kWriters, std::vector<bool>(kEntries, false));
    for (const char* day : {"2012-03-09", "2012-03-10"}) {
        SCOPED_TRACE(day);
        // A day may have no file if no entry fell on it, which counts as empty text.
        const std::string text =
            exists(std::string(day) + "/hubweaver.log") ? read(std::string(day) + "/hubweaver.log") : "";
        // The stamp is tied to the folder, so an entry dated one day but stored in the other day's
        // file fails at the comparison below. It runs on to "[H", which leaves `at` on the
        // writer's digit.
        const std::string stamp = std::string(day) == "2012-03-09" ? "\r\n[2012-03-09 23:59:59] [H"
                                                                   : "\r\n[2012-03-10 00:00:00] [H";
        std::size_t at = 0;
        while (at < text.size()) {
            // Fatal, because once one entry is out of step the start of the next cannot be found.
            ASSERT_EQ(text.compare(at, stamp.size(), stamp), 0) << "entry at byte " << at;
            at += stamp.size();
            const int w = text[at] - '0';
            ASSERT_TRUE(w >= 0 && w < kWriters);
            ASSERT_EQ(text.compare(at + 1, 3, "]: "), 0);
            // Steps over the writer's digit and the three characters "]: ".
            at += 4;
            // The number has no fixed width; it ends where the letters begin, since the filler
            // never contains a digit.
            const std::size_t digits_end = text.find_first_not_of("0123456789", at);
            const int e = std::stoi(text.substr(at, digits_end - at));
            ASSERT_TRUE(e >= 0 && e < kEntries);
            ASSERT_EQ(text.compare(digits_end, 300, std::string(300, static_cast<char>('a' + w))), 0)
                << "writer " << w << " entry " << e;
            EXPECT_FALSE(seen[w][e]) << "twice: writer " << w << " entry " << e;
            seen[w][e] = true;
            at = digits_end + 300;
        }
    }
    // Together with the check for repeats above, this shows that each of the 8 × 500 = 4000
    // entries arrived exactly once over both days.
    for (int w = 0; w < kWriters; ++w) {
        for (int e = 0; e < kEntries; ++e) EXPECT_TRUE(seen[w][e]) << "lost: writer " << w << " entry " << e;
    }
}

}  // namespace
}  // namespace hw
