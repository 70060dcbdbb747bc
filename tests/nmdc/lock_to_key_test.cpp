/*
 * Checks the key computed from an NMDC lock, including the escaping of byte values that may not
 * travel as they are. Some cases use literal locks and keys; others start from a chosen key, build
 * a lock for it with lock_for_key() and compare the result with the escaped form from wire(). Keys
 * are mostly compared as hex, so that control bytes stay readable in a failure.
 */
#include "nmdc/lock_to_key.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace hw {
namespace {

using namespace std::string_literals;

std::string hex(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (char c : bytes) {
        // Without the cast, a byte above 127 could be negative where char is signed, and the shift
        // would give an index before the table. 0xe1 gives "e1".
        const auto b = static_cast<unsigned char>(c);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Runs lock_to_key into a roomy area; "<none>" when it gives no key.
std::string key_of(std::string_view lock) {
    // An escaped byte takes 10 characters, as in "/%DCN000%/", so ten times the lock's size holds
    // even a key in which every byte is escaped.
    std::string area(10 * lock.size() + 16, '#');
    const std::optional<std::size_t> length = lock_to_key(lock, area.data(), area.size());
    return length ? area.substr(0, *length) : "<none>";
}

// A lock whose key, before escaping, is exactly `key` (at least 3 bytes): the
// key's steps run backwards.
std::string lock_for_key(const std::vector<std::uint8_t>& key) {
    auto unswap = [](std::uint8_t k) { return static_cast<std::uint8_t>((k << 4) | (k >> 4)); };
    std::string lock(key.size(), '\0');
    // The first key byte mixes the first lock byte with the last two and 5. The last key byte,
    // unswapped, is the XOR of those last two, so it cancels them here and leaves the first lock
    // byte.
    auto at = static_cast<std::uint8_t>(unswap(key[0]) ^ unswap(key.back()) ^ 5);
    lock[0] = static_cast<char>(at);
    for (std::size_t i = 1; i < key.size(); ++i) {
        // Each later key byte is the XOR of two neighbouring lock bytes with its halves swapped,
        // so every lock byte follows from the one before it.
        at = static_cast<std::uint8_t>(at ^ unswap(key[i]));
        lock[i] = static_cast<char>(at);
    }
    return lock;
}

// How a key byte goes on the wire.
std::string wire(std::uint8_t key) {
    switch (key) {
    case 0: return "/%DCN000%/";
    case 5: return "/%DCN005%/";
    case 36: return "/%DCN036%/";
    case 96: return "/%DCN096%/";
    case 124: return "/%DCN124%/";
    case 126: return "/%DCN126%/";
    default: return std::string(1, static_cast<char>(key));
    }
}

TEST(LockToKey, PublishedVector) {
    EXPECT_EQ(hex(key_of("EXTENDEDPROTOCOLABCABCABCABCABCABC")),
              "14d1c011b0a010104120d1b1b1c0c030d03010203010203010203010203010203010");
}

TEST(LockToKey, LiteralLocks) {
    struct Case {
        const char* name;
        std::string lock;
        std::string key;
    };
    // For "abc", the first byte is 0x61 ^ 0x63 ^ 0x62 ^ 5 = 0x65, swapped to 0x56, 'V'. Then 'a' ^
    // 'b' = 3 gives 0x30, '0', and 'b' ^ 'c' = 1 gives 0x10. The lock with a zero byte inside
    // needs the s suffix, or the string would end there.
    const Case cases[] = {
        {"three bytes give three", "abc", "V0\x10"},
        {"equal neighbours give an escaped zero", "\x10\x20\x20\x30", "P\x03/%DCN000%/\x01"},
        {"bytes above 127 are unsigned", "\x9c\xe1\x00\xfe\x80\x7f"s, "\x66\xd7\x1e\xef\xe7\xff"},
        {"all bytes 5 give all zeros", "\x05\x05\x05", "/%DCN000%//%DCN000%//%DCN000%/"},
        {"a lock of 2 bytes has no key", "ab", "<none>"},
        {"an empty lock has no key", "", "<none>"},
    };
    for (const Case& c : cases) EXPECT_EQ(hex(key_of(c.lock)), hex(c.key)) << c.name;
}

TEST(LockToKey, KeysFromChosenBytes) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> key;
    };
    std::vector<std::uint8_t> every_value;
    for (int v = 0; v < 256; ++v) every_value.push_back(static_cast<std::uint8_t>(v));
    const Case cases[] = {
        {"every key byte escaped", {0, 5, 36, 96, 124, 126}},
        {"no key byte escaped", {'k', 'e', 'y', 0x80, 0xff, 1, 4, 6}},
        {"escaped bytes at both ends", {126, 'a', 'b', 0}},
        {"every byte value once", every_value},
    };
    for (const Case& c : cases) {
        std::string expected;
        for (std::uint8_t k : c.key) expected += wire(k);
        EXPECT_EQ(hex(key_of(lock_for_key(c.key))), hex(expected)) << c.name;
    }
    // The sizes are checked as plain numbers too, apart from wire(): six escaped bytes take 6 * 10
    // = 60, and eight plain ones take 8.
    EXPECT_EQ(key_of(lock_for_key({0, 5, 36, 96, 124, 126})).size(), 60u);
    EXPECT_EQ(key_of(lock_for_key({'k', 'e', 'y', 0x80, 0xff, 1, 4, 6})).size(), 8u);
}

TEST(LockToKey, AKeyThatDoesNotFitWritesNothing) {
    const std::string lock = "\x10\x20\x20\x30";  // key: 1 + 1 + 10 + 1 = 13 bytes
    struct Case {
        std::size_t room;
        bool fits;
    };
    // 13 is the exact fit and 12 is one short. With 3, the first two key bytes would fit but the
    // escape after them would not, and still nothing may be written.
    for (const Case c : {Case{13, true}, Case{12, false}, Case{3, false}, Case{0, false}}) {
        // The area is larger than the room passed on, so a write past that room shows up as a lost
        // '#'.
        std::string area(16, '#');
        const std::optional<std::size_t> length = lock_to_key(lock, area.data(), c.room);
        EXPECT_EQ(length.has_value(), c.fits) << "room " << c.room;
        if (c.fits) {
            EXPECT_EQ(*length, 13u);
            EXPECT_EQ(area, "P\x03/%DCN000%/\x01###") << "nothing past the key";
        } else {
            EXPECT_EQ(area, std::string(16, '#')) << "room " << c.room;
        }
    }
}

}  // namespace
}  // namespace hw
