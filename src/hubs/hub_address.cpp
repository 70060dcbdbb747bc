#include "hubs/hub_address.h"

#include <algorithm>
#include <cstddef>

#include "core/text_helpers.h"

namespace hw {
namespace {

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

}  // namespace

bool is_adc_address(std::string_view address) {
    std::size_t pos = 0;
    skip_blanks(address, pos);
    return starts_with_scheme(address, pos, "adc") || starts_with_scheme(address, pos, "adcs");
}

HubAddress parse_hub_address(std::string_view address) {
    // The address field ends at its NUL, whatever the caller's view holds.
    address = address.substr(0, address.find('\0'));
    std::size_t pos = 0;
    skip_blanks(address, pos);
    HubAddress parsed;
    if (is_adc_address(address)) {
        parsed.protocol = HubProtocol::Adc;
        parsed.tls = starts_with_scheme(address, pos, "adcs");
        pos += parsed.tls ? 7 : 6;
        const std::size_t host_end = address.find_first_of(":/", pos);
        parsed.host = std::string(address.substr(pos, host_end == std::string_view::npos ? address.npos : host_end - pos));
        if (parsed.tls) parsed.key_print = key_print_parameter(address.substr(pos));
        std::size_t digits = host_end == std::string_view::npos || address[host_end] != ':' ? address.size() : host_end + 1;
        parsed.port = static_cast<std::uint16_t>(read_decimal(address, digits) & 0xFFFFu);
        if (parsed.port == 0) parsed.error = "The address has no port: ADC hubs have no default one";
        return parsed;
    }
    parsed.tls = starts_with_scheme(address, pos, "nmdcs");
    if (parsed.tls || starts_with_scheme(address, pos, "dchub")) {
        pos += 7;
        if (pos < address.size() && address[pos] == '/') ++pos;
    }
    skip_blanks(address, pos);
    const std::size_t host_end = address.find_first_of(parsed.tls ? ":/" : ":", pos);
    parsed.host = std::string(address.substr(pos, host_end == std::string_view::npos ? address.npos : host_end - pos));
    if (parsed.tls) parsed.key_print = key_print_parameter(address.substr(pos));
    const std::size_t colon = host_end != std::string_view::npos && address[host_end] == ':' ? host_end : address.npos;
    if (colon != std::string_view::npos) {
        std::size_t digits = colon + 1;
        parsed.port = static_cast<std::uint16_t>(read_decimal(address, digits) & 0xFFFFu);
    }
    return parsed;
}

}  // namespace hw
