/*
 * Turns the program's arguments into a CommandLine and moves the process into its settings folder.
 * Parsing has no effect outside its result, so the caller decides what to do with the action it
 * gets. The folder from --dir goes on to enter_settings_folder, and relative paths opened after
 * that call resolve there.
 */
#include "core/command_line.h"

#include <cerrno>
#include <cstring>

#include "platform/paths.h"

namespace hw {

CommandLine parse_command_line(const std::vector<std::string>& arguments) {
    CommandLine line;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        if (word == "--headless") {
            // Help wins in either order: "--headless --help" and "--help --headless" both end as
            // ShowHelp.
            if (line.action != CommandLine::Action::ShowHelp) line.action = CommandLine::Action::RunHeadless;
        } else if (word == "--help" || word == "-h") {
            line.action = CommandLine::Action::ShowHelp;
        } else if (word == "--dir") {
            // A failure returns at once with a fresh CommandLine, so it overrides a folder or a
            // help request read earlier.
            if (i + 1 >= arguments.size() || arguments[i + 1].empty())
                return CommandLine{CommandLine::Action::Fail, {}, "--dir needs a folder"};
            line.folder = arguments[++i];
        } else if (word.rfind("--dir=", 0) == 0 && word.size() > 6) {
            // Six is the length of "--dir=": "--dir=logs" gives "logs", while a bare "--dir="
            // fails the size test and ends as an unknown option.
            line.folder = word.substr(6);
        } else {
            return CommandLine{CommandLine::Action::Fail, {}, "unknown option '" + word + "'"};
        }
    }
    return line;
}

std::string usage_text() {
    return "Usage: hubweaver [--headless] [--dir DIR]\n"
           "\n"
           "Joins the main chats of several Direct Connect hubs.\n"
           "\n"
           "  --headless  run the bridge without a window: connect every checked hub,\n"
           "              print the chat to standard output, and save the settings\n"
           "              and stop on SIGINT or SIGTERM\n"
           "  --dir DIR   keep the settings file (Hubweaver.dat) and the day logs in DIR\n"
           "              instead of the executable's folder\n"
           "  --help      show this text\n";
}

std::string enter_settings_folder(const std::string& folder) {
    const std::string target = folder.empty() ? platform::executable_folder() : folder;
    if (target.empty()) return {};  // the executable's folder is unknown: stay where we are
    if (!platform::change_directory(target))
        return "cannot use the folder '" + target + "': " + std::strerror(errno);
    return {};
}

}  // namespace hw
