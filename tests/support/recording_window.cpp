/*
 * Stands in for the real window by logging each call and keeping a small model of the console,
 * selector and title. Every operation first runs the test's hook and then takes the one mutex,
 * under which the log and the model change together. The readers return copies, so a test can
 * examine them while worker threads go on calling.
 */
#include "support/recording_window.h"

#include <algorithm>

#include "console/console_trim.h"
#include "console/window_title.h"

namespace hw::test {

void RecordingWindow::record(Call call) {
    std::lock_guard guard(lock_);
    calls_.push_back(std::move(call));
}

void RecordingWindow::set_status_text(const Hub& hub, std::string_view text) {
    // The hook runs before the lock is taken, here and in the other operations: the mutex is not
    // recursive, so a hook that calls calls() or console() would otherwise deadlock.
    start_call(Kind::StatusText);
    record({Kind::StatusText, &hub, std::string(text)});
}

void RecordingWindow::append_console_text(std::string_view text) {
    start_call(Kind::ConsoleText);
    std::lock_guard guard(lock_);
    calls_.push_back({Kind::ConsoleText, nullptr, std::string(text)});
    // The trim is worked out from the old size and the size of the new text, so it must come
    // before the append.
    console_.erase(0, console_trim_length(console_.size(), text.size()));
    console_ += text;
}

void RecordingWindow::add_to_hub_selector(Hub& hub, std::string_view address) {
    start_call(Kind::AddToHubSelector);
    std::lock_guard guard(lock_);
    calls_.push_back({Kind::AddToHubSelector, &hub, std::string(address)});
    hub_selector_.push_back(&hub);
}

void RecordingWindow::remove_from_hub_selector(const Hub& hub) {
    start_call(Kind::RemoveFromHubSelector);
    std::lock_guard guard(lock_);
    calls_.push_back({Kind::RemoveFromHubSelector, &hub, {}});
    const auto item = std::find(hub_selector_.begin(), hub_selector_.end(), &hub);
    // A hub that is not in the selector leaves it unchanged, yet the call is still recorded.
    if (item != hub_selector_.end()) hub_selector_.erase(item);
}

void RecordingWindow::uncheck_hub_item(Hub& hub) {
    start_call(Kind::UncheckHubItem);
    record({Kind::UncheckHubItem, &hub, {}});
}

void RecordingWindow::ignored_nicks_changed(const Hub& hub) {
    start_call(Kind::IgnoredNicksChanged);
    record({Kind::IgnoredNicksChanged, &hub, {}});
}

void RecordingWindow::update_title() {
    start_call(Kind::UpdateTitle);
    std::lock_guard guard(lock_);
    // The count is read once, after the hook, so a change made by the hook shows, and the title
    // and the recorded count agree.
    const std::uint32_t logged_in_count = logged_in_count_.load();
    title_ = title_with_count(logged_in_count, title_);
    calls_.push_back({Kind::UpdateTitle, nullptr, title_, logged_in_count});
}

std::vector<RecordingWindow::Call> RecordingWindow::calls() const {
    std::lock_guard guard(lock_);
    return calls_;
}

std::vector<std::string> RecordingWindow::texts(Kind kind) const {
    std::lock_guard guard(lock_);
    std::vector<std::string> found;
    for (const Call& call : calls_) {
        if (call.kind == kind) found.push_back(call.text);
    }
    return found;
}

std::string RecordingWindow::console() const {
    std::lock_guard guard(lock_);
    return console_;
}

std::vector<const Hub*> RecordingWindow::hub_selector() const {
    std::lock_guard guard(lock_);
    return hub_selector_;
}

std::string RecordingWindow::title() const {
    std::lock_guard guard(lock_);
    return title_;
}

// The title stays, since update_title builds the next title from the current one.
void RecordingWindow::clear() {
    std::lock_guard guard(lock_);
    calls_.clear();
    console_.clear();
    hub_selector_.clear();
}

}  // namespace hw::test
