/*
 * Fills the table by converting each of the 256 byte values alone through the set's Windows code
 * page.
 */
#include <windows.h>

#include "platform/character_set.h"

namespace hw::platform {

bool byte_characters(const CharacterSet& set, ByteCharacters& characters) {
    CPINFO information{};
    if (!::GetCPInfo(set.code_page, &information)) return false;
    for (std::size_t byte = 0; byte < characters.size(); ++byte) {
        const char in = static_cast<char>(byte);
        wchar_t out = 0;
        // MB_ERR_INVALID_CHARS makes an unassigned byte fail, and so become 0, instead of turning
        // into a substitute character.
        const int converted = ::MultiByteToWideChar(set.code_page, MB_ERR_INVALID_CHARS, &in, 1, &out, 1);
        characters[byte] = converted == 1 ? static_cast<char32_t>(out) : 0;
    }
    return true;
}

}  // namespace hw::platform
