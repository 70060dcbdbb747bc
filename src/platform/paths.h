#pragma once
#include <string>

namespace hw::platform {

// The folder that holds the running executable ("" when it cannot be found).
std::string executable_folder();

// Makes `folder` the current directory; false when that fails.
bool change_directory(const std::string& folder);

}  // namespace hw::platform
