#include "hubs/hub_address.h"

#include <cstddef>

#include "core/text_helpers.h"

namespace hw {
namespace {

void skip_blanks(std::string_view text, std::size_t& pos) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
}

bool starts_with_scheme(std::string_view text, std::size_t pos) {
    static constexpr std::string_view kScheme = "dchub";
    if (text.size() - pos < kScheme.size() + 2) return false;
    for (std::size_t i = 0; i < kScheme.size(); ++i) {
        if ((text[pos + i] | 0x20) != kScheme[i]) return false;
    }
    return text.substr(pos + kScheme.size(), 2) == ":/";
}

}  // namespace

HubAddress parse_hub_address(std::string_view address) {
    // The address field ends at its NUL, whatever the caller's view holds.
    address = address.substr(0, address.find('\0'));
    std::size_t pos = 0;
    skip_blanks(address, pos);
    if (starts_with_scheme(address, pos)) {
        pos += 7;
        if (pos < address.size() && address[pos] == '/') ++pos;
    }
    skip_blanks(address, pos);
    const std::size_t colon = address.find(':', pos);
    HubAddress parsed;
    parsed.host = std::string(address.substr(pos, colon == std::string_view::npos ? address.npos : colon - pos));
    if (colon != std::string_view::npos) {
        std::size_t digits = colon + 1;
        parsed.port = static_cast<std::uint16_t>(read_decimal(address, digits) & 0xFFFFu);
    }
    return parsed;
}

}  // namespace hw
