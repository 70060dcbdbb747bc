#pragma once
// Lines for one output descriptor (standard output or standard error), written
// by a writer thread of their own, so a caller never waits for whoever reads the
// output. At most `limit` lines wait; while the reader does not keep up, lines
// beyond that are dropped and counted, and the count is written as one line of
// its own once the output takes lines again. An output whose reader went away
// (EPIPE, with SIGPIPE ignored) is closed: everything after is dropped silently.
// A line posted while nothing else waits is written by the caller at once,
// without waking the writer, where that can never make the caller wait: to a
// regular file, and to a stream socket (the system journal takes a service's
// output through one) as far as the socket takes it without waiting; the rest
// of the line is left to the writer. The writer takes every waiting line at once.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "platform/output_stream.h"

namespace hw {

inline constexpr std::size_t kOutputQueueLimit = 4096;

// The line written once lines were dropped, ended by '\n'.
std::string dropped_lines_note(std::uint64_t dropped);

class OutputQueue {
public:
    explicit OutputQueue(int descriptor, std::size_t limit = kOutputQueueLimit);
    // Stops the writer; lines still queued are not written.
    ~OutputQueue();
    OutputQueue(const OutputQueue&) = delete;
    OutputQueue& operator=(const OutputQueue&) = delete;

    // Queues one line (with its line end) unless `limit` lines already wait.
    void post(std::string line);
    // Waits until every queued line and the count of dropped ones is written (or
    // the output closed), at most `timeout_ms`; true when nothing is left to write.
    bool drain(int timeout_ms);

private:
    void write_lines();
    // Writes all of `bytes`; false when the output is closed or the queue stops.
    bool write_all(std::string_view bytes);
    // Writes all of `bytes` to a regular file; false on an error.
    bool write_to_file(std::string_view bytes);

    using Kind = platform::output_stream::Kind;

    const int descriptor_;
    const std::size_t limit_;
    const Kind kind_;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::string> lines_;
    std::uint64_t dropped_ = 0;
    bool writing_ = false;  // the writer holds lines taken from lines_
    bool closed_ = false;
    bool stopping_ = false;
    std::thread writer_;
};

}  // namespace hw
