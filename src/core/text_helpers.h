#pragma once
// Small byte-text helpers used throughout: a bounded writer that appends texts,
// unsigned decimals and eight-digit hex numbers into a caller's area, and a
// reader of decimal digit runs.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace hw {

class TextWriter {
public:
    // Writes into area[position .. capacity); never past it.
    TextWriter(char* area, std::size_t capacity, std::size_t position = 0)
        : area_(area), capacity_(capacity), position_(position < capacity ? position : capacity) {}

    void put(char byte) {
        if (position_ < capacity_) area_[position_++] = byte;
    }
    void put(std::string_view text) {
        for (char byte : text) put(byte);
    }
    // Unsigned decimal without leading zeros ("0" for zero).
    void put_decimal(std::uint32_t value);
    // Eight upper-case hexadecimal digits.
    void put_hex8(std::uint32_t value);
    // Writes a NUL after the text when room is left for it; the NUL is not counted.
    void terminate() {
        if (position_ < capacity_) area_[position_] = '\0';
    }

    std::size_t position() const { return position_; }
    std::size_t room() const { return capacity_ - position_; }
    std::string_view view() const { return {area_, position_}; }

private:
    char* area_;
    std::size_t capacity_;
    std::size_t position_;
};

// Reads the run of decimal digits that starts at text[pos], advancing pos past it;
// the value wraps modulo 2^32 as an unsigned 32-bit accumulator does. No digits give 0.
std::uint32_t read_decimal(std::string_view text, std::size_t& pos);

std::string decimal_text(std::uint32_t value);

// Whether every byte is ASCII, which every hub encoding writes alike.
bool is_ascii(std::string_view text);
std::string hex8_text(std::uint32_t value);

}  // namespace hw
