#include "relay/text_conversion.h"

#include <algorithm>
#include <string>

namespace hw {
namespace {

constexpr char kReplacement = '?';
constexpr char32_t kNoCharacter = 0xFFFFFFFF;

std::size_t index_of(HubEncoding encoding) { return static_cast<std::size_t>(encoding); }

// Every encoding a hub may speak keeps ASCII as it is, so ASCII text (most
// chat, every prefix) is copied without a converter.
bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The length of the broken UTF-8 sequence at the start of `bytes` that
// becomes one "?": a lead byte and the continuation bytes that follow it, up
// to the length the lead byte announces; a stray byte alone.
std::size_t broken_utf8_length(std::string_view bytes) {
    const auto lead = static_cast<unsigned char>(bytes[0]);
    const std::size_t announced = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    std::size_t length = 1;
    while (length < announced && length < bytes.size() && (static_cast<unsigned char>(bytes[length]) & 0xC0) == 0x80) {
        ++length;
    }
    return length;
}

// The character a well-formed UTF-8 sequence at the start of `bytes` encodes,
// and its length; kNoCharacter for an overlong form, a surrogate, a value past
// U+10FFFF or a cut sequence.
char32_t decode_utf8(std::string_view bytes, std::size_t& length) {
    const auto lead = static_cast<unsigned char>(bytes[0]);
    length = 1;
    if (lead < 0x80) return lead;
    const std::size_t needed = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 && lead < 0xF0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
    if (needed == 0 || bytes.size() < needed) return kNoCharacter;
    char32_t character = lead & (0xFFu >> (needed + 1));
    for (std::size_t i = 1; i < needed; ++i) {
        const auto next = static_cast<unsigned char>(bytes[i]);
        if ((next & 0xC0) != 0x80) return kNoCharacter;
        character = (character << 6) | (next & 0x3Fu);
    }
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (character < kSmallest[needed] || character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF)) {
        return kNoCharacter;
    }
    length = needed;
    return character;
}

// Writes `character` in UTF-8 into `out`; false when it does not fit.
bool encode_utf8(char32_t character, std::span<char> out, std::size_t& written) {
    char bytes[4];
    std::size_t length = 0;
    if (character < 0x80) {
        bytes[length++] = static_cast<char>(character);
    } else if (character < 0x800) {
        bytes[length++] = static_cast<char>(0xC0 | (character >> 6));
        bytes[length++] = static_cast<char>(0x80 | (character & 0x3F));
    } else if (character < 0x10000) {
        bytes[length++] = static_cast<char>(0xE0 | (character >> 12));
        bytes[length++] = static_cast<char>(0x80 | ((character >> 6) & 0x3F));
        bytes[length++] = static_cast<char>(0x80 | (character & 0x3F));
    } else {
        bytes[length++] = static_cast<char>(0xF0 | (character >> 18));
        bytes[length++] = static_cast<char>(0x80 | ((character >> 12) & 0x3F));
        bytes[length++] = static_cast<char>(0x80 | ((character >> 6) & 0x3F));
        bytes[length++] = static_cast<char>(0x80 | (character & 0x3F));
    }
    if (out.size() - written < length) return false;
    std::copy_n(bytes, length, out.data() + written);
    written += length;
    return true;
}

}  // namespace

TextConversion::TextConversion() {
    for (const EncodingInfo& info : hub_encodings()) {
        if (!info.single_byte) continue;
        const std::size_t at = index_of(info.encoding);
        platform::ByteCharacters& characters = byte_characters_[at];
        if (!platform::byte_characters(info.character_set, characters)) characters.fill(0);
        for (std::size_t byte = 0; byte < characters.size(); ++byte) {
            // ASCII is the same in every encoding. C1 controls count as unassigned:
            // they are no chat text, a terminal takes some of them as commands, and
            // the Windows code pages report their unassigned bytes as such.
            char32_t& character = characters[byte];
            if (byte < 0x80) character = static_cast<char32_t>(byte);
            if (byte >= 0x80 && (character == 0 || (character >= 0x80 && character <= 0x9F))) character = kNoCharacter;
            if (character != kNoCharacter) byte_of_character_[at].emplace(character, static_cast<char>(byte));
        }
    }
    for (const EncodingInfo& info : hub_encodings()) {
        if (!info.single_byte) continue;
        auto& table = windows1252_bytes_[index_of(info.encoding)];
        for (std::size_t byte = 0; byte < table.size(); ++byte) {
            const char one = static_cast<char>(byte);
            char converted = kReplacement;
            convert(info.encoding, HubEncoding::Windows1252, std::string_view(&one, 1), std::span(&converted, 1));
            table[byte] = static_cast<unsigned char>(converted);
        }
    }
}

char32_t TextConversion::next_character(HubEncoding from, std::string_view text, std::size_t& length) const {
    if (from == HubEncoding::Utf8) {
        const char32_t character = decode_utf8(text, length);
        // A broken sequence: one "?" in its place, then on with the rest.
        if (character == kNoCharacter) length = broken_utf8_length(text);
        return character;
    }
    length = 1;
    return byte_characters_[index_of(from)][static_cast<unsigned char>(text[0])];
}

bool TextConversion::put_character(HubEncoding to, char32_t character, std::span<char> out,
                                   std::size_t& written) const {
    if (character != kNoCharacter && to == HubEncoding::Utf8) return encode_utf8(character, out, written);
    char byte = kReplacement;
    if (character != kNoCharacter) {
        const auto& bytes = byte_of_character_[index_of(to)];
        const auto found = bytes.find(character);
        if (found != bytes.end()) byte = found->second;
    }
    if (written == out.size()) return false;
    out[written++] = byte;
    return true;
}

std::size_t TextConversion::convert(HubEncoding from, HubEncoding to, std::string_view text,
                                    std::span<char> out) const {
    if ((from == to && from != HubEncoding::Utf8) || is_ascii(text)) {
        const std::size_t n = std::min(text.size(), out.size());
        std::copy_n(text.data(), n, out.data());
        return n;
    }
    std::size_t written = 0;
    while (!text.empty()) {
        std::size_t length = 0;
        const char32_t character = next_character(from, text, length);
        if (!put_character(to, character, out, written)) break;  // full: cut at a whole character
        text.remove_prefix(length);
    }
    return written;
}

std::string TextConversion::convert(HubEncoding from, HubEncoding to, std::string_view text) const {
    // Room for every input byte to become one character of the greatest length: 3 bytes into UTF-8
    // reserve 12. The string is then cut to what was written.
    std::string out(text.size() * longest_character(to), '\0');
    out.resize(convert(from, to, text, out));
    return out;
}

unsigned char TextConversion::windows1252_byte(HubEncoding encoding, std::string_view character) const {
    if (character.empty()) return kReplacement;
    if (encoding_info(encoding).single_byte) {
        return windows1252_bytes_[index_of(encoding)][static_cast<unsigned char>(character[0])];
    }
    // The output has room for one byte, so only the first character counts if more are passed.
    char converted = kReplacement;
    convert(encoding, HubEncoding::Windows1252, character, std::span(&converted, 1));
    return static_cast<unsigned char>(converted);
}

std::size_t TextConversion::character_length(HubEncoding encoding, std::string_view text) {
    if (text.empty()) return 0;
    if (encoding != HubEncoding::Utf8) return 1;
    const auto lead = static_cast<unsigned char>(text[0]);
    // Tested from the highest lead byte down, without looking at the bytes that follow. E2 82 at
    // the end of a text announces 3 but gives 2, so a caller stepping by this length stays inside
    // the text.
    const std::size_t announced = lead >= 0xF8 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return std::min(announced, text.size());
}

std::size_t TextConversion::longest_character(HubEncoding encoding) {
    return encoding_info(encoding).single_byte ? 1 : 4;
}

}  // namespace hw
