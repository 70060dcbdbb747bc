#include "platform/random_bytes.h"

#include <windows.h>
#include <bcrypt.h>

#include <climits>

namespace hw::platform {

void fill_random(std::span<unsigned char> bytes) {
    // The system's preferred generator; it does not fail for a valid buffer.
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const std::size_t part = bytes.size() - filled > ULONG_MAX ? ULONG_MAX : bytes.size() - filled;
        ::BCryptGenRandom(nullptr, bytes.data() + filled, static_cast<ULONG>(part), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        filled += part;
    }
}

}  // namespace hw::platform
