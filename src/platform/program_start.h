#pragma once
// What the program does first on every system: takes its arguments as UTF-8
// and makes text it writes to a console read as UTF-8.

#include <string>
#include <vector>

namespace hw::platform {

// The arguments after the program's name, in UTF-8. On Windows they are read
// from the wide command line, so no character is lost to the ANSI code page.
std::vector<std::string> start_program(int argc, char** argv);

// For a program without a window to show: where it has no standard output or
// error (on Windows, hubweaver.exe is a window-subsystem program, which gets
// none when named in a console), they are joined to the console of the process
// that started it, so what a command prints is not lost. Its input is not: the
// console's prompt does not wait for a window program and reads the same typed
// lines (a password given to --password-stdin would reach the prompt as a
// command). Elsewhere nothing changes.
void use_parent_console_when_detached();

}  // namespace hw::platform
