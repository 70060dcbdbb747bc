#pragma once
// The real executable for tests: started in the background as a server starts
// it, or run to the end as a command with its output kept.

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/child_process.h"  // wait_status

namespace hw::test {

// Starts the executable with its standard output and error into `output`.
pid_t spawn(const std::vector<std::string>& arguments, const std::string& output);
// True once one of the process's threads waits for SIGINT or SIGTERM.
bool waiting_for_stop_signal(pid_t pid);
// Sends SIGTERM once the process waits for it (it blocks the signal at start).
void stop(pid_t pid);

struct CommandResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the executable to its end with `input` on standard input.
CommandResult run(const std::vector<std::string>& arguments, const std::string& input = {});

}  // namespace hw::test
