#pragma once
// Starts hub workers: one thread per started hub, at most one per hub. Threads
// are detached and never waited for; at exit the process ends while workers,
// and the threads that look up hub names for them, may still run.

#include <atomic>
#include <memory>

namespace hw {

// The name of every worker thread, as tools that list threads show it.
inline constexpr const char* kWorkerThreadName = "hub worker";

struct Bridge;
struct Hub;
namespace platform {
class Network;
}

// Ends the hub's worker, if one runs, at its next pass: an open connection is
// closed as "C&onnect / Disconnect" closes it, a reconnect wait ends; no reconnect
// follows. Needs no thread of its own, so anything holding the hub may call it.
void request_worker_stop(Hub& hub);

class HubWorkers {
public:
    HubWorkers(Bridge& bridge, platform::Network& network) : bridge_(bridge), network_(network) {}

    // Writes Connect into the hub's mailbox (connect a hub that has no open
    // connection, disconnect one that has) and starts its worker when none runs.
    void toggle_connection(Hub& hub);
    // "&Connect to all checked": every checked hub that is not connected.
    void connect_all_checked();
    // Worker threads not finished yet. A worker whose hub shows no worker running
    // may still be ending: it reads its hub's mailbox once more after clearing the
    // flag. Its thread holds its hub (HubHold) until it has ended.
    int running_threads() const { return running_threads_->load(std::memory_order_acquire); }

private:
    Bridge& bridge_;
    platform::Network& network_;
    // Shared with the threads, so a thread that ends after this object is gone
    // still has its count.
    std::shared_ptr<std::atomic<int>> running_threads_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace hw
