#include "adc/base32.h"

namespace hw::adc {

namespace {

constexpr unsigned kBitsPerCharacter = 5;

// The value of one character, or no value outside the alphabet.
std::optional<unsigned> character_value(char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned>(c - 'A');
    if (c >= '2' && c <= '7') return static_cast<unsigned>(c - '2') + 26u;
    return std::nullopt;
}

}  // namespace

std::string base32_encode(std::span<const unsigned char> bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    std::string text;
    text.reserve((bytes.size() * 8 + kBitsPerCharacter - 1) / kBitsPerCharacter);
    unsigned buffer = 0;
    unsigned bits = 0;
    for (unsigned char byte : bytes) {
        buffer = (buffer << 8) | byte;
        bits += 8;
        while (bits >= kBitsPerCharacter) {
            bits -= kBitsPerCharacter;
            text.push_back(kAlphabet[(buffer >> bits) & 0x1Fu]);
        }
        buffer &= (1u << bits) - 1;
    }
    // The last bits, padded with zeros on the right.
    if (bits > 0) text.push_back(kAlphabet[(buffer << (kBitsPerCharacter - bits)) & 0x1Fu]);
    return text;
}

std::optional<std::vector<unsigned char>> base32_decode(std::string_view text) {
    const std::size_t tail = text.size() % 8;
    // These tails carry 5, 15 or 30 bits, whose whole bytes would fit in fewer characters.
    if (tail == 1 || tail == 3 || tail == 6) return std::nullopt;
    std::vector<unsigned char> bytes;
    bytes.reserve(text.size() * kBitsPerCharacter / 8);
    unsigned buffer = 0;
    unsigned bits = 0;
    for (char c : text) {
        const std::optional<unsigned> value = character_value(c);
        if (!value) return std::nullopt;
        buffer = (buffer << kBitsPerCharacter) | *value;
        bits += kBitsPerCharacter;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<unsigned char>(buffer >> bits));
            // Clearing the used bits keeps buffer small: "ME" (12, 4) makes 388, 388 >> 2 yields
            // byte 97, and 2 bits stay.
            buffer &= (1u << bits) - 1;
        }
    }
    return bytes;
}

}  // namespace hw::adc
