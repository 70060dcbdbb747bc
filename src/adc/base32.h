#pragma once
// Base32 as ADC writes it: the RFC 4648 alphabet (A-Z, 2-7), upper case, no
// padding. Used for the client and private IDs and the password exchange.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hw::adc {

std::string base32_encode(std::span<const unsigned char> bytes);

// No value for a character outside the alphabet or a length no encoding gives
// (1, 3 or 6 characters past a multiple of 8). Bits past the last whole byte are dropped.
std::optional<std::vector<unsigned char>> base32_decode(std::string_view text);

}  // namespace hw::adc
