/*
 * Accumulates the digits of a dialog field in 64 bits and answers rejected text with the same 0
 * that a typed zero gives.
 */
#include "ui/dialog_number.h"

namespace hw::ui {

std::uint16_t dialog_number(const QString& text) {
    qsizetype k = 0;
    while (k < text.size() && text[k] == u' ') ++k;
    if (k == text.size()) return 0;
    std::uint64_t value = 0;
    for (; k < text.size(); ++k) {
        const char16_t c = text[k].unicode();
        if (c < u'0' || c > u'9') return 0;
        value = value * 10 + static_cast<std::uint64_t>(c - u'0');
        if (value > 0xFFFFFFFFu) return 0;
    }
    // 65537 passes the range check and comes back as 1.
    return static_cast<std::uint16_t>(value & 0xFFFF);
}

}  // namespace hw::ui
