#pragma once
// The console text for `tail`: a layer over the window operations that passes
// every call on and also keeps the console text while a control connection
// follows it. A worker never waits for a follower: the text goes into a
// bounded queue (the oldest text goes first when it is full, and the loss is
// counted), and the control thread is woken to take it.

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>

#include "console/window_operations.h"
#include "platform/wake_signal.h"

namespace hw {

class ConsoleFeed final : public WindowOperations {
public:
    // The most console text kept for the followers between two takes.
    static constexpr std::size_t kQueueBytes = 1 << 20;

    explicit ConsoleFeed(WindowOperations& inner) : inner_(inner) {}

    void set_status_text(const Hub& hub, std::string_view text) override {
        inner_.set_status_text(hub, text);
    }
    void append_console_text(std::string_view text) override;
    void add_to_hub_selector(Hub& hub, std::string_view address) override {
        inner_.add_to_hub_selector(hub, address);
    }
    void remove_from_hub_selector(const Hub& hub) override { inner_.remove_from_hub_selector(hub); }
    void uncheck_hub_item(Hub& hub) override { inner_.uncheck_hub_item(hub); }
    void ignored_nicks_changed(const Hub& hub) override { inner_.ignored_nicks_changed(hub); }
    void update_title() override { inner_.update_title(); }

    // Whether anyone follows; the text is kept only while someone does.
    void set_followed(bool followed);
    // The text that arrived since the last take: each console line as one
    // terminal line (terminal_line); `lost` is set to the bytes dropped meanwhile.
    std::string take(std::size_t& lost);
    // Notified when text arrives for the followers.
    platform::WakeSignal& arrived() { return arrived_; }

private:
    WindowOperations& inner_;
    std::atomic<bool> followed_{false};
    std::mutex lock_;  // a leaf: guards queue_ and lost_ only
    std::string queue_;
    std::size_t lost_ = 0;
    platform::WakeSignal arrived_;
};

}  // namespace hw
