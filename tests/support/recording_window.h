#pragma once
// Window operations for tests: every call is kept in order, and the console text,
// the hub selector and the title are kept as a window would show them. A test may
// run something at the start of each call, as another thread could while the
// call waits to be carried out.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "console/window_operations.h"

namespace hw::test {

class RecordingWindow final : public WindowOperations {
public:
    enum class Kind {
        StatusText,
        ConsoleText,
        AddToHubSelector,
        RemoveFromHubSelector,
        UncheckHubItem,
        IgnoredNicksChanged,
        UpdateTitle
    };

    struct Call {
        Kind kind;
        const Hub* hub = nullptr;  // null for console text and title
        std::string text;          // status text, console text or address
        std::uint32_t count = 0;   // the logged-in count of a title update
    };

    // Titles show `logged_in_count`, read when the title is built.
    explicit RecordingWindow(const std::atomic<std::uint32_t>& logged_in_count, std::string caption = "Hubweaver")
        : logged_in_count_(logged_in_count), title_(std::move(caption)) {}

    void set_status_text(const Hub& hub, std::string_view text) override;
    void append_console_text(std::string_view text) override;
    void add_to_hub_selector(Hub& hub, std::string_view address) override;
    void remove_from_hub_selector(const Hub& hub) override;
    void uncheck_hub_item(Hub& hub) override;
    void ignored_nicks_changed(const Hub& hub) override;
    void update_title() override;

    std::vector<Call> calls() const;
    // The texts of the calls of one kind, in order (console texts, status texts, ...).
    std::vector<std::string> texts(Kind kind) const;
    // The console as a window would hold it: every append, trimmed as the window trims.
    std::string console() const;
    // The hubs in the hub selector, in the order they were added.
    std::vector<const Hub*> hub_selector() const;
    std::string title() const;
    void clear();

    // Runs at the start of every call, before anything is recorded or read.
    std::function<void(Kind)> during_call;

private:
    void record(Call call);
    void start_call(Kind kind) {
        if (during_call) during_call(kind);
    }

    const std::atomic<std::uint32_t>& logged_in_count_;
    mutable std::mutex lock_;
    std::vector<Call> calls_;
    std::string console_;
    std::vector<const Hub*> hub_selector_;
    std::string title_;
};

}  // namespace hw::test
