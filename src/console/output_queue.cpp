#include "console/output_queue.h"

#include <chrono>

namespace hw {
namespace {
// How often a writer waiting for its output looks whether it is to stop.
constexpr int kStopCheckMs = 100;

}  // namespace

std::string dropped_lines_note(std::uint64_t dropped) {
    return "hubweaver: " + std::to_string(dropped) + " lines dropped while the output was not read\n";
}

OutputQueue::OutputQueue(int descriptor, std::size_t limit)
    : descriptor_(descriptor),
      limit_(limit),
      kind_(platform::output_stream::kind_of(descriptor)),
      writer_([this] { write_lines(); }) {}

OutputQueue::~OutputQueue() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    writer_.join();
}

void OutputQueue::post(std::string line) {
    {
        std::lock_guard guard(lock_);
        if (closed_) return;
        // Nothing waits before this line: a file takes it now, a socket as much as it can, in order.
        if (lines_.empty() && !writing_ && dropped_ == 0) {
            if (kind_ == Kind::RegularFile) {
                if (!write_to_file(line)) closed_ = true;
                return;
            }
            if (kind_ == Kind::StreamSocket) {
                const long sent = platform::output_stream::send_without_waiting(descriptor_, line);
                if (sent < 0) closed_ = true;
                if (sent < 0 || static_cast<std::size_t>(sent) == line.size()) return;
                line.erase(0, static_cast<std::size_t>(sent));
            }
        }
        if (lines_.size() >= limit_) {
            ++dropped_;
            return;
        }
        // The reader takes lines again: first say how many it missed, in order.
        if (dropped_ != 0) {
            lines_.push_back(dropped_lines_note(dropped_));
            dropped_ = 0;
        }
        lines_.push_back(std::move(line));
    }
    changed_.notify_all();
}

bool OutputQueue::drain(int timeout_ms) {
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, std::chrono::milliseconds(timeout_ms),
                             [this] { return closed_ || (lines_.empty() && !writing_ && dropped_ == 0); });
}

void OutputQueue::write_lines() {
    // A reader that went away must give EPIPE here, never end the process.
    platform::output_stream::keep_broken_pipe_from_this_thread();

    std::unique_lock guard(lock_);
    while (true) {
        changed_.wait(guard, [this] { return stopping_ || !lines_.empty() || dropped_ != 0; });
        if (stopping_) return;
        std::string waiting;
        if (!lines_.empty()) {
            waiting = std::move(lines_.front());
            lines_.pop_front();
            for (; !lines_.empty(); lines_.pop_front()) waiting += lines_.front();
        } else {
            // Every waiting line is out and more were dropped meanwhile: say so now.
            waiting = dropped_lines_note(dropped_);
            dropped_ = 0;
        }
        writing_ = true;
        guard.unlock();
        const bool written = write_all(waiting);
        guard.lock();
        writing_ = false;
        if (!written && !stopping_) {
            closed_ = true;
            lines_.clear();
            dropped_ = 0;
        }
        changed_.notify_all();
        if (closed_) {
            changed_.wait(guard, [this] { return stopping_; });
            return;
        }
    }
}

bool OutputQueue::write_all(std::string_view bytes) {
    while (!bytes.empty()) {
        const int ready = platform::output_stream::wait_writable(descriptor_, kStopCheckMs);
        if (ready < 0) return false;
        if (ready == 0) {
            std::lock_guard guard(lock_);
            if (stopping_) return false;
            continue;
        }
        const long n = platform::output_stream::write_some(descriptor_, kind_, bytes);
        if (n < 0) return false;  // nobody reads this output any more
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool OutputQueue::write_to_file(std::string_view bytes) {
    while (!bytes.empty()) {
        const long n = platform::output_stream::write_some(descriptor_, kind_, bytes);
        if (n < 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace hw
