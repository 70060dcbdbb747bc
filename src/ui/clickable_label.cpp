/*
 * Emits the signal on each left press, so a double click emits it twice, then lets QLabel handle
 * the event.
 */
#include "ui/clickable_label.h"

#include <QMouseEvent>

namespace hw::ui {

void ClickableLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit clicked();
    QLabel::mousePressEvent(event);
}

void ClickableLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit clicked();
    QLabel::mouseDoubleClickEvent(event);
}

}  // namespace hw::ui
