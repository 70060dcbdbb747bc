/*
 * Reads the steady clock for intervals and the system time for calendar fields.
 */
#include "platform/clock.h"

#include <chrono>

namespace hw::platform {

std::uint64_t SystemClock::monotonic_ms() const {
    // The steady clock's starting point is unspecified, so only differences between readings mean
    // anything.
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

LocalTime SystemClock::local_time() const {
    const std::tm parts = local_calendar_time(std::time(nullptr));
    // tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
    return LocalTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                     parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}

}  // namespace hw::platform
