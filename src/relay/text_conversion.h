#pragma once
// Conversion of text between the encodings hubs speak (core/hub_encoding.h).
// The system's converter gives each single-byte encoding's table of characters
// once, when the bridge starts; UTF-8 is read and written here. Every
// conversion goes through Unicode characters, which tells a broken input
// sequence from a character the destination cannot hold: each of the two
// becomes one "?", and neither stops the text. Safe to use from every worker at
// once: nothing changes after construction.

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/hub_encoding.h"

namespace hw {

class TextConversion {
public:
    TextConversion();
    TextConversion(const TextConversion&) = delete;
    TextConversion& operator=(const TextConversion&) = delete;

    // Converts `text` into `out` and returns how many bytes it wrote. The result
    // is cut at the end of the last whole character that fits. ASCII text and
    // equal single-byte encodings copy the bytes unchanged (callers skip the
    // call to save the copy); UTF-8 to UTF-8 checks the text, so broken
    // sequences become "?".
    std::size_t convert(HubEncoding from, HubEncoding to, std::string_view text, std::span<char> out) const;
    std::string convert(HubEncoding from, HubEncoding to, std::string_view text) const;

    // The Windows-1252 byte of one whole character of `encoding` ("?" when
    // Windows-1252 has none): what the width table measures it by.
    unsigned char windows1252_byte(HubEncoding encoding, std::string_view character) const;

    // The most bytes one character of the encoding takes.
    static std::size_t longest_character(HubEncoding encoding);
    // The length of the character `text` starts with: 1 in a single-byte
    // encoding; in UTF-8 what the lead byte announces (1 for a byte that leads
    // nothing), never more than the text holds.
    static std::size_t character_length(HubEncoding encoding, std::string_view text);

private:
    // The character at the start of `text` and its length in bytes; 0xFFFFFFFF
    // for a broken sequence or a byte the encoding leaves unassigned.
    char32_t next_character(HubEncoding from, std::string_view text, std::size_t& length) const;
    // Writes `character` ("?" where `to` has none); false when `out` is full.
    bool put_character(HubEncoding to, char32_t character, std::span<char> out, std::size_t& written) const;

    // Per single-byte encoding: each byte's character, and each character's byte.
    std::array<platform::ByteCharacters, 6> byte_characters_{};
    std::array<std::unordered_map<char32_t, char>, 6> byte_of_character_{};
    // Per single-byte encoding: the Windows-1252 byte of each of its bytes.
    std::array<std::array<unsigned char, 256>, 6> windows1252_bytes_{};
};

}  // namespace hw
