#pragma once
// Received bytes not yet handed over, cut into protocol commands at each "|".
// At most 16,000 bytes are held: a buffer that fills up without a "|" is thrown
// away whole, and what follows up to the next "|" becomes a command of its own.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "core/records.h"

namespace hw {

inline constexpr std::uint32_t kReceiveLimit = 16000;

class ReceiveBuffer {
public:
    // Where the next receive goes; empties a full buffer first.
    std::span<char> room() {
        if (length_ >= kReceiveLimit) length_ = 0;
        return {bytes_.data() + length_, kReceiveLimit - length_};
    }

    // Takes `count` bytes just received into room(), hands every complete command
    // to `handle` in arrival order (each view ends with its "|"), and keeps the rest.
    // `handle` returns whether to go on: once it says no, nothing more is handed
    // over and every byte not handed over is thrown away (the connection is ending).
    template <class Handle>
    void add(std::size_t count, Handle&& handle) {
        const std::size_t first_new = length_;
        length_ += static_cast<std::uint32_t>(count);
        std::size_t start = 0;
        // Only the new bytes can hold a "|": the held ones were searched before.
        for (std::size_t pos = first_new; pos < length_; ++pos) {
            if (bytes_[pos] != '|') continue;
            if (!handle(std::string_view(bytes_.data() + start, pos + 1 - start))) {
                length_ = 0;
                return;
            }
            start = pos + 1;
        }
        if (start > 0) {
            std::memmove(bytes_.data(), bytes_.data() + start, length_ - start);
            length_ -= static_cast<std::uint32_t>(start);
        }
    }

    std::uint32_t length() const { return length_; }
    void clear() { length_ = 0; }

private:
    std::array<char, kBufferCapacity> bytes_{};
    std::uint32_t length_ = 0;
};

}  // namespace hw
