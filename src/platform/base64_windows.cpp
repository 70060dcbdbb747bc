/*
 * Encodes with CryptBinaryToStringA, called once to measure and once to write; if either call
 * fails, the result is an empty string.
 */
#include "platform/base64.h"

#include <windows.h>
#include <wincrypt.h>

namespace hw::platform {

std::string base64(std::string_view bytes) {
    const auto* data = reinterpret_cast<const BYTE*>(bytes.data());
    const auto size = static_cast<DWORD>(bytes.size());
    constexpr DWORD kFlags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
    DWORD length = 0;
    if (!CryptBinaryToStringA(data, size, kFlags, nullptr, &length)) return {};
    // The measured length counts the closing NUL, the written one does not: 3 bytes measure 5 and
    // end as 4.
    std::string encoded(length, '\0');
    if (!CryptBinaryToStringA(data, size, kFlags, encoded.data(), &length)) return {};
    encoded.resize(length);  // without the closing NUL
    return encoded;
}

}  // namespace hw::platform
