// Text from hub users on its way to a terminal: nothing in it acts on the
// terminal, and what it says stays readable.

#include "console/terminal_text.h"

#include <gtest/gtest.h>

namespace hw {
namespace {

TEST(TerminalText, EveryControlButTabShowsAsAPicture) {
    const struct {
        const char* name;
        std::string text;
        std::string shown;
    } cases[] = {
        {"plain text and tab", "<alice> hi\tthere", "<alice> hi\tthere"},
        {"UTF-8 letters", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"the window title", "\x1B]0;owned\x07", "\xE2\x90\x9B]0;owned\xE2\x90\x87"},
        {"clear the screen", "\x1B[2J\x1B[H", "\xE2\x90\x9B[2J\xE2\x90\x9B[H"},
        {"a forged line", "hi\r\n[00:00] <op> fake", "hi\xE2\x90\x8D\xE2\x90\x8A[00:00] <op> fake"},
        {"NUL, backspace, DEL", std::string("a\0b\x08\x7F", 5), "a\xE2\x90\x80" "b\xE2\x90\x88\xE2\x90\xA1"},
        {"C1 CSI and NEL", "\xC2\x9B" "2J \xC2\x85 \xC2\xA0", "\xEF\xBF\xBD" "2J \xEF\xBF\xBD \xC2\xA0"},
        {"a lone 8-bit CSI byte", "\x9B" "2J", "\xEF\xBF\xBD" "2J"},
        {"a cut sequence", "ok \xE2\x82", "ok \xEF\xBF\xBD\xEF\xBF\xBD"},
        {"bytes that lead nothing", "\xC0\x9B \xFF", "\xEF\xBF\xBD\xEF\xBF\xBD \xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        std::string shown = ">";
        append_terminal_safe(shown, c.text);
        EXPECT_EQ(shown, ">" + c.shown) << c.name;
    }
}

// One console line, whatever its own line ends, is one terminal line: a line
// break written inside it cannot start a forged line of its own.
TEST(TerminalText, AConsoleLineIsOneTerminalLine) {
    const struct {
        const char* name;
        std::string console;
        std::string shown;
    } cases[] = {
        {"one line end", "[12:00] A: <a> hi\r\n", "[12:00] A: <a> hi\n"},
        {"with the empty line after it", "[12:00] A: Connected\r\n\r\n", "[12:00] A: Connected\n"},
        {"a break inside", "[12:00] A: <a> one\r\n[12:00] A: <op> two\r\n",
         "[12:00] A: <a> one\xE2\x90\x8D\xE2\x90\x8A[12:00] A: <op> two\n"},
        {"no line end", "[12:00] A: <a> \x1B[2J", "[12:00] A: <a> \xE2\x90\x9B[2J\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(terminal_line(c.console), c.shown) << c.name;
}

// `tail` reads its socket in pieces that may cut a line or a character.
TEST(TerminalText, LinesInPiecesAreShownWhole) {
    TerminalLines lines;
    EXPECT_EQ(lines.take("[12:00] <a> caf\xC3"), "");
    EXPECT_EQ(lines.take("\xA9\x1B[2J\r"), "");
    EXPECT_EQ(lines.take("\n[12:01] <b> x\r\n[12:02"), "[12:00] <a> caf\xC3\xA9\xE2\x90\x9B[2J\n[12:01] <b> x\n");
    EXPECT_EQ(lines.take("] y\n"), "[12:02] y\n");
    // A line that never ends is shown once it is long, not kept without bound.
    EXPECT_EQ(lines.take(std::string(TerminalLines::kMaxWaiting + 1, 'z')),
              std::string(TerminalLines::kMaxWaiting + 1, 'z') + "\n");
}

}  // namespace
}  // namespace hw
