#include "irc/formatting.h"

#include <algorithm>
#include <cctype>

namespace hw::irc {
namespace {

constexpr char kColour = '\x03';
constexpr char kHexColour = '\x04';
constexpr std::string_view kToggles = "\x02\x0F\x11\x16\x1D\x1E\x1F";

bool is_digit(char byte) { return byte >= '0' && byte <= '9'; }
bool is_hex(char byte) { return std::isxdigit(static_cast<unsigned char>(byte)) != 0; }

// Skips up to `most` bytes of `text` from `at` that `accept` takes; returns how many.
template <class Accept>
std::size_t skip(std::string_view text, std::size_t& at, std::size_t most, Accept accept) {
    std::size_t taken = 0;
    while (taken < most && at < text.size() && accept(text[at])) {
        ++at;
        ++taken;
    }
    return taken;
}

// A colour's foreground, and its background after a "," when digits follow it.
template <class Accept>
void skip_colour(std::string_view text, std::size_t& at, std::size_t digits, Accept accept) {
    if (skip(text, at, digits, accept) == 0) return;
    if (at + 1 < text.size() && text[at] == ',' && accept(text[at + 1])) {
        ++at;
        skip(text, at, digits, accept);
    }
}

}  // namespace

std::string without_formatting(std::string_view text) {
    std::string plain;
    plain.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const char byte = text[at++];
        if (byte == kColour) {
            skip_colour(text, at, 2, is_digit);
        } else if (byte == kHexColour) {
            skip_colour(text, at, 6, is_hex);
        } else if (kToggles.find(byte) == std::string_view::npos) {
            plain += byte;
        }
    }
    return plain;
}

}  // namespace hw::irc
