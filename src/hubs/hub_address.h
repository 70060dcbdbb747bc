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
// "irc://host[:port]/#channel[?key=KEY]" and "ircs://..." (with TLS and an
// optional "kp=" as above) name an IRC channel: the port is 6667 (6697 with
// TLS) when none is written, the channel follows the "/" ("#" is added when it
// starts with no channel prefix) and "key=" gives the channel's key.

#include <cstdint>
#include <string>
#include <string_view>

namespace hw {

inline constexpr std::uint16_t kDefaultHubPort = 411;
inline constexpr std::uint16_t kDefaultIrcPort = 6667;
inline constexpr std::uint16_t kDefaultIrcTlsPort = 6697;

enum class HubProtocol { Nmdc, Adc, Irc };

// "NMDC", "ADC" or "IRC".
std::string_view protocol_name(HubProtocol protocol);

struct HubAddress {
    std::string host;
    std::uint16_t port = kDefaultHubPort;
    bool tls = false;
    std::string key_print;  // empty: none written
    HubProtocol protocol = HubProtocol::Nmdc;
    std::string channel;      // an IRC channel's name, with its prefix ("#chat")
    std::string channel_key;  // empty: none written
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
// What to add at the end of `address` to pin `key_print`: "&kp=..." when it
// has parameters already ("?key=..."), else "?kp=..." after an IRC channel
// ("ircs://host/#chat?kp=...": a "/" there would become part of the channel's
// name) and "/?kp=..." after a Direct Connect hub's host and port.
std::string key_print_parameter(std::string_view address, std::string_view key_print);
// The kind of hub the address's scheme names (after leading blanks, any case); cheap, no allocation.
HubProtocol hub_protocol_of(std::string_view address);
// Whether the address names an ADC hub (adc:// or adcs://).
inline bool is_adc_address(std::string_view address) { return hub_protocol_of(address) == HubProtocol::Adc; }
// Whether the address names an IRC channel (irc:// or ircs://).
inline bool is_irc_address(std::string_view address) { return hub_protocol_of(address) == HubProtocol::Irc; }

}  // namespace hw
