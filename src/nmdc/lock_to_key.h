#pragma once
// The key that answers a hub's lock: each byte the XOR of two lock bytes with its
// halves swapped, escaped for the wire, where the bytes 0, 5, 36, 96, 124 and 126
// become "/%DCN000%/", "/%DCN005%/", ... "/%DCN126%/".

#include <cstddef>
#include <optional>
#include <string_view>

namespace hw {

// Writes the escaped key of `lock` at out[0 .. room) and returns its length.
// Returns nothing, and writes nothing at all, when the lock is shorter than 3
// bytes (it has no key) or when the escaped key needs more than `room` bytes, so
// a caller never has a partial key to take back. It writes neither "$Key " nor
// the closing '|'.
std::optional<std::size_t> lock_to_key(std::string_view lock, char* out, std::size_t room);

}  // namespace hw
