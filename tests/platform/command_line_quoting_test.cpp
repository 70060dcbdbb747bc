#include "platform/command_line_quoting.h"

#include <gtest/gtest.h>

namespace hw {
namespace {

// By the rules the program reading the line follows: backslashes are plain
// unless they come before a quote, where each pair stands for one backslash.
TEST(CommandLineQuoting, ArgumentsReadBackAsWritten) {
    const struct {
        std::string word;
        std::string quoted;
    } cases[] = {
        {"--headless", "--headless"},
        {"C:\\ProgramData\\Hubweaver", "C:\\ProgramData\\Hubweaver"},
        {"", "\"\""},
        {"C:\\Program Files\\Hub weaver", "\"C:\\Program Files\\Hub weaver\""},
        // A closing quote after a trailing backslash would be read as a quote.
        {"C:\\My Folder\\", "\"C:\\My Folder\\\\\""},
        {"C:\\My Folder\\\\", "\"C:\\My Folder\\\\\\\\\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"a\\\"b", "\"a\\\\\\\"b\""},
        {"tab\there", "\"tab\there\""},
        {"line\nend", "\"line\nend\""},
        // Backslashes inside the word stay as they are.
        {"\\\\server\\share dir\\x", "\"\\\\server\\share dir\\x\""},
        {"Gr\xC3\xBC\xC3\x9F"
         "e",
         "Gr\xC3\xBC\xC3\x9F"
         "e"},
        // What a command prompt would take as its own (a second command, a
        // redirection, an escape) stays text inside quotes: the line shown to
        // be typed there means the folder.
        {"C:\\R&D", "\"C:\\R&D\""},
        {"D:\\a|b<c>d", "\"D:\\a|b<c>d\""},
        {"C:\\Bridge^(old)", "\"C:\\Bridge^(old)\""},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::quote_argument(c.word), c.quoted) << c.word;
}

// A word shown in a command for the user to type is always quoted, as the
// shell the user types at reads it back: a POSIX shell takes single quotes;
// cmd takes them as plain text (the hub would be named "'Lab'"), so there the
// word goes in double quotes, which PowerShell reads too.
TEST(CommandLineQuoting, WordsShownToBeTypedReadBackInTheirShell) {
    const struct {
        std::string word;
        std::string posix_shell;
        std::string prompt;
    } cases[] = {
        {"Hub-Security", "'Hub-Security'", "\"Hub-Security\""},
        {"Main hub", "'Main hub'", "\"Main hub\""},
        {"dchub://127.0.0.", "'dchub://127.0.0.'", "\"dchub://127.0.0.\""},
        {"", "''", "\"\""},
        {"O'Brien", "'O'\\''Brien'", "\"O'Brien\""},
        {"say \"hi\"", "'say \"hi\"'", "\"say \\\"hi\\\"\""},
        // A trailing backslash would escape the closing double quote.
        {"back\\", "'back\\'", "\"back\\\\\""},
        {"R&D|x<y>^(z)", "'R&D|x<y>^(z)'", "\"R&D|x<y>^(z)\""},
        {"Gr\xC3\xBC\xC3\x9F"
         "e",
         "'Gr\xC3\xBC\xC3\x9F"
         "e'",
         "\"Gr\xC3\xBC\xC3\x9F"
         "e\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::posix_shell_quoted(c.word), c.posix_shell) << c.word;
        EXPECT_EQ(platform::prompt_quoted(c.word), c.prompt) << c.word;
    }
}

TEST(CommandLineQuoting, TheProgramPathIsAlwaysQuoted) {
    EXPECT_EQ(platform::windows_command_line("C:\\Program Files\\Hubweaver\\hubweaver.exe",
                                             {"--headless", "--dir", "C:\\Data Folder\\"}),
              "\"C:\\Program Files\\Hubweaver\\hubweaver.exe\" --headless --dir \"C:\\Data Folder\\\\\"");
    EXPECT_EQ(platform::windows_command_line("C:\\h.exe", {}), "\"C:\\h.exe\"");
}

}  // namespace
}  // namespace hw
