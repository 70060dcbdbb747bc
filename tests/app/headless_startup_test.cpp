// The real executable, started as a server would start it.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/global_state.h"
#include "core/settings_file.h"
#include "support/temp_folder.h"

extern char** environ;

namespace hw {
namespace {

pid_t spawn(const std::vector<std::string>& arguments, const std::string& output) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(HUBWEAVER_EXECUTABLE));
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    posix_spawn(&pid, HUBWEAVER_EXECUTABLE, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int wait_status(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(Executable, HeadlessSavesTheDefaultsOnSigterm) {
    test::TempFolder folder;
    const std::string output = folder.file("output.txt");
    const std::string data = folder.file("data");
    std::filesystem::create_directory(data);
    const pid_t pid = spawn({"--headless", "--dir", data}, output);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(pid, SIGTERM);
    EXPECT_EQ(wait_status(pid), 0) << test::read_file_bytes(output);

    GlobalState defaults;
    load_settings(defaults, folder.file("none"));
    const std::vector<std::uint8_t> expected = encode_settings_file(defaults);
    const std::string saved = test::read_file_bytes(data + "/Hubweaver.dat");
    EXPECT_EQ(saved.size(), 17691u);
    EXPECT_EQ(saved, std::string(expected.begin(), expected.end()));
}

TEST(Executable, HelpAndUnknownOptions) {
    test::TempFolder folder;
    const std::string output = folder.file("output.txt");
    EXPECT_EQ(wait_status(spawn({"--help"}, output)), 0);
    EXPECT_NE(test::read_file_bytes(output).find("--headless"), std::string::npos);

    EXPECT_EQ(wait_status(spawn({"--frobnicate"}, output)), 2);
    const std::string said = test::read_file_bytes(output);
    EXPECT_NE(said.find("unknown option '--frobnicate'"), std::string::npos) << said;
    EXPECT_NE(said.find("Usage:"), std::string::npos) << said;

    EXPECT_EQ(wait_status(spawn({"--headless", "--dir", folder.file("no/such/folder")}, output)), 1);
    EXPECT_NE(test::read_file_bytes(output).find("cannot use the folder"), std::string::npos);
}

}  // namespace
}  // namespace hw
