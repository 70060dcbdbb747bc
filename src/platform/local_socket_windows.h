#pragma once
// Windows only: the named pipe that is the control channel's endpoint `path`
// ("\\.\pipe\hubweaver-" and the SHA-256 of the folder's final path and the
// endpoint's name, in capitals); empty with `problem` when the folder cannot be found.

#include <string>

namespace hw::platform::local_socket {

std::wstring pipe_name(const std::string& path, std::string& problem);

}  // namespace hw::platform::local_socket
