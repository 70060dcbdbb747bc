#pragma once
// Windows only: the service's folder as `hubweaver service install` prepares
// it, and what the service does with the service manager's controls.

#include <string>

namespace hw::platform {

// Makes `folder` when it is missing, then makes the administrators its owner
// and gives it and everything in it full control for the service's account,
// the administrators and the system only. Refuses links. Empty on success,
// else what failed.
std::string secure_service_folder(const std::string& folder);

// The service's answer to a control of the service manager (a system error
// code: 0 when taken). Stop and the machine's shutdown report the service
// stopping and ask the bridge to stop as a stop request does.
unsigned long answer_service_control(unsigned long control);

}  // namespace hw::platform
