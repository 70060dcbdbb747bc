#include "ui/qt_window_operations.h"

#include <QMetaObject>
#include <string>

#include "core/hub_list.h"

#include "ui/chat_console.h"
#include "ui/chat_page.h"
#include "ui/hubs_page.h"
#include "ui/main_window.h"
#include "ui/windows1252.h"

namespace hw::ui {

template <class Call>
void QtWindowOperations::queue(Call&& call) {
    QMetaObject::invokeMethod(&window_, std::forward<Call>(call), Qt::QueuedConnection);
}

// Each call for a hub holds the hub's record until the call has run, so a call
// queued before the hub was deleted meets the record, never freed memory nor a
// new hub at its address; the deletion took it out of the list, the selection
// and the hub list's items, so the call finds nothing to change.
void QtWindowOperations::set_status_text(const Hub& hub, std::string_view text) {
    queue([this, hold = HubHold(hub), hub = &hub, text = std::string(text)] {
        window_.hubs_page().show_status_text(*hub, text_from_bytes(text));
    });
}

void QtWindowOperations::append_console_text(std::string_view text) {
    queue([this, text = std::string(text)] { window_.chat_page().console().append_text(text); });
}

void QtWindowOperations::add_to_hub_selector(Hub& hub, std::string_view address) {
    queue([this, hold = HubHold(hub), hub = &hub, address = std::string(address)] {
        window_.chat_page().add_hub(*hub, text_from_bytes(address));
    });
}

void QtWindowOperations::remove_from_hub_selector(const Hub& hub) {
    queue([this, hold = HubHold(hub), hub = &hub] { window_.chat_page().remove_hub(*hub); });
}

// The checked flag is cleared at once, as the item's change handler would clear
// it, so the worker sees it before the window has shown the change.
void QtWindowOperations::uncheck_hub_item(Hub& hub) {
    hub.settings.flags.fetch_and(~hub_flag::kChecked);
    queue([this, hold = HubHold(hub), hub = &hub] { window_.hubs_page().uncheck_hub(*hub); });
}

void QtWindowOperations::ignored_nicks_changed(const Hub& hub) {
    queue([this, hold = HubHold(hub), hub = &hub] { window_.hubs_page().show_ignored_nicks(*hub); });
}

void QtWindowOperations::update_title() {
    queue([this] { window_.refresh_title(); });
}

}  // namespace hw::ui
