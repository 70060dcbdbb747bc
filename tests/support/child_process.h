#pragma once
// Starting another program, as a server would: its standard output and error
// both go to one file, or its standard output into a pipe the test reads.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace hw::test {

// Starts `executable` with `arguments`; returns its process id, or -1 when it
// cannot be started.
pid_t spawn_with_output(const std::string& executable, const std::vector<std::string>& arguments,
                        const std::string& output);
// The same with standard output into the descriptor `console` (a pipe's write
// end) and standard error into the file `events`.
pid_t spawn_with_console(const std::string& executable, const std::vector<std::string>& arguments,
                         int console, const std::string& events);

// Waits for the process to end: its exit status, or 128 plus the signal that ended it.
int wait_status(pid_t pid);

// Sends SIGTERM and waits up to `timeout` for the process to end, then kills it:
// its exit status, or 128 plus the signal that ended it.
int stop_within(pid_t pid, std::chrono::milliseconds timeout);

}  // namespace hw::test
