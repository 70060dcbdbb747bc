/*
 * Hashes one buffer in a single pass through the system's BCrypt, giving 32 bytes, or nothing when
 * a step fails.
 */
#include <windows.h>

#include <bcrypt.h>

#include "platform/sha256_windows.h"

namespace hw::platform {

std::optional<std::array<unsigned char, 32>> sha256(const unsigned char* bytes, std::size_t length) {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    std::array<unsigned char, 32> digest{};
    // The chain stops at the first failure. A handle not yet made is still null, so the clean-up
    // below frees just what exists, the hash before its provider.
    bool done =
        BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) &&
        BCRYPT_SUCCESS(::BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0)) &&
        BCRYPT_SUCCESS(
            ::BCryptHashData(hash, const_cast<unsigned char*>(bytes), static_cast<ULONG>(length), 0)) &&
        BCRYPT_SUCCESS(::BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0));
    if (hash != nullptr) ::BCryptDestroyHash(hash);
    if (algorithm != nullptr) ::BCryptCloseAlgorithmProvider(algorithm, 0);
    if (!done) return std::nullopt;
    return digest;
}

}  // namespace hw::platform
