/*
 * Checks flood_interval_steps against a table: the period in tenths of a second, divided by the
 * message count and rounded down.
 */
#include "hubs/flood_limit.h"

#include <gtest/gtest.h>

namespace hw {
namespace {

struct FloodCase {
    const char* name;
    std::uint16_t count;
    std::uint16_t period;
    bool minutes;
    std::uint32_t steps;
};

TEST(FloodLimit, IntervalInSteps) {
    const FloodCase cases[] = {
        {"2 in 5 seconds", 2, 5, false, 25},
        {"1 in 1 second (the default)", 1, 1, false, 10},
        {"count 0 in 3 minutes", 0, 3, true, 1800},
        {"3 in 1 second drops the remainder", 3, 1, false, 3},
        {"period 0 is no limit", 4, 0, false, 0},
        {"more messages than steps", 20, 1, false, 0},
    };
    for (const FloodCase& c : cases) {
        SCOPED_TRACE(c.name);
        GlobalSettings settings;
        settings.flood_count = c.count;
        settings.flood_period = c.period;
        // The bits of 7 are set either way, so the minutes flag must be picked out from among
        // others: 3 minutes give 3 * 60 * 10 = 1800 steps, a count of 0 dividing like 1.
        settings.measure_flags = c.minutes ? measure::kFloodInMinutes | 7 : 7;
        EXPECT_EQ(flood_interval_steps(settings), c.steps);
    }
}

}  // namespace
}  // namespace hw
