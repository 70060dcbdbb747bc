#pragma once
// A TLS hub's key print as Direct Connect clients write it in an address
// ("nmdcs://host:411/?kp=SHA256/<base32>"): "SHA256/", then the SHA-256 digest of
// the hub's certificate in its DER encoding, in base32 (RFC 4648 alphabet,
// upper case, no "=" padding); 52 characters after the "/".

#include <optional>
#include <string>
#include <string_view>

#include "platform/network.h"

namespace hw {

std::string key_print_text(const platform::CertificateDigest& digest);

// The digest a written key print names. "SHA256/" and the base32 letters may
// be in any letter case, and "=" padding may end it. Nothing when it names no
// SHA-256 digest.
std::optional<platform::CertificateDigest> parse_key_print(std::string_view written);

}  // namespace hw
