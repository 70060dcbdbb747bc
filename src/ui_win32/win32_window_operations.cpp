#include "ui_win32/win32_window_operations.h"

#include <string>

#include "core/hub_list.h"
#include "ui_win32/main_dialog.h"
#include "ui_win32/wide_text.h"

namespace hw::ui_win32 {

// Each call for a hub holds the hub's record until the call has run, so a call
// posted before the hub was deleted meets the record, never freed memory nor a
// new hub at its address; the deletion took it out of the list, the selection
// and the hub list's items, so the call finds nothing to change.
void Win32WindowOperations::set_status_text(const Hub& hub, std::string_view text) {
    dialog_.post([hold = HubHold(hub), hub = &hub, text = wide_from_bytes(text)](MainDialog& dialog) {
        dialog.hubs_page().show_status_text(*hub, text);
    });
}

void Win32WindowOperations::append_console_text(std::string_view text) {
    dialog_.post([text = std::string(text)](MainDialog& dialog) { dialog.chat_page().append_console_text(text); });
}

void Win32WindowOperations::add_to_hub_selector(Hub& hub, std::string_view address) {
    dialog_.post([hold = HubHold(hub), hub = &hub, address = wide_from_bytes(address)](MainDialog& dialog) {
        dialog.chat_page().add_hub(*hub, address);
    });
}

void Win32WindowOperations::remove_from_hub_selector(const Hub& hub) {
    dialog_.post([hold = HubHold(hub), hub = &hub](MainDialog& dialog) { dialog.chat_page().remove_hub(*hub); });
}

// The checked flag is cleared at once, as the item's change handler would clear
// it, so the worker sees it before the window has shown the change.
void Win32WindowOperations::uncheck_hub_item(Hub& hub) {
    hub.settings.flags.fetch_and(~hub_flag::kChecked);
    dialog_.post([hold = HubHold(hub), hub = &hub](MainDialog& dialog) { dialog.hubs_page().uncheck_hub(*hub); });
}

void Win32WindowOperations::ignored_nicks_changed(const Hub& hub) {
    dialog_.post([hold = HubHold(hub), hub = &hub](MainDialog& dialog) { dialog.hubs_page().show_ignored_nicks(*hub); });
}

void Win32WindowOperations::update_title() {
    dialog_.post([](MainDialog& dialog) { dialog.refresh_title(); });
}

}  // namespace hw::ui_win32
