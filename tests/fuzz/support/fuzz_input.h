#pragma once
// Draws the values a harness needs from the fuzzer's bytes, front to back.
// Running out of bytes gives zeros and empty texts, so every input is usable.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace hw::fuzz {

class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size)
        : bytes_(reinterpret_cast<const char*>(data), size) {}

    bool empty() const { return bytes_.empty(); }

    std::uint8_t byte() {
        if (bytes_.empty()) return 0;
        const auto value = static_cast<std::uint8_t>(bytes_.front());
        bytes_.remove_prefix(1);
        return value;
    }
    bool flag() { return (byte() & 1) != 0; }
    // A number in [0, most], from two bytes.
    std::uint32_t number(std::uint32_t most) {
        const std::uint32_t raw = std::uint32_t{byte()} | std::uint32_t{byte()} << 8;
        return most == 0 ? 0 : raw % (most + 1);
    }
    // Up to `most` bytes, the count drawn first.
    std::string_view text(std::size_t most) { return take(number(static_cast<std::uint32_t>(most))); }
    // Bytes up to the next `end` byte (which is consumed) or all that is left.
    std::string_view text_until(char end) {
        const std::size_t at = bytes_.find(end);
        const std::string_view taken = take(at);
        if (!bytes_.empty()) bytes_.remove_prefix(1);
        return taken;
    }
    std::string_view rest() { return take(bytes_.size()); }
    // The next `count` bytes, or all that is left.
    std::string_view take(std::size_t count) {
        const std::string_view taken = bytes_.substr(0, std::min(count, bytes_.size()));
        bytes_.remove_prefix(taken.size());
        return taken;
    }

private:
    std::string_view bytes_;
};

}  // namespace hw::fuzz
