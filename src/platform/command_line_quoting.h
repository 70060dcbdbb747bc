#pragma once
// A Windows command line made from words, so that the program it starts reads
// the same words back (CommandLineToArgvW's and the C runtime's rules). A
// service's registered command line is one: a folder with spaces in it must
// stay one argument, and an unquoted program path with spaces would let the
// system start a program named by its first part instead.

#include <string>
#include <string_view>
#include <vector>

namespace hw::platform {

// One argument after the program's path: as it is when nothing in it needs
// quoting (for the program, nor for a command prompt it is typed at), else in quotes, with each quote and the backslashes before a quote
// (or before the closing quote) escaped by backslashes.
std::string quote_argument(const std::string& word);

// The program's path in quotes (it is read by other rules: a path holds no
// quote), then each argument quoted as above, separated by spaces.
std::string windows_command_line(const std::string& program, const std::vector<std::string>& arguments);

// A word of a command shown for the user to type (a hub's alias or a nick in
// "To undo: hubweaver ignore remove ..."), always quoted, as the shell the
// user types at reads it back. For a POSIX shell: in single quotes, each of
// its own as '\''.
std::string posix_shell_quoted(std::string_view word);
// For a Windows command prompt (cmd, where single quotes are plain text) and
// PowerShell: in double quotes, with each quote and the backslashes before a
// quote escaped as quote_argument does.
std::string prompt_quoted(std::string_view word);
// The form of the system the program runs on: posix_shell_quoted, or on
// Windows prompt_quoted.
std::string typed_word(std::string_view word);

}  // namespace hw::platform
