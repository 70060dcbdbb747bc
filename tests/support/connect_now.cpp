/*
 * Runs the network's connect steps in a loop on the caller's thread until one needs no more
 * waiting or the deadline passes.
 */
#include "support/connect_now.h"

#include <chrono>

#include "platform/socket_errors.h"
#include "platform/wake_signal.h"

namespace hw::test {

platform::ConnectOutcome connect_now(platform::Network& network, const platform::ConnectTarget& target,
                                     int timeout_ms) {
    platform::WakeSignal wake;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    platform::ConnectStep step = network.start_connect(target);
    while (step.wait != platform::ConnectWait::None) {
        // Checked only while a step still waits: with a timeout of 0, an attempt that ends in its
        // first step still returns its real outcome.
        if (std::chrono::steady_clock::now() >= deadline) {
            network.close(step.outcome.socket);
            return platform::ConnectOutcome{-1, platform::winsock::kTimedOut};
        }
        network.wait(step.outcome.socket, step.wait == platform::ConnectWait::Writable, wake, 20);
        step = network.continue_connect(step.outcome.socket);
    }
    return step.outcome;
}

}  // namespace hw::test
