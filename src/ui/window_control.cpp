/*
 * Carries a control request onto the window's thread and refreshes the pages after outside
 * changes.
 */
#include "ui/window_control.h"

#include <QMetaObject>

#include "ui/hubs_page.h"
#include "ui/main_window.h"
#include "ui/options_page.h"

namespace hw::ui {

Reply WindowControl::run(const std::function<Reply()>& work) {
    Reply reply;
    // Waits until the work has run, so the captured locals stay alive; calling this from the
    // window's own thread would deadlock.
    QMetaObject::invokeMethod(
        &window_, [&] { reply = work(); }, Qt::BlockingQueuedConnection);
    return reply;
}

void WindowControl::hubs_changed() {
    window_.hubs_page().show_hub_list();
}

void WindowControl::options_changed() {
    window_.options_page().show_settings();
}

}  // namespace hw::ui
