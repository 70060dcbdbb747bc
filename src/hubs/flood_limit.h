#pragma once
// The flood limit, "Don't send more than" N "messages in" T: after the send
// queue has been emptied, a queue that starts with a chat command waits T / N
// (T in seconds or minutes), counted in steps of 100 ms on the clock.

#include <cstdint>

#include "core/records.h"

namespace hw {

inline constexpr std::uint32_t kStepMs = 100;

// flood_period x 10 steps (x 600 in minutes), divided by flood_count unless it is 0.
inline std::uint32_t flood_interval_steps(const GlobalSettings& settings) {
    const std::uint32_t period = settings.flood_period.load(std::memory_order_relaxed);
    const std::uint32_t count = settings.flood_count.load(std::memory_order_relaxed);
    const bool minutes = (settings.measure_flags.load(std::memory_order_relaxed) & measure::kFloodInMinutes) != 0;
    const std::uint32_t steps = period * (minutes ? 600u : 10u);
    return count != 0 ? steps / count : steps;
}

}  // namespace hw
