/*
 * Builds a hub's prefix in three steps: choose the source text, cut it to the budget, then pad it
 * with spaces. The cut reports the room it left, in the same unit as the budget, and the padding
 * is worked out from that room. The stored prefix does not follow later changes of the settings
 * until it is computed again.
 */
#include "relay/hub_prefix.h"

#include <string>
#include <string_view>

#include "core/text_helpers.h"
#include "relay/message_format.h"

namespace hw {
namespace {

// The first hub keyword of the format; None when it names no hub field. Every
// "%[" is looked at, also one inside another keyword's name.
FormatKeyword first_hub_keyword(std::string_view format) {
    for (std::size_t at = format.find("%["); at != std::string_view::npos; at = format.find("%[", at + 1)) {
        const FormatKeyword keyword = keyword_named_at(format, at + 2);
        if (is_hub_keyword(keyword)) return keyword;
    }
    return FormatKeyword::None;
}

std::string source_text(FormatKeyword keyword, const Hub& hub) {
    std::string text;
    switch (keyword) {
        case FormatKeyword::HubAlias: text = hub.settings.alias.str(); break;
        case FormatKeyword::HubName: text = hub.settings.hub_name.str(); break;
        default: break;
    }
    // An empty alias or name falls back to the address, and an empty address to the identity in
    // hex, so the text is never empty. Without a hub keyword the address is passed over too.
    if (text.empty() && keyword != FormatKeyword::None) text = hub.settings.address.str();
    if (text.empty()) text = "hub_id_" + hex8_text(hub.identity);
    return text;
}

struct CutText {
    std::string_view kept;
    std::uint32_t room_left;
};

CutText cut_to_budget(std::string_view text, std::uint32_t budget, bool in_pixels,
                      const GlobalSettings& settings) {
    if (!in_pixels) {
        // A budget of 8 and a text of 5 bytes keep all 5 and leave room for 3 spaces.
        const std::size_t kept = text.size() < budget ? text.size() : budget;
        return {text.substr(0, kept), budget - static_cast<std::uint32_t>(kept)};
    }
    std::uint32_t room = budget;
    std::size_t kept = 0;
    // A byte is kept only when it is narrower than the room left.
    while (room != 0 && kept < text.size()) {
        const std::uint32_t width = settings.width_of(static_cast<unsigned char>(text[kept]));
        // With bytes 7 wide, a budget of 20 keeps two and leaves 6. A budget of 21 also keeps two,
        // because the third is as wide as the 7 left.
        if (width >= room) break;
        room -= width;
        ++kept;
    }
    return {text.substr(0, kept), room};
}

std::size_t padding_spaces(std::uint32_t room, bool in_pixels, const GlobalSettings& settings) {
    if (!in_pixels) return room < kMaxPrefixPadding ? room : kMaxPrefixPadding;
    const std::uint32_t space = settings.width_of(' ');
    std::size_t spaces = 0;
    // The same strict test applies here: room 8 and a space 4 wide give one space, not two. The
    // cap also ends the loop when a space has width 0, which would never use up the room.
    while (space < room && spaces < kMaxPrefixPadding) {
        room -= space;
        ++spaces;
    }
    return spaces;
}

}  // namespace

void compute_hub_prefix(const GlobalSettings& settings, Hub& hub) {
    const std::string format = settings.message_format.str();
    const std::string text = source_text(first_hub_keyword(format), hub);
    const std::uint16_t flags = settings.measure_flags.load(std::memory_order_relaxed);
    const bool in_pixels = (flags & measure::kPrefixInPixels) != 0;

    const CutText cut = cut_to_budget(text, settings.prefix_size.load(std::memory_order_relaxed), in_pixels, settings);
    const std::size_t spaces =
        (flags & measure::kFixedPrefix) != 0 && cut.room_left != 0 ? padding_spaces(cut.room_left, in_pixels, settings) : 0;

    std::string prefix;
    prefix.reserve(cut.kept.size() + spaces);
    if ((flags & measure::kLeftPadding) != 0) prefix.append(spaces, ' ');
    prefix.append(cut.kept);
    if ((flags & measure::kLeftPadding) == 0) prefix.append(spaces, ' ');
    hub.prefix.assign(prefix);
}

void compute_all_hub_prefixes(GlobalState& state) {
    state.hubs.for_each([&](Hub& hub) { compute_hub_prefix(state.settings, hub); });
}

}  // namespace hw
