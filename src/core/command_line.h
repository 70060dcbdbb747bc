#pragma once
// The program's few options: --headless runs the bridge without a window,
// --dir DIR keeps the settings file and the day logs in DIR instead of the
// executable's folder.

#include <string>
#include <vector>

namespace hw {

struct CommandLine {
    enum class Action { RunWindow, RunHeadless, ShowHelp, Fail };
    Action action = Action::RunWindow;
    std::string folder;   // from --dir; empty: the executable's folder
    std::string problem;  // set with Action::Fail: what was wrong
};

CommandLine parse_command_line(const std::vector<std::string>& arguments);
std::string usage_text();

// Makes the settings folder the current directory: `folder` when given, else the
// executable's folder. Returns an explanation when that fails, empty on success.
std::string enter_settings_folder(const std::string& folder);

}  // namespace hw
