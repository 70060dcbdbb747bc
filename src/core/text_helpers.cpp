/*
 * Converts between numbers and text without locale or allocation in the writer itself, each
 * conversion working digit by digit.
 */
#include "core/text_helpers.h"

#include <array>

namespace hw {

void TextWriter::put_decimal(std::uint32_t value) {
    // Ten digits hold the largest value, 4294967295. They are found lowest first, so 405 is stored
    // as 5, 0, 4 and written backwards.
    std::array<char, 10> digits{};
    std::size_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0) put(digits[--n]);
}

void TextWriter::put_hex8(std::uint32_t value) {
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    // Starts at the top four bits, which keeps leading zeros: 0x1F gives "0000001F".
    for (int shift = 28; shift >= 0; shift -= 4) put(kHexDigits[(value >> shift) & 0xF]);
}

std::uint32_t read_decimal(std::string_view text, std::size_t& pos) {
    std::uint32_t value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        // "4294967297" wraps to 1. An unmoved pos tells a caller that there were no digits.
        value = value * 10u + static_cast<std::uint32_t>(text[pos] - '0');
        ++pos;
    }
    return value;
}

std::string decimal_text(std::uint32_t value) {
    std::array<char, 10> area{};
    TextWriter writer(area.data(), area.size());
    writer.put_decimal(value);
    return std::string(writer.view());
}

std::string hex8_text(std::uint32_t value) {
    std::array<char, 8> area{};
    TextWriter writer(area.data(), area.size());
    writer.put_hex8(value);
    return std::string(writer.view());
}

bool is_ascii(std::string_view text) {
    for (char byte : text) {
        if ((static_cast<unsigned char>(byte) & 0x80) != 0) return false;
    }
    return true;
}

}  // namespace hw
