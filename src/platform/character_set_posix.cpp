/*
 * Fills the table by running each of the 256 byte values alone through one iconv decoder, reset
 * before each byte so that none affects the next.
 */
#include <iconv.h>

#include <string>

#include "platform/character_set.h"

namespace hw::platform {

bool byte_characters(const CharacterSet& set, ByteCharacters& characters) {
    // The byte order is named so that iconv writes no byte order mark before the character.
    const iconv_t decoder = ::iconv_open("UTF-32LE", std::string(set.name).c_str());
    if (decoder == reinterpret_cast<iconv_t>(-1)) return false;
    for (std::size_t byte = 0; byte < characters.size(); ++byte) {
        char in_byte = static_cast<char>(byte);
        unsigned char out[4] = {};
        char* in = &in_byte;
        std::size_t in_left = 1;
        char* out_at = reinterpret_cast<char*>(out);
        std::size_t out_left = sizeof out;
        ::iconv(decoder, nullptr, nullptr, nullptr, nullptr);
        const bool converted = ::iconv(decoder, &in, &in_left, &out_at, &out_left) != static_cast<std::size_t>(-1) &&
                               out_left == 0;
        // The low byte comes first: E0 in WINDOWS-1251 comes out as 30 04 00 00, which is U+0430.
        characters[byte] = converted ? static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24) : 0;
    }
    ::iconv_close(decoder);
    return true;
}

}  // namespace hw::platform
