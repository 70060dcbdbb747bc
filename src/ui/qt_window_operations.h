#pragma once
// The hub workers' calls into the window: each is queued to the window's
// thread and returns at once, so a worker never waits for the window. Texts
// are copied into the queued call; hubs are found by their record when the
// call runs, so a call about a hub deleted meanwhile touches nothing else.

#include "console/window_operations.h"

namespace hw::ui {

class MainWindow;

class QtWindowOperations final : public WindowOperations {
public:
    // The window must outlive every worker that may call.
    explicit QtWindowOperations(MainWindow& window) : window_(window) {}

    void set_status_text(const Hub& hub, std::string_view text) override;
    void append_console_text(std::string_view text) override;
    void add_to_hub_selector(Hub& hub, std::string_view address) override;
    void remove_from_hub_selector(const Hub& hub) override;
    void uncheck_hub_item(Hub& hub) override;
    void ignored_nicks_changed(const Hub& hub) override;
    void update_title() override;

private:
    template <class Call>
    void queue(Call&& call);

    MainWindow& window_;
};

}  // namespace hw::ui
