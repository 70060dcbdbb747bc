#pragma once
// A clock that tests move by hand: the monotonic milliseconds and the local time
// are set independently and read safely from any thread.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/clock.h"

namespace hw::test {

class FakeClock final : public platform::Clock {
public:
    explicit FakeClock(platform::LocalTime local = {2012, 3, 9, 14, 5, 7}) : local_(local) {}

    std::uint64_t monotonic_ms() const override { return monotonic_ms_.load(); }
    platform::LocalTime local_time() const override {
        std::lock_guard guard(lock_);
        return local_;
    }

    void set_monotonic_ms(std::uint64_t ms) { monotonic_ms_.store(ms); }
    void advance_ms(std::uint64_t ms) { monotonic_ms_.fetch_add(ms); }
    void set_local_time(const platform::LocalTime& local) {
        std::lock_guard guard(lock_);
        local_ = local;
    }

private:
    std::atomic<std::uint64_t> monotonic_ms_{0};
    mutable std::mutex lock_;
    platform::LocalTime local_;
};

}  // namespace hw::test
