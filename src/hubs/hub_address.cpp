/*
 * Splits a typed hub address into protocol, TLS, host, port, key print and, for IRC, channel and
 * key. parse_hub_address() walks from the scheme to the end of the host, then lets the protocol
 * decide how port and channel are read. Problems are returned as text in the result's `error`, not
 * thrown. address_problem() adds the checks on host and key print that parsing leaves out, so a
 * parsed address without an error may still be unusable.
 */
#include "hubs/hub_address.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "hubs/key_print.h"

namespace hw {
namespace {

struct Scheme {
    std::string_view name;
    HubProtocol protocol;
    bool tls;
};

constexpr Scheme kSchemes[] = {
    {"dchub", HubProtocol::Nmdc, false},
    {"nmdcs", HubProtocol::Nmdc, true},
    {"adc", HubProtocol::Adc, false},
    {"adcs", HubProtocol::Adc, true},
    {"irc", HubProtocol::Irc, false},
    {"ircs", HubProtocol::Irc, true},
};

constexpr std::uint32_t kHighestPort = 0xFFFF;

// The address field ends at its NUL, whatever the caller's view holds.
std::string_view up_to_nul(std::string_view address) {
    return address.substr(0, address.find('\0'));
}

void skip_blanks(std::string_view text, std::size_t& pos) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
}

// The scheme's name and ":/" at pos, the name in any letter case.
bool starts_with_scheme(std::string_view text, std::size_t pos, std::string_view scheme) {
    // `pos` must not be past the end, or the unsigned subtraction would wrap; skip_blanks() stops
    // at the end at the latest.
    if (text.size() - pos < scheme.size() + 2) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        // Setting bit 0x20 turns "A" (0x41) into "a" (0x61) and leaves lower case alone. This is
        // enough because the scheme names hold only letters.
        if ((text[pos + i] | 0x20) != scheme[i]) return false;
    }
    // One slash is enough; parse_hub_address() skips a second one if it is there.
    return text.substr(pos + scheme.size(), 2) == ":/";
}

// The scheme written at pos, or null.
const Scheme* scheme_at(std::string_view text, std::size_t pos) {
    for (const Scheme& scheme : kSchemes)
        if (starts_with_scheme(text, pos, scheme.name)) return &scheme;
    return nullptr;
}

// The value of the parameter `name` ("kp", "key") among the "&"-separated
// parameters after the first "?".
std::string query_parameter(std::string_view address, std::string_view name) {
    const std::size_t query = address.find('?');
    if (query == std::string_view::npos) return {};
    std::string_view rest = address.substr(query + 1);
    while (!rest.empty()) {
        const std::string_view parameter = rest.substr(0, rest.find('&'));
        // The "=" must come right after the name, so in "?kpx=1&kp=AB" the first parameter is
        // passed over and "AB" is returned. The first match wins, and its value is returned as
        // written, without percent-decoding.
        if (parameter.size() > name.size() && parameter.starts_with(name) && parameter[name.size()] == '=')
            return std::string(parameter.substr(name.size() + 1));
        // The last parameter has no "&" after it, so the step is held to what is left.
        rest.remove_prefix(std::min(rest.size(), parameter.size() + 1));
    }
    return {};
}

// A hub's port: the digits after the colon, 1 to 65535. Without a colon an
// NMDC or IRC hub has its default port; ADC hubs have none (`default_port` 0).
void read_port(std::string_view address, std::size_t colon, std::uint16_t default_port, HubAddress& parsed) {
    if (colon == std::string_view::npos && default_port != 0) {
        parsed.port = default_port;
        return;
    }
    std::uint32_t port = 0;
    std::size_t at = colon == std::string_view::npos ? address.size() : colon + 1;
    // Holding the value at 65536 keeps a long row of digits from overflowing: the largest step is
    // 65536 * 10 + 9. "99999999999" thus stays just above the limit and is reported as such.
    // Reading ends at the first other byte, so "411/x" gives 411.
    for (; at < address.size() && address[at] >= '0' && address[at] <= '9'; ++at)
        port = std::min(port * 10 + static_cast<std::uint32_t>(address[at] - '0'), kHighestPort + 1);
    if (port == 0)
        parsed.error = default_port == 0 ? "The address has no port: ADC hubs have no default one"
                                         : "The address's port is not a number from 1 to 65535";
    else if (port > kHighestPort)
        parsed.error = "The address's port is above 65535";
    parsed.port = parsed.error.empty() ? static_cast<std::uint16_t>(port) : 0;
}

// Bytes IRC does not allow in a channel name or key: they would end the word or the line.
bool has_forbidden_irc_byte(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char byte) {
        // Compared as unsigned, so bytes from 0x80 up, as in UTF-8 names, pass; as negative chars
        // they would count as control characters.
        const auto value = static_cast<unsigned char>(byte);
        return value <= 0x20 || byte == ',' || value == 0x7F;
    });
}

// An IRC address's channel (after the first "/" past the host) and its key.
void read_irc_channel(std::string_view rest, HubAddress& parsed) {
    // `rest` starts at the host, past the scheme's own slashes. "irc.example:6667/chat?key=k"
    // gives the channel "#chat" and the key "k".
    const std::size_t slash = rest.find('/');
    std::string_view channel = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    channel = channel.substr(0, channel.find('?'));
    std::string key = query_parameter(rest, "key");
    if (parsed.host.empty()) {
        parsed.error = "The address has no host: write irc://host[:port]/#channel";
    } else if (channel.empty() || channel == "#") {
        parsed.error = "The address names no channel: write irc://host[:port]/#channel";
    } else if (has_forbidden_irc_byte(channel)) {
        parsed.error = "The channel's name holds a space, a comma or a control character";
    } else if (has_forbidden_irc_byte(key)) {
        parsed.error = "The channel's key holds a space, a comma or a control character";
    } else {
        // A name without a channel prefix is a "#" channel, as IRC links write it.
        if (std::string_view("#&+!").find(channel[0]) == std::string_view::npos) parsed.channel = "#";
        parsed.channel += channel;
        parsed.channel_key = std::move(key);
    }
}

}  // namespace

HubAddress parse_hub_address(std::string_view address) {
    address = up_to_nul(address);
    std::size_t pos = 0;
    skip_blanks(address, pos);
    HubAddress parsed;
    if (const Scheme* scheme = scheme_at(address, pos)) {
        parsed.protocol = scheme->protocol;
        parsed.tls = scheme->tls;
        pos += scheme->name.size() + 2;
        if (pos < address.size() && address[pos] == '/') ++pos;
    }
    skip_blanks(address, pos);
    // Only a plain NMDC host keeps a "/": the other schemes end it there, before the parameters.
    const bool slash_ends_host = parsed.tls || parsed.protocol != HubProtocol::Nmdc;
    const std::size_t host_end = address.find_first_of(slash_ends_host ? ":/" : ":", pos);
    parsed.host =
        std::string(address.substr(pos, host_end == std::string_view::npos ? address.npos : host_end - pos));
    // The key print is read only for TLS; on a plain address "kp" is ignored.
    if (parsed.tls) parsed.key_print = query_parameter(address.substr(pos), "kp");
    const std::size_t colon =
        host_end != std::string_view::npos && address[host_end] == ':' ? host_end : address.npos;
    if (parsed.protocol == HubProtocol::Adc) {
        read_port(address, colon, 0, parsed);
    } else if (parsed.protocol == HubProtocol::Irc) {
        read_port(address, colon, parsed.tls ? kDefaultIrcTlsPort : kDefaultIrcPort, parsed);
        // Skipped after a port error, which read_irc_channel() could otherwise replace with its
        // own.
        if (parsed.error.empty()) read_irc_channel(address.substr(pos), parsed);
    } else {
        read_port(address, colon, kDefaultHubPort, parsed);
    }
    return parsed;
}

std::string_view protocol_name(HubProtocol protocol) {
    switch (protocol) {
        case HubProtocol::Nmdc:
            return "NMDC";
        case HubProtocol::Adc:
            return "ADC";
        case HubProtocol::Irc:
            return "IRC";
    }
    return "NMDC";
}

std::string address_problem(std::string_view address) {
    if (address.find_first_not_of(" \t") == std::string_view::npos) return "The address is empty";
    HubAddress parsed = parse_hub_address(address);
    if (!parsed.error.empty()) return std::move(parsed.error);
    if (parsed.host.empty()) return "The address has no host";
    const auto host_byte = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
               c == '_';
    };
    if (!std::all_of(parsed.host.begin(), parsed.host.end(), host_byte))
        return "The address's host may hold only letters, digits, '.', '-' and '_'";
    // No key print, or an empty one, is accepted; one that is given has to parse.
    if (!parsed.key_print.empty() && !parse_key_print(parsed.key_print))
        return "The address's key print '" + parsed.key_print + "' is not SHA256/ and 52 base32 letters";
    return {};
}

std::string key_print_parameter(std::string_view address, std::string_view key_print) {
    address = up_to_nul(address);
    std::string parameter = address.find('?') != std::string_view::npos ? "&kp="
                            : is_irc_address(address)                  ? "?kp="
                                                                        : "/?kp=";
    parameter += key_print;
    return parameter;
}

// Looks at the scheme alone, so it answers even for an address that parse_hub_address() finds
// faulty. Without a known scheme the hub is NMDC.
HubProtocol hub_protocol_of(std::string_view address) {
    address = up_to_nul(address);
    std::size_t pos = 0;
    skip_blanks(address, pos);
    const Scheme* scheme = scheme_at(address, pos);
    return scheme != nullptr ? scheme->protocol : HubProtocol::Nmdc;
}

}  // namespace hw
