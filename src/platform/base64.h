#pragma once
// Base64 as SASL writes its answers (RFC 4648, with padding).

#include <string>
#include <string_view>

namespace hw::platform {

std::string base64(std::string_view bytes);

}  // namespace hw::platform
