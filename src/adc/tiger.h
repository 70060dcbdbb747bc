#pragma once
// The Tiger hash (Anderson and Biham, 1996): 192 bits, three passes, the
// original padding (a 0x01 byte). ADC names clients by it and answers password
// challenges with it. Written from the published algorithm, since not every
// system the bridge runs on has a library for it.

#include <array>
#include <span>

namespace hw::adc {

using TigerDigest = std::array<unsigned char, 24>;

TigerDigest tiger(std::span<const unsigned char> bytes);

}  // namespace hw::adc
