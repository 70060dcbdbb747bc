/*
 * Chooses the dialog font and measures a font for DialogUnits, which then scales positions and
 * sizes by the two measured numbers.
 */
#include "ui/dialog_units.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QStringList>

namespace hw::ui {

QFont dialog_font() {
    const QString family = QFontDatabase::families().contains(QStringLiteral("MS Sans Serif"))
                               ? QStringLiteral("MS Sans Serif")
                               : QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    QFont font(family, 8, QFont::Bold);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

namespace {

// The platform's average width: the extent of the 52 ASCII letters over 26, halved and rounded.
int average_char_width(const QFontMetrics& metrics) {
    const int extent = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The halving rounds up: an extent of 390 gives 15, and (15 + 1) / 2 = 8, where plain division
    // would give 7.
    return (extent / 26 + 1) / 2;
}

}  // namespace

DialogUnits::DialogUnits(const QFont& font)
    : DialogUnits(average_char_width(QFontMetrics(font)), QFontMetrics(font).height()) {}

}  // namespace hw::ui
