#include "platform/command_line_quoting.h"

namespace hw::platform {

namespace {

std::string in_double_quotes(std::string_view word) {
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : word) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count only before a quote: there each stands for half of a pair.
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    return quoted + '"';
}

}  // namespace

std::string quote_argument(const std::string& word) {
    // Besides blanks and quotes, what a command prompt takes as its own (the
    // line `service install` shows is typed there): inside quotes it is text.
    if (!word.empty() && word.find_first_of(" \t\n\v\"&|<>^()") == std::string::npos) return word;
    return in_double_quotes(word);
}

std::string posix_shell_quoted(std::string_view word) {
    std::string quoted = "'";
    for (const char byte : word) quoted += byte == '\'' ? std::string("'\\''") : std::string(1, byte);
    return quoted + "'";
}

std::string prompt_quoted(std::string_view word) { return in_double_quotes(word); }

std::string windows_command_line(const std::string& program, const std::vector<std::string>& arguments) {
    std::string line = "\"" + program + "\"";
    for (const std::string& word : arguments) line += " " + quote_argument(word);
    return line;
}

}  // namespace hw::platform
