/*
 * Computes a lock's key in two passes over the same key_byte: the first adds up the escaped
 * length, the second writes. Both passes have to agree on needs_escape, because the length check
 * between them is what bounds the writing.
 */
#include "nmdc/lock_to_key.h"

#include <cstdint>

namespace hw {
namespace {

constexpr std::size_t kMinimumLock = 3;
constexpr std::size_t kEscapedSize = 10;  // "/%DCN" three digits "%/"

std::uint8_t byte_at(std::string_view lock, std::size_t i) { return static_cast<std::uint8_t>(lock[i]); }

// The shift works on an int, and the cast cuts it back to eight bits: 0x45 gives 0x450 | 0x04 =
// 0x454, cut to 0x54.
std::uint8_t swap_halves(std::uint8_t value) {
    return static_cast<std::uint8_t>((value << 4) | (value >> 4));
}

// Key byte i, before escaping.
std::uint8_t key_byte(std::string_view lock, std::size_t i) {
    const std::size_t n = lock.size();
    // Byte 0 has no predecessor, so it takes the last two lock bytes and 5 instead; n - 2 relies
    // on the caller's minimum length. For the lock "ABC" it is 0x41 ^ 0x43 ^ 0x42 ^ 5 = 0x45,
    // swapped to 0x54.
    const std::uint8_t mixed = i == 0 ? static_cast<std::uint8_t>(byte_at(lock, 0) ^ byte_at(lock, n - 1) ^
                                                                  byte_at(lock, n - 2) ^ 5)
                                      : static_cast<std::uint8_t>(byte_at(lock, i) ^ byte_at(lock, i - 1));
    return swap_halves(mixed);
}

// 36 is '$' and 124 is '|', which frame NMDC commands; left as they are, they would cut the key
// short.
bool needs_escape(std::uint8_t key) {
    return key == 0 || key == 5 || key == 36 || key == 96 || key == 124 || key == 126;
}

}  // namespace

std::optional<std::size_t> lock_to_key(std::string_view lock, char* out, std::size_t room) {
    if (lock.size() < kMinimumLock) return std::nullopt;

    // Measured first, so that a key too long for the room leaves it untouched.
    std::size_t length = 0;
    for (std::size_t i = 0; i < lock.size(); ++i) length += needs_escape(key_byte(lock, i)) ? kEscapedSize : 1;
    if (length > room) return std::nullopt;

    char* at = out;
    for (std::size_t i = 0; i < lock.size(); ++i) {
        const std::uint8_t key = key_byte(lock, i);
        if (!needs_escape(key)) {
            *at++ = static_cast<char>(key);
            continue;
        }
        // The number is padded to three digits, 5 as "005", which keeps the escape at the
        // kEscapedSize the first pass counted.
        const char escaped[kEscapedSize] = {'/', '%', 'D', 'C', 'N', static_cast<char>('0' + key / 100),
                                            static_cast<char>('0' + key / 10 % 10), static_cast<char>('0' + key % 10),
                                            '%', '/'};
        for (char c : escaped) *at++ = c;
    }
    return length;
}

}  // namespace hw
