#pragma once
// The system's converters between a character set and Unicode.

#include <array>
#include <string_view>

namespace hw::platform {

// A character set by the names the systems know it by.
struct CharacterSet {
    std::string_view name;  // the IANA name ("WINDOWS-1251")
    unsigned code_page;     // the Windows code page (1251)
};

// Each byte's character (0 where the set assigns none), for a character set of
// one byte a character; false when the system cannot convert the set.
using ByteCharacters = std::array<char32_t, 256>;
bool byte_characters(const CharacterSet& set, ByteCharacters& characters);

}  // namespace hw::platform
