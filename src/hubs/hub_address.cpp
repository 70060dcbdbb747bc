#include "hubs/hub_address.h"

#include <algorithm>
#include <cstddef>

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
    if (text.size() - pos < scheme.size() + 2) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        if ((text[pos + i] | 0x20) != scheme[i]) return false;
    }
    return text.substr(pos + scheme.size(), 2) == ":/";
}

// The scheme written at pos, or null.
const Scheme* scheme_at(std::string_view text, std::size_t pos) {
    for (const Scheme& scheme : kSchemes)
        if (starts_with_scheme(text, pos, scheme.name)) return &scheme;
    return nullptr;
}

// The value of "kp=" among the "&"-separated parameters after the first "?".
std::string key_print_parameter(std::string_view address) {
    const std::size_t query = address.find('?');
    if (query == std::string_view::npos) return {};
    std::string_view rest = address.substr(query + 1);
    while (!rest.empty()) {
        const std::string_view parameter = rest.substr(0, rest.find('&'));
        if (parameter.starts_with("kp=")) return std::string(parameter.substr(3));
        rest.remove_prefix(std::min(rest.size(), parameter.size() + 1));
    }
    return {};
}

// The port's digits after the colon, which must make 1 to 65535; without a
// colon an NMDC hub's port is 411, and an ADC hub, having no default one, has none.
void read_port(std::string_view address, std::size_t colon, HubAddress& parsed) {
    if (colon == std::string_view::npos && parsed.protocol == HubProtocol::Nmdc) return;
    std::uint32_t port = 0;
    std::size_t at = colon == std::string_view::npos ? address.size() : colon + 1;
    for (; at < address.size() && address[at] >= '0' && address[at] <= '9'; ++at)
        port = std::min(port * 10 + static_cast<std::uint32_t>(address[at] - '0'), kHighestPort + 1);
    if (port == 0)
        parsed.error = parsed.protocol == HubProtocol::Adc ? "The address has no port: ADC hubs have no default one"
                                                            : "The address has no port after its ':'";
    else if (port > kHighestPort)
        parsed.error = "The address's port is above 65535";
    parsed.port = parsed.error.empty() ? static_cast<std::uint16_t>(port) : 0;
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
    const bool slash_ends_host = parsed.tls || parsed.protocol == HubProtocol::Adc;
    const std::size_t host_end = address.find_first_of(slash_ends_host ? ":/" : ":", pos);
    parsed.host =
        std::string(address.substr(pos, host_end == std::string_view::npos ? address.npos : host_end - pos));
    if (parsed.tls) parsed.key_print = key_print_parameter(address.substr(pos));
    const std::size_t colon =
        host_end != std::string_view::npos && address[host_end] == ':' ? host_end : address.npos;
    read_port(address, colon, parsed);
    return parsed;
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
    if (!parsed.key_print.empty() && !parse_key_print(parsed.key_print))
        return "The address's key print '" + parsed.key_print + "' is not SHA256/ and 52 base32 letters";
    return {};
}

bool is_adc_address(std::string_view address) {
    address = up_to_nul(address);
    std::size_t pos = 0;
    skip_blanks(address, pos);
    const Scheme* scheme = scheme_at(address, pos);
    return scheme != nullptr && scheme->protocol == HubProtocol::Adc;
}

}  // namespace hw
