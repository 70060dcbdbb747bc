/*
 * Draws the random private ID, derives the client ID from it by hashing in the constructor, and
 * answers password challenges through the same tiger() function. Results leave as Base32 text,
 * while the raw digests stay inside the identity object.
 */
#include "adc/identity.h"

#include <rhash.h>
#include <sys/random.h>

#include <cerrno>
#include <random>
#include <stdexcept>
#include <vector>

#include "adc/base32.h"

namespace hw::adc {

namespace {

// The function-local static makes the library's initialisation run once, on the first hash, even
// when several threads get here together.
void initialise_rhash_once() {
    static const bool initialised = [] {
        rhash_library_init();
        return true;
    }();
    (void)initialised;
}

}  // namespace

TigerDigest tiger(std::span<const unsigned char> bytes) {
    initialise_rhash_once();
    TigerDigest digest{};
    if (rhash_msg(RHASH_TIGER, bytes.data(), bytes.size(), digest.data()) != 0) {
        throw std::runtime_error("Tiger hash unavailable");
    }
    return digest;
}

ClientIdentity ClientIdentity::random() {
    TigerDigest pid{};
    std::size_t filled = 0;
    // getrandom may return fewer bytes than asked for, or be interrupted by a signal (EINTR), so
    // the loop goes on from `filled` until all 24 bytes are there.
    while (filled < pid.size()) {
        const ssize_t n = ::getrandom(pid.data() + filled, pid.size() - filled, 0);
        if (n > 0) {
            filled += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            // No kernel random source: the library's one is good enough for an ID.
            std::random_device source;
            // This overwrites the whole ID, including bytes already filled, so the loop can end
            // here.
            for (unsigned char& byte : pid) byte = static_cast<unsigned char>(source());
            break;
        }
    }
    return ClientIdentity(pid);
}

std::string ClientIdentity::pid_text() const {
    return base32_encode(pid_);
}
std::string ClientIdentity::cid_text() const {
    return base32_encode(cid_);
}

std::string password_answer(std::string_view password, std::span<const unsigned char> challenge) {
    std::vector<unsigned char> input(password.begin(), password.end());
    input.insert(input.end(), challenge.begin(), challenge.end());
    return base32_encode(tiger(input));
}

}  // namespace hw::adc
