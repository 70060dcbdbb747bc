/*
 * Checks the console's text from the building of a line to the trimming of the window. The first
 * tests send lines through a test bridge and read what its recording window received, covering
 * when a line is shown and which time it carries. The next call the line builder directly to check
 * its length limits and the decoding of each hub encoding into UTF-8. The last ones check how much
 * old text goes when a new line would overfill the console.
 */
#include "console/console_lines.h"

#include <gtest/gtest.h>

#include <atomic>

#include <string>
#include <vector>

#include "console/console_trim.h"
#include "core/records.h"
#include "relay/text_conversion.h"
#include "support/test_bridge.h"

namespace hw {
namespace {

using Builder = void (*)(Bridge&, const Hub&, std::string_view);
using test::RecordingWindow;

constexpr std::uint32_t kUpdate = option::kUpdateWindow;
constexpr std::uint32_t kEverything = option::kShowEverything;

// One call of a line builder under given options and hub state. An empty `shown` means that the
// window must receive nothing.
struct LineCase {
    const char* name;
    Builder builder;
    std::uint32_t options;
    std::uint32_t state;
    std::string prefix;
    std::string text;
    std::vector<std::string> shown;  // console texts handed to the window
};

// No builder shows a line without the update option. Beyond that, a plain line needs nothing more,
// a status line needs a hub logged in as operator or normal user, or show-everything, and a
// verbose line needs show-everything. With show-everything, status and verbose lines end in an
// extra empty line, while plain ones do not.
TEST(ConsoleLines, FormsAndWhenTheyAreShown) {
    // Must match the time a new TestBridge starts with.
    const std::string stamp = "[14:05] ";
    const std::vector<LineCase> cases = {
        {"plain", console_plain, kUpdate, 0, "[A]", "hello", {stamp + "[A]: hello\r\n"}},
        {"plain with show-everything",
         console_plain,
         kUpdate | kEverything,
         0,
         "[A]",
         "hi",
         {stamp + "[A]: hi\r\n"}},
        {"plain without update", console_plain, kEverything, hub_state::kOperator, "[A]", "hello", {}},
        {"empty prefix", console_plain, kUpdate, 0, "", "hello", {stamp + ": hello\r\n"}},
        {"longest prefix leaves 354 bytes of text",
         console_plain,
         kUpdate,
         0,
         std::string(655, 'p'),
         std::string(400, 'x'),
         {stamp + std::string(655, 'p') + ": " + std::string(354, 'x') + "\r\n"}},
        {"zero bytes shown as spaces",
         console_verbose,
         kUpdate | kEverything,
         hub_state::kConnected,
         "[A]",
         std::string("a\0b\0", 4),
         {stamp + "[A]: a b \r\n\r\n"}},
        {"status, operator",
         console_status,
         kUpdate,
         hub_state::kOperator | hub_state::kConnected,
         "[A]",
         "Disconnected",
         {stamp + "[A]: Disconnected\r\n"}},
        {"status, normal user",
         console_status,
         kUpdate,
         hub_state::kNormalUser,
         "[A]",
         "Banned",
         {stamp + "[A]: Banned\r\n"}},
        {"status, never logged in",
         console_status,
         kUpdate,
         hub_state::kConnected,
         "[A]",
         "Disconnected",
         {}},
        {"status, never logged in, show-everything",
         console_status,
         kUpdate | kEverything,
         hub_state::kConnected,
         "[A]",
         "Disconnected",
         {stamp + "[A]: Disconnected\r\n\r\n"}},
        {"status, logged in, show-everything",
         console_status,
         kUpdate | kEverything,
         hub_state::kOperator,
         "[A]",
         "Disconnected",
         {stamp + "[A]: Disconnected\r\n\r\n"}},
        {"status without update", console_status, kEverything, hub_state::kOperator, "[A]", "Banned", {}},
        {"verbose",
         console_verbose,
         kUpdate | kEverything,
         0,
         "[A]",
         "Connected",
         {stamp + "[A]: Connected\r\n\r\n"}},
        {"verbose without show-everything",
         console_verbose,
         kUpdate,
         hub_state::kOperator,
         "[A]",
         "Connected",
         {}},
        {"verbose without update", console_verbose, kEverything, 0, "[A]", "Connected", {}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new bridge for each case, so the window holds only this case's lines.
        test::TestBridge t;
        Hub& hub = t.add_hub("host:411", c.prefix);
        hub.state.store(c.state);
        t.state.settings.options.store(c.options);
        c.builder(t.bridge, hub, c.text);
        EXPECT_EQ(t.window.texts(RecordingWindow::Kind::ConsoleText), c.shown);
    }
}

TEST(ConsoleLines, StampComesFromTheLastRefreshNotFromTheClockAtTheCall) {
    test::TestBridge t;
    Hub& hub = t.add_hub("host", "[A]");
    t.state.settings.options.store(kUpdate);
    // Sets the time and the stamp made from it, while the next line moves the clock alone. The
    // first line therefore still shows 09:05, though the clock already says 09:06.
    t.set_local_time({2012, 3, 9, 9, 5, 59});
    t.clock.set_local_time({2012, 3, 9, 9, 6, 0});  // not yet seen by a refresh
    console_plain(t.bridge, hub, "x");
    t.logs.refresh_date_strings(t.clock.local_time());
    console_plain(t.bridge, hub, "y");
    EXPECT_EQ(t.window.console(), "[09:05] [A]: x\r\n[09:06] [A]: y\r\n");
}

struct BodyCase {
    const char* name;
    std::size_t prefix_length;
    std::size_t text_length;
    std::string expected_middle;  // what follows the prefix; the text is 'x' bytes
};

// The prefix takes its room first, then the colon and space, and the text gets what is left: 3 + 2
// leaves 1,006 bytes, 655 + 2 leaves 354, and a prefix of 1,010 leaves room for the colon alone.
// The time stamp and the line end are not counted in the 1,011.
TEST(ConsoleLines, BodyIsSharedByPrefixAndTextWithin1011Bytes) {
    const TextConversion conversion;
    const std::vector<BodyCase> cases = {
        {"longest prefix leaves 354 bytes of text", 655, 1000, ": " + std::string(354, 'x')},
        {"short text whole", 3, 5, ": xxxxx"},
        {"long text cut", 3, 5000, ": " + std::string(1006, 'x')},
        {"room for the colon and space only", 1009, 10, ": "},
        {"room for the colon only", 1010, 10, ":"},
        {"prefix fills the body", 1011, 10, ""},
        {"prefix longer than the body", 1500, 10, ""},
    };
    for (const BodyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The returned view points into this buffer, so the buffer must live as long as the line
        // is used.
        ConsoleLineArea area;
        const std::string prefix(c.prefix_length, 'p');
        const std::string_view line =
            build_console_line(area, conversion, HubEncoding::Windows1252, "[23:59] ", prefix,
                               std::string(c.text_length, 'x'), ConsoleLineEnd::WithEmptyLine);
        const std::size_t kept_prefix = std::min<std::size_t>(c.prefix_length, kConsoleBodyRoom);
        EXPECT_EQ(std::string(line),
                  "[23:59] " + prefix.substr(0, kept_prefix) + c.expected_middle + "\r\n\r\n");
        // The 1 is for the closing zero byte, which is not part of the view but must fit.
        EXPECT_LE(line.size() + 1, kConsoleLineCapacity);
        EXPECT_EQ(area[line.size()], '\0');
    }
}

// Each hub's text shows as its encoding means it; the prefix is Windows-1252.
TEST(ConsoleLines, EachHubsTextIsDecodedWithItsEncoding) {
    // In the first case the literal is split after `\xFC`, because the letter b would otherwise be
    // read as another hex digit. The last case gives its length, 5, so that the zero byte is kept:
    // the lone C3 has no second byte and becomes a question mark, and the zero becomes a space.
    const struct {
        const char* name;
        HubEncoding encoding;
        std::string prefix;
        std::string text;
        std::string shown;
    } cases[] = {
        {"Windows-1252", HubEncoding::Windows1252, "H\xFC" "b", "<a> caf\xE9 \x80",
         "[12:00] H\xC3\xBC" "b: <a> caf\xC3\xA9 \xE2\x82\xAC\r\n"},
        {"UTF-8", HubEncoding::Utf8, "H", "<a> \xC3\xA4\xC3\xB6\xC3\xBC \xE2\x82\xAC",
         "[12:00] H: <a> \xC3\xA4\xC3\xB6\xC3\xBC \xE2\x82\xAC\r\n"},
        {"Windows-1251", HubEncoding::Windows1251, "H", "\xCF\xF0\xE8\xE2\xE5\xF2",
         "[12:00] H: \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\r\n"},
        {"KOI8-R", HubEncoding::Koi8R, "H", "\xF0\xD2\xC9", "[12:00] H: \xD0\x9F\xD1\x80\xD0\xB8\r\n"},
        {"broken UTF-8, a zero byte", HubEncoding::Utf8, "H", std::string("a\xC3 b\0", 5), "[12:00] H: a? b \r\n"},
    };
    const TextConversion conversion;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleLineArea area;
        EXPECT_EQ(std::string(build_console_line(area, conversion, c.encoding, "[12:00] ", c.prefix,
                                                 c.text, ConsoleLineEnd::Single)),
                  c.shown);
    }
}

TEST(ConsoleLines, AUtf8TextCutAtTheRoomEndsAtAWholeCharacter) {
    const TextConversion conversion;
    ConsoleLineArea area;
    // 1,009 bytes of room for the text: 504 two-byte characters and half of one more.
    std::string text;
    for (int i = 0; i < 600; ++i) text += "\xC3\xA9";
    const std::string_view line =
        build_console_line(area, conversion, HubEncoding::Utf8, "[12:00] ", "", text, ConsoleLineEnd::Single);
    EXPECT_EQ(std::string(line), "[12:00] : " + text.substr(0, 1008) + "\r\n");
}

TEST(ConsoleLines, AWindows1252LineOfTheLongestBodyFitsInUtf8) {
    const TextConversion conversion;
    ConsoleLineArea area;
    const std::string prefix(655, '\x80');  // each a three-byte euro sign in UTF-8
    const std::string_view line = build_console_line(area, conversion, HubEncoding::Windows1252, "[12:00] ", prefix,
                                                     std::string(1000, '\xE9'), ConsoleLineEnd::WithEmptyLine);
    // The limit of 1,011 applies to the hub's bytes, before conversion: 655 + 2 + 354. In UTF-8
    // the prefix grows to 1,965 bytes and the text to 708; with 8 for the stamp and 4 for the line
    // ends that makes 2,687.
    EXPECT_EQ(line.size(), 8 + 655 * 3 + 2 + 354 * 2 + 4u);
    EXPECT_TRUE(line.ends_with("\r\n\r\n"));
    EXPECT_LT(line.size(), kConsoleLineCapacity);
}

struct TrimCase {
    const char* name;
    std::size_t text_length;
    std::size_t line_length;
    std::size_t removed;
};

// Nothing goes while text and line together stay within 65,535. Past that, enough is removed to
// leave 32,768 including the new line: 65,500 + 100 - 32,768 = 32,832. The last case would ask for
// 47,232, more than the console holds, so the result is capped at its 40,000.
TEST(ConsoleTrim, KeepsTheConsoleBelowItsLimit) {
    const std::vector<TrimCase> cases = {
        {"empty console", 0, 100, 0},
        {"exactly at the limit", 65435, 100, 0},
        {"one past the limit", 65436, 100, 32768},
        {"65,500 and a 100-character line", 65500, 100, 32832},
        {"a full console and a longest line", 65535, 1023, 33790},
        {"a line longer than what is kept", 40000, 40000, 40000},
    };
    for (const TrimCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(console_trim_length(c.text_length, c.line_length), c.removed);
    }
}

TEST(ConsoleTrim, WindowKeepsTheNewestText) {
    const std::atomic<std::uint32_t> no_logins{0};
    test::RecordingWindow window(no_logins);
    std::string old_text;
    // Neighbouring positions hold different letters, so a cut that is off by a few characters
    // shows in the comparison.
    for (std::size_t i = 0; i < 65500; ++i) old_text += static_cast<char>('a' + i % 26);
    window.append_console_text(old_text);
    const std::string line(100, '#');
    window.append_console_text(line);
    const std::string console = window.console();
    // The first text fits and stays whole. The added line makes 65,600, so 32,832 old characters
    // go and 32,668 remain in front of the 100 new ones.
    EXPECT_EQ(console.size(), 32768u);
    EXPECT_EQ(console, old_text.substr(32832) + line);
}

}  // namespace
}  // namespace hw
