#pragma once
// "Tra&y": the window hides behind an icon in the system tray, whose tip
// follows the window title; a left, right or double click on the icon brings
// the window back. Where the desktop has no system tray, hiding would lose the
// window for good, so it is minimized instead.

#include <QObject>
#include <QString>

class QIcon;
class QSystemTrayIcon;
class QWidget;

namespace hw::ui {

class TrayIcon : public QObject {
    Q_OBJECT
public:
    TrayIcon(QWidget& window, const QIcon& icon, bool tray_available);

    // Hides the window to the tray (or minimizes it without a tray).
    void hide_window();
    // Gives the icon the new title as its tip while the window is in the tray.
    void follow_title(const QString& title);
    bool in_tray() const { return in_tray_; }
    QSystemTrayIcon& icon() { return *icon_; }

signals:
    void restored();

private:
    void restore();

    QWidget& window_;
    QSystemTrayIcon* icon_;
    bool tray_available_;
    bool in_tray_ = false;
};

}  // namespace hw::ui
