#pragma once
#include <string>

namespace hw::platform {

// The folder that holds the running executable ("" when it cannot be found).
std::string executable_folder();

// The settings folder when none is named. Linux: the service's folder for an
// installed executable (one in the folder the build installs programs to), else
// the folder beside the executable, as for a build run from its build tree.
// Windows: the executable's folder (a portable program), or the user's own
// settings folder when the executable's folder cannot be written.
std::string default_settings_folder(const std::string& program_folder);
// The same for the help text.
std::string default_settings_folder_description();
// Where the build installs the program, and the service's settings folder then
// (systems with a service's folder only).
extern const char kInstalledProgramFolder[];
extern const char kServiceSettingsFolder[];

// Makes `folder` the current directory; the system's reason when that fails, else empty.
std::string change_directory(const std::string& folder);
// The current directory as the system writes folders ("" when it cannot be read).
std::string current_folder();

// Root working on the current folder while another user owns it does all its
// file work as that user, so nothing that user planted there (a link, a file
// of root's making) can turn root's rights against the system. Returns what
// failed, empty when the process may go on.
std::string work_as_folder_owner();

// Empty when only its owner can write the current folder, else what to do:
// whoever else can write it could replace the lock, the socket or the settings.
std::string folder_open_to_others();

}  // namespace hw::platform
