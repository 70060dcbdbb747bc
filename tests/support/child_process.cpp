/*
 * Starts programs through one shared helper, whose callers differ in the descriptors they prepare,
 * and collects how they ended. Both ways of waiting reap the process and translate its status
 * alike, so use one of them, once, for each process id.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <thread>

extern char** environ;

namespace hw::test {

namespace {

// Starts `executable` with the descriptors `prepare` sets up.
template <class Prepare>
pid_t spawn_prepared(const std::string& executable, const std::vector<std::string>& arguments,
                     Prepare&& prepare) {
    // The entries point into the caller's strings, which live until the spawn returns. The
    // program's own path comes first and a null pointer must end the list.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(executable.c_str()));
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    prepare(actions);
    pid_t pid = -1;
    // posix_spawn returns its error and may leave the id unspecified, hence the reset to -1.
    if (posix_spawn(&pid, executable.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

}  // namespace

pid_t spawn_with_output(const std::string& executable, const std::vector<std::string>& arguments,
                        const std::string& output) {
    return spawn_prepared(executable, arguments, [&](posix_spawn_file_actions_t& actions) {
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The actions run in order. Copying descriptor 1 after the open makes both streams share
        // one file position; two separate opens would overwrite each other.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    });
}

pid_t spawn_with_console(const std::string& executable, const std::vector<std::string>& arguments,
                         int console, const std::string& events) {
    return spawn_prepared(executable, arguments, [&](posix_spawn_file_actions_t& actions) {
        posix_spawn_file_actions_adddup2(&actions, console, 1);
        posix_spawn_file_actions_addopen(&actions, 2, events.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    });
}

namespace {

int exit_status(int status) {
    // A process ended by SIGTERM, signal 15, gives 143; one ended by SIGKILL, signal 9, gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

int wait_status(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return exit_status(status);
}

int stop_within(pid_t pid, std::chrono::milliseconds timeout) {
    ::kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    // With WNOHANG, 0 means still running. A timeout of zero still allows one check before the
    // kill.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return exit_status(status);
}

}  // namespace hw::test
