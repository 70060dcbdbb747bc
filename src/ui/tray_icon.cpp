#include "ui/tray_icon.h"

#include <QSystemTrayIcon>
#include <QWidget>

namespace hw::ui {

namespace {
// The tip holds 63 characters; the title read for it when the window goes to
// the tray is read with room for its end mark, so it keeps 62.
constexpr qsizetype kTipLength = 63;
constexpr qsizetype kTipLengthAtHide = 62;
}  // namespace

TrayIcon::TrayIcon(QWidget& window, const QIcon& icon, bool tray_available)
    : QObject(&window), window_(window), icon_(new QSystemTrayIcon(icon, this)), tray_available_(tray_available) {
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        const bool click = reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context ||
                           reason == QSystemTrayIcon::DoubleClick;
        if (click && in_tray_) restore();
    });
}

void TrayIcon::hide_window() {
    if (!tray_available_) {
        window_.showMinimized();
        return;
    }
    icon_->setToolTip(window_.windowTitle().left(kTipLengthAtHide));
    icon_->show();
    in_tray_ = true;
    window_.hide();
}

void TrayIcon::follow_title(const QString& title) {
    if (in_tray_) icon_->setToolTip(title.left(kTipLength));
}

void TrayIcon::restore() {
    icon_->hide();
    in_tray_ = false;
    window_.show();
    window_.raise();
    window_.activateWindow();
    emit restored();
}

}  // namespace hw::ui
