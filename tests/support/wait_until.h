#pragma once
// Polls a condition that other threads make true; false when the time is up.

#include <chrono>
#include <thread>

namespace hw::test {

template <class Condition>
bool wait_until(Condition&& done, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace hw::test
