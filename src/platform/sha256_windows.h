#pragma once
// Windows only: SHA-256 from the system's BCrypt (key prints, the control pipe's name).

#include <array>
#include <cstddef>
#include <optional>

namespace hw::platform {

std::optional<std::array<unsigned char, 32>> sha256(const unsigned char* bytes, std::size_t length);

}  // namespace hw::platform
