#pragma once
// Windows only: the system's wide (UTF-16) texts at its edge, UTF-8 inside.

#include <string>
#include <string_view>

namespace hw::platform {

std::wstring to_utf16(std::string_view utf8);
std::string to_utf8(std::wstring_view utf16);
// The system's text for an error code (GetLastError), in UTF-8, without the line end.
std::string system_error_text(unsigned long code);

}  // namespace hw::platform
