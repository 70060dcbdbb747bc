#pragma once
// A TLS hub's key print as Direct Connect clients write it in an address
// ("nmdcs://host:411/?kp=SHA256/<base32>"): the SHA-256 digest of the hub's
// certificate in its DER encoding, in the base32 alphabet of RFC 4648 (A-Z, 2-7),
// upper case, without "=" padding; 52 characters.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace hw::platform {

inline constexpr std::string_view kKeyPrintScheme = "SHA256/";

// "SHA256/" and the base32 of the digest of `certificate_der`; empty if the
// digest cannot be computed.
std::string key_print_of_certificate(std::span<const unsigned char> certificate_der);

// RFC 4648 base32, upper case, no padding.
std::string base32_text(std::span<const unsigned char> bytes);

// Whether a key print written in an address names the one seen: the scheme
// "SHA256/" and the base32 letters compare without regard to case, and "="
// padding at the end of the written one is ignored.
bool key_print_matches(std::string_view written, std::string_view seen);

}  // namespace hw::platform
