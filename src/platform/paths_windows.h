#pragma once
// Windows only: how the default settings folder is chosen.

#include <string>

namespace hw::platform {

// Whether a file can be made in `folder`, found by making and deleting a file
// of a name nobody else uses (never through a link of that name).
bool folder_writable(const std::string& folder);

// The user's own settings folder, %LOCALAPPDATA%\Hubweaver (local, not roaming:
// the day logs grow), made when missing; "" when it can be neither found nor made.
std::string user_settings_folder();

}  // namespace hw::platform
