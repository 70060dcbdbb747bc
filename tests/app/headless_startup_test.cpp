// The real executable, started as a server would start it.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/global_state.h"
#include "core/settings_file.h"
#include "program.h"
#include "relay/hub_prefix.h"
#include "support/child_process.h"
#include "support/scripted_hub.h"
#include "support/temp_folder.h"
#include "support/wait_until.h"

namespace hw {
namespace {

using test::spawn;
using test::stop;
using test::wait_status;

// Standard output into the pipe end `console`, standard error to the file `events`.
pid_t spawn_into_pipe(const std::vector<std::string>& arguments, int console, const std::string& events) {
    return test::spawn_with_console(HUBWEAVER_EXECUTABLE, arguments, console, events);
}

// The data folder starts empty, so the file written on exit has to equal the encoding of a state
// that was loaded from a path where no file exists.
TEST(Executable, HeadlessSavesTheDefaultsOnSigterm) {
    test::TempFolder folder;
    const std::string output = folder.file("output.txt");
    const std::string data = folder.file("data");
    std::filesystem::create_directory(data);
    const pid_t pid = spawn({"--headless", "--dir", data}, output);
    // kill() takes a pid of -1 to mean every process the caller may signal, so a failed start has
    // to end the test before stop().
    ASSERT_GT(pid, 0);
    stop(pid);
    EXPECT_EQ(wait_status(pid), 0) << test::read_file_bytes(output);

    GlobalState defaults;
    load_settings(defaults, folder.file("none"));
    const std::vector<std::uint8_t> expected = encode_settings_file(defaults);
    const std::string saved = test::read_file_bytes(data + "/Hubweaver.dat");
    // Both sides of the next comparison depend on the same encoder, so a changed file length would
    // pass there; the literal size pins it.
    EXPECT_EQ(saved.size(), 17691u);
    EXPECT_EQ(saved, std::string(expected.begin(), expected.end()));
}

// The window is left as "E&xit" leaves it on SIGTERM and on `stop` (the same stop request).
TEST(Executable, WindowLeftBySigtermOrStopSavesTheSettings) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Each way of stopping gets its own folder, so the second pass cannot find the first one's
    // socket or settings file.
    for (const bool by_command : {false, true}) {
        test::TempFolder folder;
        const std::string output = folder.file("output.txt");
        const pid_t pid = spawn({"--dir", folder.path().string()}, output);
        ASSERT_GT(pid, 0);
        if (by_command) {
            ASSERT_TRUE(
                test::wait_until([&] { return std::filesystem::exists(folder.file("Hubweaver.sock")); }));
            // The command has to name the same folder as the running window, since that is where
            // the socket just waited for lies.
            const test::CommandResult stopped = test::run({"--dir", folder.path().string(), "stop"});
            EXPECT_EQ(stopped.status, 0) << stopped.err;
        } else {
            stop(pid);
        }
        EXPECT_EQ(wait_status(pid), 0) << by_command << test::read_file_bytes(output);
        EXPECT_EQ(test::read_file_bytes(folder.file("Hubweaver.dat")).size(), 17691u) << by_command;
    }
}

// Two hubs, both checked: A is read from, B is written to.
void write_two_hub_settings(const std::string& path, const std::string& address_a,
                            const std::string& address_b) {
    GlobalState state;
    // Loading from a name that does not exist gives the defaults; the loop then changes only what
    // the tests need.
    load_settings(state, path + ".none");
    // The order here fixes the indexes: A is linked first and becomes hubs.at(0), B becomes
    // hubs.at(1), and the tests rely on that.
    for (const auto& [address, flags] : {std::pair{address_a, hub_flag::kGet | hub_flag::kChecked},
                                         std::pair{address_b, hub_flag::kSend | hub_flag::kChecked}}) {
        Hub& hub = *state.hubs.create();
        hub.settings.address.assign(address);
        hub.settings.alias.assign(address == address_a ? "HubA" : "HubB");
        hub.settings.nick.assign("bot");
        hub.settings.flags = flags;
        state.hubs.link_at_tail(hub);
    }
    // An ASSERT needs a function returning void and leaves only this helper; the calling test goes
    // on after a failure.
    ASSERT_TRUE(save_settings(state, path));
}

TEST(Executable, HeadlessRelaysALineAndSavesOnSigterm) {
    // The scripted hubs come first because their addresses go into the settings file the
    // executable reads at start.
    test::ScriptedHub hub_a(test::login_script("A"));
    test::ScriptedHub hub_b(test::login_script("B"));
    test::TempFolder folder;
    const std::string output = folder.file("output.txt");
    write_two_hub_settings(folder.file("Hubweaver.dat"), hub_a.address(), hub_b.address());
    const pid_t pid = spawn({"--headless", "--dir", folder.path().string()}, output);
    ASSERT_GT(pid, 0);
    // Logged in once the client information arrives.
    EXPECT_TRUE(hub_a.wait_for_received(0, "$MyINFO $ALL bot "));
    EXPECT_TRUE(hub_b.wait_for_received(0, "$MyINFO $ALL bot "));
    hub_a.broadcast("<alice> hello from A|");
    GlobalState expected;
    load_settings(expected, folder.file("Hubweaver.dat"));
    // The prefix is computed from the same file the bridge loaded. Hub A is the source, so with a
    // prefix P its line must reach hub B as "<bot> P: <alice> hello from A|".
    compute_hub_prefix(expected.settings, *expected.hubs.at(0));
    EXPECT_TRUE(
        hub_b.wait_for_received(0, "<bot> " + expected.hubs.at(0)->prefix.str() + ": <alice> hello from A|"))
        << hub_b.received(0);
    stop(pid);
    EXPECT_EQ(wait_status(pid), 0) << test::read_file_bytes(output);

    GlobalState saved;
    load_settings(saved, folder.file("Hubweaver.dat"));
    ASSERT_EQ(saved.hubs.count(), 2u);
    EXPECT_EQ(saved.hubs.at(0)->settings.address.str(), hub_a.address());
    EXPECT_EQ(saved.hubs.at(1)->settings.address.str(), hub_b.address());
}

// A pipe for the executable's standard output; the test holds the read end.
struct OutputPipe {
    OutputPipe() {
        int ends[2];
        // O_CLOEXEC keeps the started process from inheriting the read end. With a copy of its own
        // there, closing the test's end would not leave the pipe without a reader.
        EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        read_end = ends[0];
        write_end = ends[1];
    }
    ~OutputPipe() {
        close(read_end);
        close(write_end);
    }
    OutputPipe(const OutputPipe&) = delete;
    OutputPipe& operator=(const OutputPipe&) = delete;
    // Setting the descriptor to -1 makes a second call do nothing, so a test may close an end
    // early and leave the destructor to run as usual.
    static void close(int& end) {
        if (end >= 0) ::close(end);
        end = -1;
    }
    int read_end = -1;
    int write_end = -1;
};

// Two hubs and the headless bridge logged in to both, its console lines going
// into a pipe whose read end the test holds.
struct PipedBridge {
    PipedBridge() {
        write_two_hub_settings(folder.file("Hubweaver.dat"), hub_a.address(), hub_b.address());
        pid = spawn_into_pipe({"--headless", "--dir", folder.path().string()}, pipe.write_end,
                              folder.file("events.txt"));
        // From here on the bridge alone holds the write end.
        OutputPipe::close(pipe.write_end);
        EXPECT_TRUE(hub_a.wait_for_received(0, "$MyINFO $ALL bot "));
        EXPECT_TRUE(hub_b.wait_for_received(0, "$MyINFO $ALL bot "));
    }

    // Sends chat lines into hub A until one of them comes out in hub B.
    bool relays_again() {
        // At most 20 waits of 500 ms, about 10 seconds. The text searched for carries no attempt
        // number, so a late line from an earlier attempt counts too.
        for (int attempt = 0; attempt < 20; ++attempt) {
            hub_a.broadcast("<alice> still here " + std::to_string(attempt) + "|");
            if (hub_b.wait_for_received(0, "still here", std::chrono::milliseconds(500))) return true;
        }
        return false;
    }

    // SIGTERM ends the bridge with status 0, the hub names it learned saved.
    void stop_and_expect_saved() {
        test::wait_until([&] { return test::waiting_for_stop_signal(pid); });
        // The time limit turns a bridge stuck on its console output into a failure instead of a
        // test that never ends.
        EXPECT_EQ(test::stop_within(pid, std::chrono::seconds(10)), 0)
            << test::read_file_bytes(folder.file("events.txt"));
        GlobalState saved;
        load_settings(saved, folder.file("Hubweaver.dat"));
        ASSERT_EQ(saved.hubs.count(), 2u);
        // write_two_hub_settings() sets no hub names, so "A" and "B" can only have come from the
        // logins.
        EXPECT_EQ(saved.hubs.at(0)->settings.hub_name.str(), "A");
        EXPECT_EQ(saved.hubs.at(1)->settings.hub_name.str(), "B");
    }

    test::ScriptedHub hub_a{test::login_script("A")};
    test::ScriptedHub hub_b{test::login_script("B")};
    test::TempFolder folder;
    OutputPipe pipe;
    pid_t pid = -1;
};

// Writing to a pipe without a reader raises SIGPIPE, which by default ends the process, or fails
// with EPIPE; the bridge has to outlive both and still save.
TEST(Executable, HeadlessOutputWhoseReaderWentAwayIsNoError) {
    PipedBridge b;
    ASSERT_GT(b.pid, 0);
    OutputPipe::close(b.pipe.read_end);  // as "| head" does once it has its lines
    EXPECT_TRUE(b.relays_again()) << "console lines into a closed output";
    b.stop_and_expect_saved();
}

// Here the read end stays open, so a blocking write to the full pipe would wait forever instead of
// failing.
TEST(Executable, HeadlessOutputNobodyReadsHoldsNeitherAHubNorTheExit) {
    PipedBridge b;
    ASSERT_GT(b.pid, 0);
    // Far more console lines than the pipe and the output queue hold; nobody reads them.
    std::string burst;
    // The lines are 10 to 13 bytes long and come to 128,890 bytes, while a Linux pipe holds 65,536
    // by default. Each "|" ends one chat message.
    for (int n = 0; n < 10000; ++n) burst += "<alice> " + std::to_string(n) + "|";
    b.hub_a.broadcast(burst);
    EXPECT_TRUE(b.relays_again()) << "hub A is still served";
    b.stop_and_expect_saved();
}

TEST(Executable, HelpAndUnknownOptions) {
    test::TempFolder folder;
    const std::string output = folder.file("output.txt");
    EXPECT_EQ(wait_status(spawn({"--help"}, output)), 0);
    EXPECT_NE(test::read_file_bytes(output).find("--headless"), std::string::npos);

    // Status 2 stands for a wrong command line, status 1 below for a valid one whose folder cannot
    // be used.
    EXPECT_EQ(wait_status(spawn({"--frobnicate"}, output)), 2);
    const std::string said = test::read_file_bytes(output);
    EXPECT_NE(said.find("--frobnicate"), std::string::npos) << said;
    EXPECT_NE(said.find("--help"), std::string::npos) << said;

    EXPECT_EQ(wait_status(spawn({"--headless", "--dir", folder.file("no/such/folder")}, output)), 1);
    EXPECT_NE(test::read_file_bytes(output).find("cannot use the folder"), std::string::npos);
}

}  // namespace
}  // namespace hw
