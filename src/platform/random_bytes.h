#pragma once
// Bytes from the system's random source, for identities drawn at random.

#include <span>

namespace hw::platform {

void fill_random(std::span<unsigned char> bytes);

}  // namespace hw::platform
