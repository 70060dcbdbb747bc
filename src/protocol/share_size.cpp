#include "protocol/share_size.h"

#include <cstddef>

#include "platform/clock.h"

namespace hw {

namespace {

// The generator's fixed table: any fixed bytes will do, so they come from a
// xorshift sequence with a fixed seed. 8,192 positions, each the start of a
// 4-byte word, need 8,195 bytes.
constexpr std::size_t kTableBytes = 8195;

constexpr std::array<std::uint8_t, kTableBytes> make_table() {
    std::array<std::uint8_t, kTableBytes> table{};
    std::uint32_t x = 0x9E3779B9u;
    for (auto& byte : table) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        byte = static_cast<std::uint8_t>(x >> 24);
    }
    return table;
}

constexpr std::array<std::uint8_t, kTableBytes> kTable = make_table();

std::uint32_t table_word(std::uint32_t position) {
    return static_cast<std::uint32_t>(kTable[position]) |
           static_cast<std::uint32_t>(kTable[position + 1]) << 8 |
           static_cast<std::uint32_t>(kTable[position + 2]) << 16 |
           static_cast<std::uint32_t>(kTable[position + 3]) << 24;
}

}  // namespace

std::uint32_t next_share_value(ShareGeneratorWords& words, std::uint32_t tick) {
    const std::uint32_t n = ~tick;
    words.s2 ^= n;
    words.s1 = (words.s1 << 3) | (words.s1 >> 29);
    const std::uint32_t low = (words.s1 + words.s2) & 0xFFFFu;
    words.s1 = (words.s1 & 0xFFFF0000u) | low;
    words.s1 = words.s1 + n + table_word(words.s2 & 0x1FFFu);
    return words.s1 ^ words.s2;
}

std::array<char, 12> share_digits(ShareGeneratorWords& words, const platform::Clock& clock) {
    std::array<char, 12> digits{};
    for (char& digit : digits) {
        const auto tick = static_cast<std::uint32_t>(clock.monotonic_ms());
        digit = static_cast<char>('0' + (next_share_value(words, tick) & 0xFFu) % 10u);
    }
    if (digits[0] == '0') digits[0] = '1';
    return digits;
}

}  // namespace hw
