#pragma once
// Windows only: the named pipe that is the control channel's endpoint `path`
// ("\\.\pipe\hubweaver-" and the SHA-256 of the folder's final path and the
// endpoint's name, in capitals); empty with `problem` when the folder cannot be
// found. And who a command at its other end is.

#include <string>

namespace hw::platform::local_socket {

std::wstring pipe_name(const std::string& path, std::string& problem);

// Whether the command at the other end of an accepted connection runs as an
// administrator (the group enabled in its token: a prompt not run as
// administrator has it for denying only).
bool client_is_administrator(int connection);

}  // namespace hw::platform::local_socket
