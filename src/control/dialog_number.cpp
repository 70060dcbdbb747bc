/*
 * Folds a text's digits into one running value and gives 0 as soon as a character or the size
 * rules it out.
 */
#include "control/dialog_number.h"

namespace hw {

std::uint16_t dialog_number(std::string_view text) {
    std::size_t k = 0;
    while (k < text.size() && text[k] == ' ') ++k;
    if (k == text.size()) return 0;
    std::uint64_t value = 0;
    for (; k < text.size(); ++k) {
        const char c = text[k];
        if (c < '0' || c > '9') return 0;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Tested after each digit, so 64 bits cannot overflow: 4294967295 gives 65535, 4294967296
        // gives 0.
        if (value > 0xFFFFFFFFu) return 0;
    }
    return static_cast<std::uint16_t>(value & 0xFFFF);
}

}  // namespace hw
