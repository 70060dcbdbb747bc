// Lock-to-key on any lock a hub sends, into any room: it writes nothing when it
// fails and never past its room.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "nmdc/lock_to_key.h"
#include "support/fuzz_check.h"
#include "support/fuzz_input.h"

namespace {

constexpr char kUntouched = '\xA5';
constexpr std::size_t kGuard = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using hw::fuzz::require;
    hw::fuzz::FuzzInput input(data, size);
    const std::size_t room = input.number(1024);
    const std::string_view lock = input.rest();

    std::vector<char> out(room + kGuard, kUntouched);
    const std::optional<std::size_t> written = hw::lock_to_key(lock, out.data(), room);
    const std::size_t touched_from = written ? *written : 0;
    if (written) require(*written <= room, "a key fits its room");
    for (std::size_t at = touched_from; at < out.size(); ++at) {
        if (at >= room || !written) require(out[at] == kUntouched, "nothing written past the key or on failure");
    }
    return 0;
}
