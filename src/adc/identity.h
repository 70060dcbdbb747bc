#pragma once
// Who the bot is on an ADC hub: a private ID (PID) drawn at random for each
// connection and kept for its life, and the client ID (CID) the hub and other
// clients know, the Tiger hash of the PID. Both are sent in Base32. The hub's
// password challenge is answered with the same hash.

#include <span>
#include <string>
#include <string_view>

#include "adc/tiger.h"

namespace hw::adc {

class ClientIdentity {
public:
    // A fresh PID from the system's random source.
    static ClientIdentity random();
    explicit ClientIdentity(const TigerDigest& pid) : pid_(pid), cid_(tiger(pid)) {}

    std::string pid_text() const;
    std::string cid_text() const;

private:
    TigerDigest pid_;
    TigerDigest cid_;
};

// The answer to a password challenge: Base32(Tiger(password bytes, then the
// challenge's random bytes)).
std::string password_answer(std::string_view password, std::span<const unsigned char> challenge);

}  // namespace hw::adc
