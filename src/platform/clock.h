#pragma once
// Time behind a seam so tests can move it by hand: a monotonic millisecond
// clock for intervals (flood limit, reconnect wait) and the local wall time for
// stamps and day folders.

#include <cstdint>
#include <ctime>

namespace hw::platform {

struct LocalTime {
    int year = 0;
    int month = 0;   // 1..12
    int day = 0;     // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual std::uint64_t monotonic_ms() const = 0;
    virtual LocalTime local_time() const = 0;
};

// The local calendar time of `when`, by the system's thread-safe call.
std::tm local_calendar_time(std::time_t when);

class SystemClock final : public Clock {
public:
    std::uint64_t monotonic_ms() const override;
    LocalTime local_time() const override;
};

}  // namespace hw::platform
