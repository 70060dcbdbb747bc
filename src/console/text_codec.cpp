/*
 * Converts text between Windows-1252 bytes and UTF-8. Both directions share one 32-entry table:
 * decoding indexes it with the byte less 0x80, encoding searches it for the code point and turns
 * the position back into a byte. Decoding has no failure result, while encoding stops at the first
 * malformed sequence or unmappable character and returns the reason. An input view must not point
 * into the output string, which is cleared or may be reallocated while the input is still being
 * read.
 */
#include "console/text_codec.h"

#include <array>
#include <cstdint>

namespace hw {
namespace {

// Code points of the bytes 0x80..0x9F; the rest of Windows-1252 equals Latin-1.
constexpr std::array<std::uint16_t, 32> kHighControlRange = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Three bytes are the longest form needed, as the largest value passed in is 0x2122 from the
// table. The euro sign 0x20AC becomes E2 82 AC: its top 4 bits, the middle 6 and the low 6.
void put_utf8(std::string& out, std::uint32_t code_point) {
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        out += static_cast<char>(0xC0 | (code_point >> 6));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
}

// The next code point of `text` from `at`, moving `at` past it; false when the
// bytes there are not UTF-8 (a stray, cut or over-long sequence).
bool next_code_point(std::string_view text, std::size_t& at, std::uint32_t& code_point) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t follow = 0;
    std::uint32_t smallest = 0;
    if (lead < 0x80) {
        code_point = lead;
    } else if ((lead & 0xE0) == 0xC0) {
        code_point = lead & 0x1Fu, follow = 1, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        code_point = lead & 0x0Fu, follow = 2, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        code_point = lead & 0x07u, follow = 3, smallest = 0x10000;
    } else {
        return false;
    }
    // The caller ensures at < text.size(), so the subtraction cannot wrap.
    if (text.size() - at - 1 < follow) return false;
    for (std::size_t k = 1; k <= follow; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80) return false;
        code_point = (code_point << 6) | (next & 0x3Fu);
    }
    // C0 80 would decode to 0, below the 0x80 where two bytes begin, so it is refused. On failure
    // `at` has not moved.
    if (follow > 0 && code_point < smallest) return false;
    at += follow + 1;
    return true;
}

}  // namespace

bool utf8_to_windows1252(std::string_view text, std::string& out) {
    return utf8_to_windows1252_problem(text, out).empty();
}

std::string utf8_to_windows1252_problem(std::string_view text, std::string& out) {
    constexpr std::string_view kCannotHold = "holds a character that Windows-1252 cannot hold";
    out.clear();
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        std::uint32_t code_point = 0;
        if (!next_code_point(text, at, code_point)) return "is not valid UTF-8";
        // These code points equal their byte. U+0080 to U+009F go through the table, where just
        // the five unassigned ones are found: U+0081 gives byte 0x81, U+0080 is refused.
        if (code_point < 0x80 || (code_point >= 0xA0 && code_point <= 0xFF)) {
            out += static_cast<char>(code_point);
            continue;
        }
        std::size_t k = 0;
        while (k < kHighControlRange.size() && kHighControlRange[k] != code_point) ++k;
        if (k == kHighControlRange.size()) return std::string(kCannotHold);
        out += static_cast<char>(0x80 + k);
    }
    return {};
}

std::string windows1252_to_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    append_windows1252_as_utf8(out, bytes);
    return out;
}

void append_windows1252_as_utf8(std::string& out, std::string_view bytes) {
    for (char byte : bytes) {
        // Where char is signed, byte 0xE9 would be negative and miss the range test.
        const auto value = static_cast<unsigned char>(byte);
        put_utf8(out, value >= 0x80 && value < 0xA0 ? kHighControlRange[value - 0x80] : value);
    }
}

}  // namespace hw
