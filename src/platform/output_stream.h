#pragma once
// Writing the program's standard output and standard error (named by 1 and 2),
// or another descriptor of the C runtime: what kind of output each is, and the
// writes the output queue makes on it.

#include <string_view>

namespace hw::platform::output_stream {

enum class Kind {
    RegularFile,   // takes every write at once
    StreamSocket,  // may take part of a write without waiting (the journal's socket)
    Console,       // a console window: text in UTF-8 is shown as such
    Other,         // a pipe or a terminal: written by the writer thread
};
Kind kind_of(int descriptor);

// The calling thread's writes to an output whose reader went away fail rather
// than end the process.
void keep_broken_pipe_from_this_thread();

// Waits up to timeout_ms until the output takes bytes: 1 when it does, 0 when
// the time ran out, -1 when it failed.
int wait_writable(int descriptor, int timeout_ms);
// Writes part of `bytes` (no more than a pipe takes at once when it is
// writable): the count, 0 to try again, -1 when nobody reads the output any more.
long write_some(int descriptor, Kind kind, std::string_view bytes);
// Sends what a stream socket takes without waiting: the count, -1 on an error.
long send_without_waiting(int descriptor, std::string_view bytes);

}  // namespace hw::platform::output_stream
