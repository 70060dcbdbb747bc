#include <windows.h>

#include <atomic>

#include "platform/stop_signal.h"
#include "platform/stop_signal_windows.h"

namespace hw::platform {
namespace {

// Set by every stop request; manual reset, so each waiter sees it.
HANDLE stop_requested() {
    static const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return event;
}

std::atomic<bool> logoff_stops{true};

}  // namespace

BOOL WINAPI on_console_event(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            ::SetEvent(stop_requested());
            return TRUE;
        case CTRL_LOGOFF_EVENT:
            // Taken, so that the system does not end the process either.
            if (!logoff_stops) return TRUE;
            [[fallthrough]];
        case CTRL_CLOSE_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            // The system ends the process once this returns: wait here while the
            // main thread saves the settings and ends the process itself.
            ::SetEvent(stop_requested());
            ::Sleep(INFINITE);
            return TRUE;
        default:
            return FALSE;
    }
}

void block_stop_signals() {
    stop_requested();
    ::SetConsoleCtrlHandler(on_console_event, TRUE);
}

bool wait_for_stop_signal(int timeout_ms) {
    return ::WaitForSingleObject(stop_requested(), timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms)) ==
           WAIT_OBJECT_0;
}

void request_stop() { ::SetEvent(stop_requested()); }

void set_logoff_stops(bool stops) { logoff_stops = stops; }

}  // namespace hw::platform
