// The control channel as a UNIX domain socket: its mode, its peer's user, and
// only its own socket removed at the end.

#include "control/control_server.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "control/console_feed.h"
#include "control/control_client.h"
#include "control/request_handler.h"
#include "control/serial_runner.h"
#include "support/live_bridge.h"
#include "support/temp_folder.h"

namespace hw {
namespace {

TEST(PeerCheck, OnlyTheOwnUserAndRoot) {
    EXPECT_TRUE(platform::local_socket::peer_allowed(1000, 1000));
    EXPECT_TRUE(platform::local_socket::peer_allowed(0, 1000));
    EXPECT_TRUE(platform::local_socket::peer_allowed(0, 0));
    EXPECT_FALSE(platform::local_socket::peer_allowed(1001, 1000));
    EXPECT_FALSE(platform::local_socket::peer_allowed(1000, 0));
}

// A server over a live bridge's state and workers.
struct Served {
    test::LiveBridge live;
    test::RecordingWindow console{live.state.logged_in_count};
    ConsoleFeed feed{console};
    RequestHandler handler{live.state, live.folder.file("Hubweaver.dat"), &live.workers, nullptr};
    SerialRunner runner;
    ControlServer server;
    std::string path = live.folder.file(kControlSocketName);

    explicit Served(std::chrono::milliseconds idle_limit = kControlIdleLimit)
        : server(handler, runner, feed, idle_limit) {
        EXPECT_EQ(server.start(path), "");
    }
};

TEST(ControlServer, TheSocketIsTheOwnersAlone) {
    Served s;
    struct stat info {};
    ASSERT_EQ(::stat(s.path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(ControlServer, APeerOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user; PeerCheck covers the rule";
    // The other user's process is forked before the server starts its threads: a
    // child forked from threads may find the allocator's lock held by one of them
    // and wait for ever. It learns the socket's path through the pipe.
    int path_pipe[2];
    ASSERT_EQ(::pipe(path_pipe), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(path_pipe[1]);
        std::string path;
        char byte = 0;
        while (::read(path_pipe[0], &byte, 1) == 1) path += byte;
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        std::string problem;
        const int fd = connect_to_bridge(path, problem);
        if (fd < 0) ::_exit(4);
        Request status;
        status.kind = RequestKind::Status;
        const Reply reply = exchange_request(fd, status);
        ::_exit(reply.status == 1 && reply.err.find("only from its own user") != std::string::npos ? 0 : 5);
    }
    ::close(path_pipe[0]);
    Served s;
    // Let the other user reach the check itself: through the folder, onto the socket.
    ASSERT_EQ(::chmod(s.live.folder.path().c_str(), 0711), 0);
    ASSERT_EQ(::chmod(s.path.c_str(), 0666), 0);
    ASSERT_EQ(::write(path_pipe[1], s.path.data(), s.path.size()), static_cast<ssize_t>(s.path.size()));
    ::close(path_pipe[1]);
    int result = 0;
    ::waitpid(child, &result, 0);
    EXPECT_TRUE(WIFEXITED(result));
    EXPECT_EQ(WEXITSTATUS(result), 0);
}

// Another user who could replace the socket must get nothing: the command
// checks who serves it before it sends a byte.
TEST(ControlClient, TrustsOnlyABridgeOfTheFoldersOwnerOrRoot) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user; PeerCheck covers the rule";
    test::TempFolder folder;
    ASSERT_EQ(::chmod(folder.path().c_str(), 0777), 0);
    const std::string path = folder.file(kControlSocketName);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t impostor = ::fork();
    if (impostor == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd, 1) != 0)
            ::_exit(4);
        (void)!::write(ready[1], "r", 1);
        const int peer = ::accept(fd, nullptr, nullptr);
        char byte = 0;
        // Anything sent, a password perhaps, would arrive here.
        ::_exit(peer >= 0 && ::recv(peer, &byte, 1, 0) == 0 ? 0 : 5);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    std::string problem;
    EXPECT_EQ(connect_to_bridge(path, problem), -1);
    EXPECT_NE(problem.find("neither the folder's owner nor root; nothing was sent"), std::string::npos)
        << problem;
    int result = 0;
    ::waitpid(impostor, &result, 0);
    EXPECT_TRUE(WIFEXITED(result));
    EXPECT_EQ(WEXITSTATUS(result), 0);
    ::close(ready[0]);
    ::close(ready[1]);
}

// The bridge removes only the socket it made; whatever took the path since stays.
TEST(ControlServer, RemovesOnlyItsOwnSocket) {
    Served s;
    ASSERT_EQ(::unlink(s.path.c_str()), 0);
    test::write_file_bytes(s.path, "another's");
    s.server.stop();
    EXPECT_EQ(test::read_file_bytes(s.path), "another's");
}

}  // namespace
}  // namespace hw
