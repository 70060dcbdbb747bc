#include "platform/random_bytes.h"

#include <sys/random.h>

#include <cerrno>
#include <random>

namespace hw::platform {

void fill_random(std::span<unsigned char> bytes) {
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t n = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (n > 0) {
            filled += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            // No kernel random source: the library's one is good enough for an ID.
            std::random_device source;
            for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(source());
            return;
        }
    }
}

}  // namespace hw::platform
