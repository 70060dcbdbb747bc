#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "core/global_state.h"

namespace hw {

inline constexpr std::uint32_t kDefaultOptions = 245;
inline constexpr std::string_view kDefaultMessageFormat = "%[halias]: <%[nick]> %[msg]";
inline constexpr std::string_view kDefaultForbiddenWords =
    "http\r\nwww.\r\ndchub\r\nno-ip\r\ndyndns\r\n://\r\n:411\r\n:1411\r\n";
inline constexpr std::string_view kDefaultFontFaceName = "Microsoft Sans Serif";

// Pixel width of each byte value in the default font.
extern const std::array<std::uint16_t, 256> kDefaultWidthTable;

// Every global setting that has a default gets it, the font face name is reset and
// the hub list is emptied. `reserved` and `font_style` are left as they are.
void apply_defaults(GlobalState& state);

}  // namespace hw
