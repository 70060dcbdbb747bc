#pragma once
// The share size the bot announces: twelve decimal digits drawn from a generator
// fed by the millisecond tick count, so it changes with every announcement and
// never starts with 0.

#include <array>
#include <cstdint>

#include "core/records.h"

namespace hw {

namespace platform {
class Clock;
}

// One step of the generator on `words`, fed with the tick count `tick`.
std::uint32_t next_share_value(ShareGeneratorWords& words, std::uint32_t tick);

// Twelve digits, each from a fresh generator value read at the clock's tick count.
std::array<char, 12> share_digits(ShareGeneratorWords& words, const platform::Clock& clock);

}  // namespace hw
