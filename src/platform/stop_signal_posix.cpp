/*
 * Stop signals stay blocked and pending until a waiting thread takes them, so no handler runs;
 * request_stop feeds the same wait.
 */
#include "platform/stop_signal.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace hw::platform {
namespace {
sigset_t stop_set() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}
}  // namespace

void block_stop_signals() {
    const sigset_t set = stop_set();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

bool wait_for_stop_signal(int timeout_ms) {
    const sigset_t set = stop_set();
    if (timeout_ms < 0) {
        int taken = 0;
        while (sigwait(&set, &taken) != 0) {
        }
        return true;
    }
    // 1500 ms becomes 1 s and 500000000 ns; 0 only checks for a signal already pending.
    timespec wait{timeout_ms / 1000, static_cast<long>(timeout_ms % 1000) * 1000000L};
    while (true) {
        const int taken = sigtimedwait(&set, nullptr, &wait);
        if (taken > 0) return true;
        // Another signal's handler may interrupt the wait, which is no timeout.
        if (errno != EINTR) return false;
    }
}

// Goes to the whole process, so a thread with SIGTERM unblocked would let it end the process.
void request_stop() { ::kill(::getpid(), SIGTERM); }

// No signal tells of a logoff here.
void set_logoff_stops(bool) {}

}  // namespace hw::platform
