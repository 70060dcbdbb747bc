#pragma once
// Window operations for tests: every call is kept in order, and the console text,
// the hub selector and the title are kept as a window would show them.

#include <cstdint>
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
        UpdateTitle
    };

    struct Call {
        Kind kind;
        const Hub* hub = nullptr;  // null for console text and title
        std::string text;          // status text, console text or address
        std::uint32_t count = 0;   // the logged-in count of a title update
    };

    explicit RecordingWindow(std::string caption = "Hubweaver") : title_(std::move(caption)) {}

    void set_status_text(const Hub& hub, std::string_view text) override;
    void append_console_text(std::string_view text) override;
    void add_to_hub_selector(Hub& hub, std::string_view address) override;
    void remove_from_hub_selector(const Hub& hub) override;
    void uncheck_hub_item(Hub& hub) override;
    void update_title(std::uint32_t logged_in_count) override;

    std::vector<Call> calls() const;
    // The texts of the calls of one kind, in order (console texts, status texts, ...).
    std::vector<std::string> texts(Kind kind) const;
    // The console as a window would hold it: every append, trimmed as the window trims.
    std::string console() const;
    // The hubs in the hub selector, in the order they were added.
    std::vector<const Hub*> hub_selector() const;
    std::string title() const;
    void clear();

private:
    void record(Call call);

    mutable std::mutex lock_;
    std::vector<Call> calls_;
    std::string console_;
    std::vector<const Hub*> hub_selector_;
    std::string title_;
};

}  // namespace hw::test
