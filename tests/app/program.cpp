/*
 * Runs the real executable for the tests, either in the background or to its end with both output
 * streams kept. Stopping a background process goes through a check of its threads, so that SIGTERM
 * is sent once the program is ready to take it. A run to the end passes its input and output
 * through files in a temporary folder, which are read after the process has exited.
 */
#include "program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/temp_folder.h"
#include "support/wait_until.h"

extern char** environ;

namespace hw::test {
namespace {

pid_t spawn_with(const std::vector<std::string>& arguments, const std::string& in, const std::string& out,
                 const std::string& err) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(HUBWEAVER_EXECUTABLE));
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With no input file the child keeps the test's own standard input.
    if (!in.empty()) posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The actions are carried out in the order added, so descriptor 1 is already the output file
    // when it is copied to 2.
    if (err.empty())
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    posix_spawn(&pid, HUBWEAVER_EXECUTABLE, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

}  // namespace

// True once one of the process's threads waits for SIGINT or SIGTERM: it blocked
// them first, so they now reach that wait instead of ending it at once.
bool waiting_for_stop_signal(pid_t pid) {
    std::error_code missing;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", missing)) {
        // Linux names here the kernel function a thread sleeps in; the search is for a part of the
        // name, as its prefix can vary.
        std::ifstream wchan(task.path() / "wchan");
        std::string where;
        std::getline(wchan, where);
        if (where.find("sigtimedwait") != std::string::npos) return true;
    }
    return false;
}

pid_t spawn(const std::vector<std::string>& arguments, const std::string& output) {
    return spawn_with_output(HUBWEAVER_EXECUTABLE, arguments, output);
}

void stop(pid_t pid) {
    wait_until([&] { return waiting_for_stop_signal(pid); });
    ::kill(pid, SIGTERM);
}

CommandResult run(const std::vector<std::string>& arguments, const std::string& input) {
    TempFolder files;
    const std::string in = files.file("in"), out = files.file("out"), err = files.file("err");
    write_file_bytes(in, input);
    CommandResult result;
    result.status = wait_status(spawn_with(arguments, in, out, err));
    result.out = read_file_bytes(out);
    result.err = read_file_bytes(err);
    return result;
}

}  // namespace hw::test
