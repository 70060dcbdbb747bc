#pragma once
// Windows only: the service's folder as `hubweaver service install` prepares it.

#include <string>

namespace hw::platform {

// Makes `folder` when it is missing, then makes the administrators its owner
// and gives it and everything in it full control for the service's account,
// the administrators and the system only. Refuses links. Empty on success,
// else what failed.
std::string secure_service_folder(const std::string& folder);

}  // namespace hw::platform
