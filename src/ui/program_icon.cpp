/*
 * Draws the same picture at five sizes and packs them into one QIcon; it needs the application
 * object, as any QPixmap does.
 */
#include "ui/program_icon.h"

#include <QPainter>
#include <QPixmap>

namespace hw::ui {

namespace {

QPixmap draw_icon(int size) {
    QPixmap pixmap(size, size);
    // A new pixmap's contents are undefined until filled.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // All coordinates and pen widths below are on a 32 by 32 grid; at size 16 the 3.0 line comes
    // out 1.5 pixels wide.
    painter.scale(size / 32.0, size / 32.0);
    // The bridge: a thick line between the two hubs, with a small chat bubble on it.
    painter.setPen(QPen(QColor(0x2E, 0x5C, 0x8A), 3.0));
    // Drawn first so that the discs cover its ends.
    painter.drawLine(QPointF(8, 22), QPointF(24, 10));
    painter.setPen(QPen(QColor(0x1B, 0x3A, 0x57), 1.5));
    painter.setBrush(QColor(0x4F, 0x9D, 0xE0));
    painter.drawEllipse(QPointF(8, 22), 6.5, 6.5);
    painter.setBrush(QColor(0xF2, 0xA1, 0x3A));
    painter.drawEllipse(QPointF(24, 10), 6.5, 6.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(8, 22), 2.2, 2.2);
    painter.drawEllipse(QPointF(24, 10), 2.2, 2.2);
    return pixmap;
}

}  // namespace

QIcon program_icon() {
    QIcon icon;
    for (int size : {16, 22, 32, 48, 64}) icon.addPixmap(draw_icon(size));
    return icon;
}

}  // namespace hw::ui
