#pragma once
// Windows only: the console's control events as the stop signal takes them.

#include <windows.h>

namespace hw::platform {

// The handler block_stop_signals() installs: Ctrl+C and Ctrl+Break ask the
// bridge to stop; closing the console, logoff (unless a service) and shutdown
// ask it too and wait, since the system ends the process once this returns.
BOOL WINAPI on_console_event(DWORD event);

}  // namespace hw::platform
