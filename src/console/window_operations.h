#pragma once
// Everything the hub workers show goes through this interface: the status text,
// console text, the chat page's hub selector, the hub list's check boxes, the
// hub editor's ignored nicks and the window title. Implementations never block
// the calling worker, and callers never call while they hold a SendLock. Items are named by their Hub, never by
// an index that can go stale, so calls about a deleted hub touch nothing else.
// Console text is UTF-8 (each hub's text decoded with that hub's encoding);
// every other text is bytes in Windows-1252, which an implementation converts
// at its own edge.

#include <string_view>

namespace hw {

struct Hub;

class WindowOperations {
public:
    virtual ~WindowOperations() = default;

    // A hub's new status text. Callers report every change of every hub; the
    // window shows it only when `hub` is the selected hub at the moment the call
    // is carried out (the selection may change while the call is queued), and
    // the headless output prints it for every hub.
    virtual void set_status_text(const Hub& hub, std::string_view text) = 0;
    // Appends console text in UTF-8 (one or more console lines with their line ends); the
    // implementation keeps the console under its size limit by removing the oldest
    // console_trim_length characters first (console/console_trim.h).
    virtual void append_console_text(std::string_view text) = 0;
    // The chat page's hub selector: a connected hub is added under its address.
    virtual void add_to_hub_selector(Hub& hub, std::string_view address) = 0;
    // Removes the hub's item; when it was the selected one, "<< ALL >>" is selected.
    virtual void remove_from_hub_selector(const Hub& hub) = 0;
    // Unticks the hub's item in the hub list (its change handler then runs).
    virtual void uncheck_hub_item(Hub& hub) = 0;
    // A worker added a nick to the hub's ignored nicks (a learned security bot).
    // The window's hub editor shows the hub's list again when `hub` is the
    // selected hub, so storing the editor afterwards keeps the learned nick.
    virtual void ignored_nicks_changed(const Hub& hub) = 0;
    // Shows the number of hubs the bot is logged in to in the window title
    // (title_with_count, console/window_title.h). The count is read from
    // `logged_in_count` when the title is built, so when two hubs log in or out
    // at once the last title shows the newest count.
    virtual void update_title() = 0;
};

}  // namespace hw
