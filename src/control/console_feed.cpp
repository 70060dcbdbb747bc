#include "control/console_feed.h"

#include "console/terminal_text.h"

namespace hw {

void ConsoleFeed::append_console_text(std::string_view console_text) {
    inner_.append_console_text(console_text);
    if (!followed_.load(std::memory_order_acquire)) return;
    // Framed here, where one call is one console line: a follower reading a
    // stream could not tell a line break a hub user wrote from a line's end.
    const std::string line = terminal_line(console_text);
    std::string_view text = line;
    {
        std::lock_guard guard(lock_);
        if (text.size() > kQueueBytes) {
            lost_ += text.size() - kQueueBytes;
            text.remove_prefix(text.size() - kQueueBytes);
        }
        if (queue_.size() + text.size() > kQueueBytes) {
            const std::size_t dropped = queue_.size() + text.size() - kQueueBytes;
            queue_.erase(0, dropped);
            lost_ += dropped;
        }
        queue_.append(text);
    }
    arrived_.notify();
}

void ConsoleFeed::set_followed(bool followed) {
    followed_.store(followed, std::memory_order_release);
    if (followed) return;
    std::lock_guard guard(lock_);
    queue_.clear();
    lost_ = 0;
}

std::string ConsoleFeed::take(std::size_t& lost) {
    std::lock_guard guard(lock_);
    lost = lost_;
    lost_ = 0;
    std::string text;
    text.swap(queue_);
    return text;
}

}  // namespace hw
