#pragma once
// The program's command line: with no command it runs the bridge (the window,
// or --headless without one); a command (hubs, options, ignore, forbid, export,
// import, status, say, raw, tail, stop) becomes one Request for a running bridge or
// for the settings file; `service install|remove` registers the Windows service. --dir DIR keeps the settings file and the day logs in
// DIR instead of the default folder.

#include <string>
#include <vector>

#include "control/request.h"

namespace hw {

struct CommandLine {
    enum class Action { RunWindow, RunHeadless, RunCommand, InstallService, RemoveService, ShowHelp, Fail };
    Action action = Action::RunWindow;
    std::string folder;  // from --dir; empty: the default folder
    bool as_service = false;  // Action::RunHeadless started by the Windows service manager
    // Action::ShowHelp: the help text; Action::Fail: what was wrong and how to get help.
    std::string text;
    Request request;                   // Action::RunCommand
    bool password_from_stdin = false;  // the hub's password is the first line of standard input
    std::string import_path;           // `import FILE`: the file whose contents become the request's text
};

CommandLine parse_command_line(const std::vector<std::string>& arguments);

// Makes the settings folder the current directory: `folder` when given, else the
// service's folder for an installed executable, or the executable's folder.
// Returns an explanation when that fails, empty on success.
std::string enter_settings_folder(const std::string& folder);

}  // namespace hw
