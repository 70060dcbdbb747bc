#include "hubs/hub_workers.h"

#include <system_error>
#include <thread>
#include <utility>

#include "core/global_state.h"
#include "core/hub_list.h"
#include "hubs/hub_worker.h"
#include "core/bridge.h"
#include "platform/thread_name.h"

namespace hw {

void request_worker_stop(Hub& hub) {
    if (!hub.worker_running.load()) return;
    hub.stop_requested.store(true);
    hub.wake.notify();
}

void HubWorkers::toggle_connection(Hub& hub) {
    hub.stop_requested.store(false);
    hub.command.store(WorkerCommand::Connect);
    if (hub.worker_running.exchange(true)) {
        hub.wake.notify();  // a worker waiting to reconnect takes the Connect at once
        return;
    }
    running_threads_->fetch_add(1);
    try {
        // The thread holds its hub until its worker has ended, so a deleted hub's
        // record outlives its worker; the hold goes before the thread counts itself
        // ended, so whoever waits for no running thread may free every record.
        std::thread([&bridge = bridge_, &hub, hold = HubHold(hub), &network = network_,
                     running = running_threads_]() mutable {
            platform::name_this_thread(kWorkerThreadName);
            {
                const HubHold held = std::move(hold);
                HubWorker worker(bridge, hub, network);
                worker.run();
            }
            running->fetch_sub(1, std::memory_order_release);
        }).detach();
    } catch (const std::system_error&) {
        running_threads_->fetch_sub(1);
        hub.worker_running.store(false);  // no thread: the hub stays as it was
    }
}

void HubWorkers::connect_all_checked() {
    bridge_.state.hubs.for_each([this](Hub& hub) {
        if (hub.settings.has_flag(hub_flag::kChecked) && (hub.load_state() & hub_state::kConnected) == 0) {
            toggle_connection(hub);
        }
    });
}

}  // namespace hw
