#pragma once
// A hub's configured address cut into the host to resolve and the port to
// connect to: leading spaces and tabs, an optional "dchub://" in any case (a
// third "/" is skipped too), the host up to the first ":", then the port's digits
// (411 when there is no ":", 0 when no digit follows it, kept to its low 16 bits).

#include <cstdint>
#include <string>
#include <string_view>

namespace hw {

inline constexpr std::uint16_t kDefaultHubPort = 411;

struct HubAddress {
    std::string host;
    std::uint16_t port = kDefaultHubPort;
};

HubAddress parse_hub_address(std::string_view address);

}  // namespace hw
