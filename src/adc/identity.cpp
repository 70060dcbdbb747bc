#include "adc/identity.h"

#include <vector>

#include "adc/base32.h"
#include "platform/random_bytes.h"

namespace hw::adc {

ClientIdentity ClientIdentity::random() {
    TigerDigest pid{};
    platform::fill_random(pid);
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
