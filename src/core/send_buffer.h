#pragma once
// The operations on a hub's SendBuffer and the lock rules that bind every caller:
//  1. a SendLock is held only for the work on that hub's buffer (one append and
//     the send that may follow it, the reset at connect time, or one send);
//  2. while holding a SendLock a thread never waits for another SendLock;
//  3. while holding a SendLock a thread makes no window call.
// Appenders wake the hub's worker after releasing the lock, so queued bytes
// leave at once when the flood limit allows, unless they sent them themselves.

#include <cstdint>
#include <string_view>

#include "core/records.h"

namespace hw {

inline constexpr std::uint32_t kSendQueueLimit = 16383;

// The chat commands at the end of a queue, after the last command that is not
// a chat command: the width of their text (after each one's first "> ") in
// bytes and in pixels, and its LFs.
struct ChatRun {
    std::uint32_t bytes = 0;
    std::uint32_t pixels = 0;
    std::uint32_t line_breaks = 0;
    friend bool operator==(const ChatRun&, const ChatRun&) = default;
};

// The queue's chat run. The count is kept with the queue and only the bytes
// appended since the last call are read, so the cost does not grow with what
// waits. Pixels are counted with the width table of the moment each byte is
// first counted.
ChatRun trailing_chat_run(SendBuffer& queue, const GlobalSettings& settings);

// Before the closing '|' of the queue is taken back to merge more text into
// its last command (as the relay does when the run has text): the count
// resumes inside that command. Call it right after trailing_chat_run().
void reopen_last_command(SendBuffer& queue);

// Empties the queue.
void clear_queue(SendBuffer& queue);

// Removes the first `count` bytes, which were sent.
void drop_sent(SendBuffer& queue, std::uint32_t count);

// Sends a hub's queue on whichever thread holds its SendLock: the hub's data
// pump, named by SendBuffer::sender while the connection allows that.
class QueueSender {
public:
    // Sends what the socket takes of the queue now, without waiting, unless the
    // flood limit holds its first command back; what is not sent stays queued.
    // Returns true when nothing is left for the hub's worker to send. The caller
    // holds the SendLock.
    virtual bool send_queue_now(SendBuffer& queue) = 0;

protected:
    ~QueueSender() = default;
};

// Takes a hub's SendLock for the lifetime of the guard. When the holder asked
// for it with wake_worker_on_release(), the hub's worker is woken after the
// lock is released.
class SendLockGuard {
public:
    explicit SendLockGuard(Hub& hub) : hub_(hub), guard_(hub.send.lock) {}
    ~SendLockGuard() {
        guard_.unlock();
        if (wake_) hub_.wake.notify();
    }
    SendLockGuard(const SendLockGuard&) = delete;
    SendLockGuard& operator=(const SendLockGuard&) = delete;

    SendBuffer& buffer() { return hub_.send; }
    void wake_worker_on_release() { wake_ = true; }

private:
    Hub& hub_;
    std::unique_lock<std::mutex> guard_;
    bool wake_ = false;
};

// Appends at the end of a SendBuffer whose SendLock the caller holds. put()
// writes only while fewer than `bound` bytes are queued; put_past_bound() writes
// regardless, for the few bytes (a closing "|") that callers count into their
// own bound, but never past the buffer. Nothing is visible in the buffer's
// length until commit().
class SendAppender {
public:
    SendAppender(SendLockGuard& guard, std::uint32_t bound)
        : buffer_(guard.buffer()), bytes_(guard.buffer().bytes.data()), bound_(bound),
          end_(guard.buffer().length) {}

    bool has_room() const { return end_ < bound_; }
    // How many bytes put() still writes.
    std::uint32_t room() const { return has_room() ? bound_ - end_ : 0; }
    std::uint32_t end() const { return end_; }

    // True when the byte was written.
    bool put(char byte) {
        if (!has_room()) return false;
        bytes_[end_++] = byte;
        return true;
    }
    void put_past_bound(char byte) {
        if (end_ < kBufferCapacity) bytes_[end_++] = byte;
    }
    void take_back() { --end_; }
    void commit() { buffer_.length = end_; }

private:
    SendBuffer& buffer_;
    char* bytes_;
    std::uint32_t bound_;
    std::uint32_t end_;
};

}  // namespace hw
