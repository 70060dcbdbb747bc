/*
 * Converts between a certificate digest and its written form; parsing upper-cases the whole text
 * first, so scheme and letters are both compared in one case.
 */
#include "hubs/key_print.h"

#include <algorithm>

#include "adc/base32.h"

namespace hw {
namespace {

constexpr std::string_view kScheme = "SHA256/";

char upper(char byte) { return byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 'a' + 'A') : byte; }

}  // namespace

std::string key_print_text(const platform::CertificateDigest& digest) {
    return std::string(kScheme) + adc::base32_encode(digest);
}

std::optional<platform::CertificateDigest> parse_key_print(std::string_view written) {
    std::string text(written);
    std::transform(text.begin(), text.end(), text.begin(), upper);
    if (!text.starts_with(kScheme)) return std::nullopt;
    std::string_view letters = std::string_view(text).substr(kScheme.size());
    while (letters.ends_with('=')) letters.remove_suffix(1);
    const auto bytes = adc::base32_decode(letters);
    platform::CertificateDigest digest{};
    // The size check keeps the copy below inside the fixed digest array: text that decodes to more
    // or fewer bytes is refused, not cut or padded.
    if (!bytes || bytes->size() != digest.size()) return std::nullopt;
    std::copy(bytes->begin(), bytes->end(), digest.begin());
    return digest;
}

}  // namespace hw
