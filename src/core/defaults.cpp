/*
 * Holds the default byte widths and resets a GlobalState to its starting values. Each field is
 * stored on its own, so a thread reading meanwhile can see new values beside old ones. Settings
 * that should differ from the defaults must be written after apply_defaults, which overwrites
 * them.
 */
#include "core/defaults.h"

namespace hw {

// clang-format off
const std::array<std::uint16_t, 256> kDefaultWidthTable = {
    4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,
    4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,
    4, 4, 6, 8, 8, 11, 9, 4, 4, 4, 6, 8, 4, 4, 4, 4,
    8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 4, 4, 8, 8, 8, 8,
    14, 8, 10, 9, 10, 9, 8, 10, 10, 4, 7, 9, 8, 12, 10, 10,
    9, 10, 10, 9, 8, 10, 8, 14, 9, 10, 9, 4, 4, 4, 5, 8,
    5, 8, 8, 7, 8, 8, 4, 8, 8, 4, 4, 7, 4, 12, 8, 8,
    8, 8, 5, 8, 4, 8, 8, 10, 8, 8, 8, 5, 4, 5, 5, 4,
    4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,
    4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,
    9, 4, 8, 8, 8, 8, 4, 8, 5, 10, 5, 7, 8, 4, 10, 8,
    5, 8, 4, 4, 5, 8, 7, 4, 5, 4, 5, 7, 11, 11, 11, 8,
    8, 8, 8, 8, 8, 8, 13, 9, 9, 9, 9, 9, 4, 4, 4, 4,
    10, 10, 10, 10, 10, 10, 10, 8, 10, 10, 10, 10, 10, 10, 9, 8,
    8, 8, 8, 8, 8, 8, 12, 7, 8, 8, 8, 8, 4, 4, 4, 4,
    8, 8, 8, 8, 8, 8, 8, 6, 8, 8, 8, 8, 8, 8, 8, 8,
};
// clang-format on

void apply_defaults(GlobalState& state) {
    GlobalSettings& s = state.settings;
    // 245 is 0xF5: kUpdateWindow, kSaveGlobalLog, kIgnoreHubSecurity and kFilterKicks are on,
    // kShowEverything and kRaw off.
    s.options = kDefaultOptions;
    s.reconnect_seconds = 30;
    s.ban_options = 1;
    s.prefix_size = 80;
    // 7 is 1 + 2 + 4: kPrefixInPixels, kFixedPrefix and kLeftPadding.
    s.measure_flags = 7;
    s.message_length = 400;
    s.max_lines = 4;
    s.flood_count = 1;
    s.flood_period = 1;
    for (std::size_t k = 0; k < kDefaultWidthTable.size(); ++k) s.width_table[k] = kDefaultWidthTable[k];
    s.message_format.assign(kDefaultMessageFormat);
    s.ignored_nicks_all.assign("");
    s.forbidden_words_all.assign(kDefaultForbiddenWords);
    state.font_face_name.assign(kDefaultFontFaceName);
    // Only unlinks: the records stay in the arena, so selected_hub still points to live memory.
    state.hubs.clear();
}

}  // namespace hw
