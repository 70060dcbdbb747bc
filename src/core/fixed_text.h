#pragma once
// A fixed-capacity, NUL-terminated byte text that one thread may write while
// others read. Every access takes the text's own reader-writer lock, which is a
// leaf: nothing else is ever taken while it is held, so it cannot deadlock with a
// SendLock. A reader therefore sees the old or the new text, never a mix.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>

namespace hw {

template <std::size_t Capacity>
class FixedText {
public:
    static constexpr std::size_t capacity = Capacity;
    static constexpr std::size_t max_length = Capacity - 1;

    // The text up to its NUL.
    std::string str() const {
        std::shared_lock guard(lock_);
        return std::string(bytes_.data(), length_locked());
    }

    // Copies the text and its NUL into dst (room for Capacity bytes); returns the length.
    std::size_t copy_to(char* dst) const {
        std::shared_lock guard(lock_);
        const std::size_t n = length_locked();
        std::memcpy(dst, bytes_.data(), n);
        dst[n] = '\0';
        return n;
    }

    // Replaces the text, cut to max_length bytes; the rest of the field becomes zeros.
    void assign(std::string_view text) {
        std::unique_lock guard(lock_);
        const std::size_t n = text.size() < max_length ? text.size() : max_length;
        if (n != 0) std::memcpy(bytes_.data(), text.data(), n);  // an empty view may hold no pointer
        std::memset(bytes_.data() + n, 0, Capacity - n);
        version_.fetch_add(1, std::memory_order_release);
    }

    // Appends to the text, cut at max_length bytes in all; one whole step under the lock.
    void append(std::string_view text) {
        std::unique_lock guard(lock_);
        const std::size_t have = length_locked();
        const std::size_t room = max_length - (have < max_length ? have : max_length);
        const std::size_t n = text.size() < room ? text.size() : room;
        if (n != 0) std::memcpy(bytes_.data() + have, text.data(), n);
        bytes_[have + n] = '\0';
        version_.fetch_add(1, std::memory_order_release);
    }

    // Runs `look(text)` on the text in place, under the read lock, and returns its
    // result. `look` must take no other lock (the text's lock is a leaf).
    template <class Look>
    auto read(Look&& look) const {
        std::shared_lock guard(lock_);
        return look(std::string_view(bytes_.data(), length_locked()));
    }

    // Reads and changes the text as one step that no other write interleaves with:
    // `change(bytes, length)` may rewrite bytes[0 .. max_length) and returns the new
    // length (cut to max_length); the NUL is written behind it.
    template <class Change>
    void update(Change&& change) {
        std::unique_lock guard(lock_);
        std::size_t n = change(bytes_.data(), length_locked());
        if (n > max_length) n = max_length;
        bytes_[n] = '\0';
        version_.fetch_add(1, std::memory_order_release);
    }

    // The whole field as stored in the settings file (text, NUL, and whatever follows).
    void copy_raw_to(std::uint8_t* dst) const {
        std::shared_lock guard(lock_);
        std::memcpy(dst, bytes_.data(), Capacity);
    }
    void assign_raw(const std::uint8_t* src, std::size_t n) {
        std::unique_lock guard(lock_);
        const std::size_t k = n < Capacity ? n : Capacity;
        std::memcpy(bytes_.data(), src, k);
        version_.fetch_add(1, std::memory_order_release);
    }

    // Changes with every write: lets a reader keep something derived from the text
    // (a compiled word list) and rebuild it only when the text changed.
    std::uint32_t version() const { return version_.load(std::memory_order_acquire); }

    bool empty() const {
        std::shared_lock guard(lock_);
        return bytes_[0] == '\0';
    }

private:
    std::size_t length_locked() const {
        const void* nul = std::memchr(bytes_.data(), 0, Capacity);
        // A field that a damaged file left without its NUL reads as cut before its last byte.
        return nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - bytes_.data()) : max_length;
    }

    mutable std::shared_mutex lock_;
    std::atomic<std::uint32_t> version_{0};
    std::array<char, Capacity> bytes_{};
};

}  // namespace hw
