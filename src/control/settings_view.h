#pragma once
// The window's side of settings changed from outside it (by a control
// command): it shows the hub list, the hub editor and the options page again.
// Called on the thread that edits settings; a bridge without a window shows
// nothing.

namespace hw {

class SettingsView {
public:
    virtual ~SettingsView() = default;
    // The hub list, a hub's settings or its word lists changed.
    virtual void hubs_changed() = 0;
    // The global settings changed (options, the word lists for all hubs, the width table).
    virtual void options_changed() = 0;
};

}  // namespace hw
