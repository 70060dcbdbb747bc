#pragma once
// The hub workers' calls into the Windows window: each is posted to the window's
// thread (PostMessage) and returns at once, so a worker never waits for the
// window. Texts are converted and copied into the posted call; hubs are found by
// their record when the call runs, so a call about a hub deleted meanwhile
// touches nothing else.

#include "console/window_operations.h"

namespace hw::ui_win32 {

class MainDialog;

class Win32WindowOperations final : public WindowOperations {
public:
    // The dialog must outlive every worker that may call.
    explicit Win32WindowOperations(MainDialog& dialog) : dialog_(dialog) {}

    void set_status_text(const Hub& hub, std::string_view text) override;
    void append_console_text(std::string_view text) override;
    void add_to_hub_selector(Hub& hub, std::string_view address) override;
    void remove_from_hub_selector(const Hub& hub) override;
    void uncheck_hub_item(Hub& hub) override;
    void ignored_nicks_changed(const Hub& hub) override;
    void update_title() override;

private:
    MainDialog& dialog_;
};

}  // namespace hw::ui_win32
