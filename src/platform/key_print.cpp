/*
 * Makes the key print of a certificate from its DER bytes and compares it with a written one. A
 * failed hash gives an empty text, which key_print_matches refuses, so the failure cannot pass for
 * a match.
 */
#include "platform/key_print.h"

#include <openssl/evp.h>

#include <array>
#include <cstdint>

namespace hw::platform {
namespace {

constexpr std::string_view kBase32Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

char upper(char byte) { return byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 'a' + 'A') : byte; }

}  // namespace

std::string base32_text(std::span<const unsigned char> bytes) {
    std::string text;
    // Rounds up to whole 5-bit letters: a 32-byte digest needs (256 + 4) / 5 = 52.
    text.reserve((bytes.size() * 8 + 4) / 5);
    std::uint32_t bits = 0;
    int bit_count = 0;
    for (unsigned char byte : bytes) {
        bits = (bits << 8) | byte;
        bit_count += 8;
        // Used bits stay in `bits` and the mask hides them. A first byte of 0xFF gives 31, the
        // letter '7', and leaves three bits for the next round.
        while (bit_count >= 5) {
            bit_count -= 5;
            text += kBase32Alphabet[(bits >> bit_count) & 0x1F];
        }
    }
    // Leftover bits are filled up with zeros on the right; 32 bytes leave one bit, which becomes
    // the top bit of the last letter.
    if (bit_count > 0) text += kBase32Alphabet[(bits << (5 - bit_count)) & 0x1F];
    return text;
}

std::string key_print_of_certificate(std::span<const unsigned char> certificate_der) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int digest_length = 0;
    if (EVP_Digest(certificate_der.data(), certificate_der.size(), digest.data(), &digest_length, EVP_sha256(),
                   nullptr) != 1) {
        return {};
    }
    return std::string(kKeyPrintScheme) + base32_text(std::span(digest.data(), digest_length));
}

bool key_print_matches(std::string_view written, std::string_view seen) {
    while (written.ends_with('=')) written.remove_suffix(1);
    // Two empty texts have equal sizes, so an empty `seen` needs its own test.
    if (written.size() != seen.size() || seen.empty()) return false;
    for (std::size_t i = 0; i < written.size(); ++i) {
        if (upper(written[i]) != upper(seen[i])) return false;
    }
    return true;
}

}  // namespace hw::platform
