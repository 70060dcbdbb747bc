#pragma once
// The window operations when the bridge runs without a display: console lines go
// to standard output (already UTF-8) and each hub's status changes to standard
// error (converted from Windows-1252 to UTF-8), one per line, each through its
// output queue, so a reader that stops reading never holds up a worker. There
// is no title (the status lines already say which hub logged in), no hub
// selector and no hub list to show; unchecking a hub clears its checked flag,
// as the hub list's change handler does in the window.

#include <string_view>

#include "console/output_queue.h"
#include "console/window_operations.h"

namespace hw {

class HeadlessWindow final : public WindowOperations {
public:
    // `console` takes the console lines, `events` the status changes.
    HeadlessWindow(OutputQueue& console, OutputQueue& events) : console_(console), events_(events) {}

    void set_status_text(const Hub& hub, std::string_view text) override;
    void append_console_text(std::string_view text) override;
    void add_to_hub_selector(Hub& hub, std::string_view address) override;
    void remove_from_hub_selector(const Hub& hub) override;
    void uncheck_hub_item(Hub& hub) override;
    void ignored_nicks_changed(const Hub& hub) override;
    void update_title() override;

private:
    // A Windows-1252 text as one line of UTF-8.
    static void print_line(OutputQueue& output, std::string_view text);

    OutputQueue& console_;
    OutputQueue& events_;
};

}  // namespace hw
