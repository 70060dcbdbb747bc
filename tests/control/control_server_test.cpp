// The control socket: requests and replies, bad requests, the connection
// limit, the peer's user, and console text for a follower.

#include "control/control_server.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "control/console_feed.h"
#include "control/control_client.h"
#include "control/request_handler.h"
#include "control/request_json.h"
#include "control/serial_runner.h"
#include "support/live_bridge.h"
#include "support/wait_until.h"

namespace hw {
namespace {

// The first argument is the peer's user id and the second the server's own. Root may talk to a
// server of another user, but not the reverse: a server run by root (0) refuses user 1000.
TEST(PeerCheck, OnlyTheOwnUserAndRoot) {
    EXPECT_TRUE(peer_allowed(1000, 1000));
    EXPECT_TRUE(peer_allowed(0, 1000));
    EXPECT_TRUE(peer_allowed(0, 0));
    EXPECT_FALSE(peer_allowed(1001, 1000));
    EXPECT_FALSE(peer_allowed(1000, 0));
}

// A server over a live bridge's state and workers.
struct Served {
    // Members are built top to bottom and destroyed bottom to top, so the order matters: the later
    // ones take references to the earlier ones, and the server goes away before the handler,
    // runner and feed it was given.
    test::LiveBridge live;
    test::RecordingWindow console{live.state.logged_in_count};
    ConsoleFeed feed{console};
    RequestHandler handler{live.state, live.folder.file("Hubweaver.dat"), &live.workers, nullptr};
    SerialRunner runner;
    ControlServer server{handler, runner, feed};
    std::string path = live.folder.file(kControlSocketName);

    // start() returns an empty string on success and a problem text otherwise. This has to be an
    // EXPECT, since gtest's ASSERT macros cannot be used in a constructor.
    Served() { EXPECT_EQ(server.start(path), ""); }

    int connect() {
        std::string problem;
        const int fd = connect_to_bridge(path, problem);
        EXPECT_GE(fd, 0) << problem;
        return fd;
    }
    // Sends raw bytes and reads the one reply line.
    Reply exchange(const std::string& bytes) {
        const int fd = connect();
        // MSG_NOSIGNAL turns a connection the server has already closed into a failed send, where
        // a SIGPIPE would end the whole test program.
        EXPECT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
        std::string in;
        char buffer[4096];
        ssize_t n = 0;
        // The newline is looked for before each recv, so the loop does not block again once the
        // reply is complete. A reply over 4096 bytes takes several rounds, and a closed connection
        // (0) or an error (-1) ends the loop.
        while (in.find('\n') == std::string::npos && (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
            in.append(buffer, static_cast<std::size_t>(n));
        ::close(fd);
        Reply reply;
        // Without a newline, find gives npos and substr passes on everything that came, so a
        // cut-off reply fails here and is printed.
        EXPECT_EQ(reply_from_json(in.substr(0, in.find('\n')), reply), "") << in;
        return reply;
    }
};

TEST(ControlServer, AnswersRequestsAndRefusesMalformedOnes) {
    Served s;
    struct stat info {};
    ASSERT_EQ(::stat(s.path.c_str(), &info), 0);
    // The mask drops the file type bits that stat also puts in st_mode. What remains must be read
    // and write for the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    Request add;
    add.kind = RequestKind::HubsAdd;
    add.hub = "hub.example";
    add.change.clear_flags = hub_flag::kChecked;
    const Reply added = exchange_request(s.connect(), add);
    EXPECT_EQ(added.status, 0) << added.err;
    EXPECT_EQ(s.live.state.hubs.count(), 1u);

    // This is valid JSON with a number where a boolean belongs, so the refusal comes from the
    // field check and names the field. The bytes sent next are not JSON at all, and both cases end
    // in status 2.
    const Reply malformed = s.exchange("{\"command\": \"hubs list\", \"json\": 3}\n");
    EXPECT_EQ(malformed.status, 2);
    EXPECT_EQ(malformed.err, "the request's field 'json' has the wrong type\n");
    EXPECT_EQ(s.exchange("\x01\x02 not json\n").status, 2);

    Request list;
    list.kind = RequestKind::HubsList;
    const Reply listed = exchange_request(s.connect(), list);
    EXPECT_NE(listed.out.find("hub.example"), std::string::npos) << listed.out;
}

TEST(ControlServer, ARequestTooLargeIsRefused) {
    Served s;
    // No line end is sent, so the server has to answer on size alone and not wait for the request
    // to finish.
    const Reply reply = s.exchange(std::string(kMaxRequestBytes + 100, 'x'));
    EXPECT_EQ(reply.status, 2);
    EXPECT_NE(reply.err.find("larger than"), std::string::npos);
}

TEST(ControlServer, ConnectionsBeyondTheLimitAreTurnedAway) {
    Served s;
    std::vector<int> idle;
    // These connections send nothing and just hold their places, which fills the limit exactly.
    for (std::size_t k = 0; k < kMaxControlConnections; ++k) idle.push_back(s.connect());
    // A connect succeeds as soon as the socket queues it, maybe before the server has accepted and
    // counted it. The request is therefore repeated until one is turned away.
    ASSERT_TRUE(test::wait_until([&] {
        Request status;
        status.kind = RequestKind::Status;
        return exchange_request(s.connect(), status).err.find("too many") != std::string::npos;
    }));
    // The server notices the closed connections in its own time, so the check below also retries
    // until a place is free again.
    for (int fd : idle) ::close(fd);
    Request status;
    status.kind = RequestKind::Status;
    EXPECT_TRUE(test::wait_until([&] { return exchange_request(s.connect(), status).status == 0; }));
}

TEST(ControlServer, APeerOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user; PeerCheck covers the rule";
    Served s;
    // Let the other user reach the check itself: through the folder, onto the socket.
    ASSERT_EQ(::chmod(s.live.folder.path().c_str(), 0711), 0);
    // Connecting to a Unix socket needs write permission on it. With the modes opened up, a
    // refusal can only come from the check of the peer's user.
    ASSERT_EQ(::chmod(s.path.c_str(), 0666), 0);
    // The child is a copy with only the calling thread, so the server that answers it is the one
    // running in the parent.
    const pid_t child = ::fork();
    if (child == 0) {
        // The group must change first, because a process that has given up root may no longer
        // change it. The exit codes 3, 4 and 5 tell which step failed, and _exit skips the cleanup
        // of objects that belong to the parent.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        std::string problem;
        const int fd = connect_to_bridge(s.path, problem);
        if (fd < 0) ::_exit(4);
        Request status;
        status.kind = RequestKind::Status;
        const Reply reply = exchange_request(fd, status);
        ::_exit(reply.status == 1 && reply.err.find("only from its own user") != std::string::npos ? 0 : 5);
    }
    int result = 0;
    ::waitpid(child, &result, 0);
    // The exit code means something only if the child ended by itself and was not killed by a
    // signal.
    EXPECT_TRUE(WIFEXITED(result));
    EXPECT_EQ(WEXITSTATUS(result), 0);
}

TEST(ControlServer, AFollowerGetsTheConsoleTextAsItComes) {
    Served s;
    const int fd = s.connect();
    Request tail;
    tail.kind = RequestKind::Tail;
    const std::string line = request_to_json(tail) + "\n";
    // exchange() does not fit here, as it closes the connection after one line and a follower has
    // to stay connected.
    ASSERT_EQ(::send(fd, line.data(), line.size(), MSG_NOSIGNAL), static_cast<ssize_t>(line.size()));
    std::string in;
    char buffer[4096];
    // The reply line comes first; then the console (UTF-8) with one line end per line.
    ASSERT_TRUE(test::wait_until([&] {
        // Text is appended on every try, since the server may not have registered the follower at
        // the first one. The 50 ms poll keeps a try without data from blocking in recv. The text
        // goes in with CR LF and must come out with LF alone.
        s.feed.append_console_text("[12:00] <alice> caf\xC3\xA9\r\n");
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 50) <= 0) return false;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) in.append(buffer, static_cast<std::size_t>(n));
        return in.find("caf\xC3\xA9\n") != std::string::npos;
    })) << in;
    // rfind with position 0 matches only at the very start, so this proves that no console text
    // got ahead of the reply.
    EXPECT_EQ(in.rfind("{\"err\":\"\",\"out\":\"\",\"status\":0}\n", 0), 0u) << in;
    EXPECT_NE(s.console.console().find("<alice> caf\xC3\xA9"), std::string::npos);  // the window got it too
    ::close(fd);
}

}  // namespace
}  // namespace hw
