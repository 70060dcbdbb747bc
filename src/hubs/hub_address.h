#pragma once
// A hub's configured address cut into the host to resolve and the port to
// connect to: leading spaces and tabs, an optional "dchub://" in any case (a
// third "/" is skipped too), the host up to the first ":", then the port's digits
// (411 when there is no ":"; after a ":" it must be 1 to 65535).
// "nmdcs://" in any case in place of "dchub://" asks for TLS; the host then also
// ends at a "/", and a "kp=" parameter after the "?" gives the key print the
// hub's certificate must have ("nmdcs://host:411/?kp=SHA256/<base32>").
// "adc://host:port" and "adcs://host:port[/?kp=...]" name ADC hubs the same
// way (adcs with TLS, as nmdcs); their host ends at ":" or "/", and as ADC
// hubs have no default port, the port must be written (1 to 65535).

#include <cstdint>
#include <string>
#include <string_view>

namespace hw {

inline constexpr std::uint16_t kDefaultHubPort = 411;

enum class HubProtocol { Nmdc, Adc };

struct HubAddress {
    std::string host;
    std::uint16_t port = kDefaultHubPort;
    bool tls = false;
    std::string key_print;  // empty: none written
    HubProtocol protocol = HubProtocol::Nmdc;
    // Not empty when the address cannot be connected to; the worker shows it as the hub's status.
    std::string error;
};

HubAddress parse_hub_address(std::string_view address);
// Why an address cannot be connected to (empty when it can): it is empty, holds
// no host, a port that is missing, 0 or above 65535 (the problem
// parse_hub_address found), a host with a byte no host name holds, or a key
// print that names no SHA-256 digest. Every address the bridge takes from
// outside is checked with it: typed ones, imported ones and redirects. Written
// as the hub's status line shows an address error.
std::string address_problem(std::string_view address);
// Whether the address names an ADC hub (adc:// or adcs://, any case, after leading blanks); cheap, no allocation.
bool is_adc_address(std::string_view address);

}  // namespace hw
