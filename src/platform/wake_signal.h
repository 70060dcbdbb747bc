#pragma once
// A wake-up handle a worker waits on beside its socket. Appenders call notify()
// after releasing a hub's SendLock so queued bytes leave at once. The descriptor
// is opened by the worker the first time it waits, so hubs that never run cost
// no descriptor; notify() before that does nothing (no worker to wake).

#include <atomic>

namespace hw::platform {

class WakeSignal {
public:
    WakeSignal() = default;
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;
    ~WakeSignal();

    // The descriptor to poll for reading; opened on first use. -1 if it cannot be opened.
    int open_fd();
    void notify();
    // Consumes pending notifications; called by the waiter after poll reports it readable.
    void clear();

private:
    std::atomic<int> fd_{-1};
};

}  // namespace hw::platform
