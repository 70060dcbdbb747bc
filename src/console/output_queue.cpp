#include "console/output_queue.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <chrono>


namespace hw {
namespace {
// How often a writer waiting for its output looks whether it is to stop.
constexpr int kStopCheckMs = 100;
// Bytes written at once: a pipe that polls writable takes this many without blocking.
constexpr std::size_t kWriteChunk = PIPE_BUF;

}  // namespace

OutputQueue::Kind OutputQueue::kind_of(int descriptor) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) return Kind::Other;
    if (S_ISREG(status.st_mode)) return Kind::RegularFile;
    int type = 0;
    socklen_t length = sizeof type;
    if (S_ISSOCK(status.st_mode) && ::getsockopt(descriptor, SOL_SOCKET, SO_TYPE, &type, &length) == 0 &&
        type == SOCK_STREAM) {
        return Kind::StreamSocket;
    }
    return Kind::Other;
}

std::string dropped_lines_note(std::uint64_t dropped) {
    return "hubweaver: " + std::to_string(dropped) + " lines dropped while the output was not read\n";
}

OutputQueue::OutputQueue(int descriptor, std::size_t limit)
    : descriptor_(descriptor),
      limit_(limit),
      kind_(kind_of(descriptor)),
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
                const std::optional<std::size_t> sent = send_without_waiting(line);
                if (!sent) closed_ = true;
                if (!sent || *sent == line.size()) return;
                line.erase(0, *sent);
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
    sigset_t broken_pipe;
    sigemptyset(&broken_pipe);
    sigaddset(&broken_pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &broken_pipe, nullptr);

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
        pollfd ready{descriptor_, POLLOUT, 0};
        const int polled = ::poll(&ready, 1, kStopCheckMs);
        if (polled < 0 && errno != EINTR) return false;
        if (polled <= 0) {
            std::lock_guard guard(lock_);
            if (stopping_) return false;
            continue;
        }
        if ((ready.revents & (POLLERR | POLLNVAL)) != 0) return false;
        const ssize_t n = ::write(descriptor_, bytes.data(), std::min(bytes.size(), kWriteChunk));
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return false;  // EPIPE and the like: nobody reads this output any more
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::optional<std::size_t> OutputQueue::send_without_waiting(std::string_view bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n =
            ::send(descriptor_, bytes.data() + sent, bytes.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n <= 0) return std::nullopt;  // EPIPE and the like: nobody reads this output any more
        sent += static_cast<std::size_t>(n);
    }
    return sent;
}

bool OutputQueue::write_to_file(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(descriptor_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace hw
