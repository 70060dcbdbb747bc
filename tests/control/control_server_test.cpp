// The control socket: requests and replies, bad requests, the connection
// limit, the peer's user, and console text for a follower.

#include "control/control_server.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "control/console_feed.h"
#include "control/control_client.h"
#include "control/request_handler.h"
#include "control/request_json.h"
#include "control/serial_runner.h"
#include "support/live_bridge.h"
#include "support/temp_folder.h"
#include "support/wait_until.h"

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

    int connect() {
        std::string problem;
        const int fd = connect_to_bridge(path, problem);
        EXPECT_GE(fd, 0) << problem;
        return fd;
    }
    // Sends raw bytes and reads the one reply line.
    Reply exchange(const std::string& bytes) {
        const int fd = connect();
        EXPECT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
        std::string in;
        char buffer[4096];
        ssize_t n = 0;
        while (in.find('\n') == std::string::npos && (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
            in.append(buffer, static_cast<std::size_t>(n));
        ::close(fd);
        Reply reply;
        EXPECT_EQ(reply_from_json(in.substr(0, in.find('\n')), reply), "") << in;
        return reply;
    }
};

TEST(ControlServer, AnswersRequestsAndRefusesMalformedOnes) {
    Served s;
    struct stat info {};
    ASSERT_EQ(::stat(s.path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    Request add;
    add.kind = RequestKind::HubsAdd;
    add.hub = "hub.example";
    add.change.clear_flags = hub_flag::kChecked;
    const Reply added = exchange_request(s.connect(), add);
    EXPECT_EQ(added.status, 0) << added.err;
    EXPECT_EQ(s.live.state.hubs.count(), 1u);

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
    const Reply reply = s.exchange(std::string(kMaxRequestBytes + 100, 'x'));
    EXPECT_EQ(reply.status, 2);
    EXPECT_NE(reply.err.find("larger than"), std::string::npos);
}

// Idle connections never lock commands out: the longest idle makes room.
TEST(ControlServer, IdleConnectionsMakeRoomForCommands) {
    Served s;
    std::vector<int> idle;
    for (std::size_t k = 0; k < kMaxControlConnections; ++k) idle.push_back(s.connect());
    Request status;
    status.kind = RequestKind::Status;
    for (int round = 0; round < 3; ++round) {
        const Reply reply = exchange_request(s.connect(), status);
        EXPECT_EQ(reply.status, 0) << reply.err;
    }
    // The first connection was the longest idle: it was closed.
    pollfd closed{idle.front(), POLLIN, 0};
    EXPECT_EQ(::poll(&closed, 1, 5000), 1);
    char byte = 0;
    EXPECT_EQ(::recv(idle.front(), &byte, 1, 0), 0);
    for (int fd : idle) ::close(fd);
}

struct Received {
    std::string text;
    bool closed = false;  // the server closed the connection
};

// Reads until `text` has arrived, the server closes, or nothing comes for a while.
Received read_until(int fd, const std::string& text) {
    Received in;
    char buffer[65536];
    pollfd ready{fd, POLLIN, 0};
    while (in.text.find(text) == std::string::npos && ::poll(&ready, 1, 3000) == 1) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        in.closed = n == 0;
        if (n <= 0) break;
        in.text.append(buffer, static_cast<std::size_t>(n));
    }
    return in;
}

// Starts following the console on a new connection, once the bridge has accepted.
int start_following(Served& s) {
    const int fd = s.connect();
    Request tail;
    tail.kind = RequestKind::Tail;
    const std::string line = request_to_json(tail) + "\n";
    EXPECT_EQ(::send(fd, line.data(), line.size(), MSG_NOSIGNAL), static_cast<ssize_t>(line.size()));
    EXPECT_EQ(read_until(fd, "\n").text, reply_to_json(Reply{}) + "\n");
    return fd;
}

std::size_t count_of(const std::string& text, const std::string& piece) {
    std::size_t count = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
    return count;
}

// A follower that falls behind misses text and is told how much when it
// catches up: one count for each stretch behind, never a notice per piece of
// text missed, and every byte is either delivered or counted.
TEST(ControlServer, AFollowerBehindIsToldWhatItMissed) {
    Served s;
    const int fd = start_following(s);
    const std::string chunk(64 * 1024, 'z');  // a letter no notice holds
    constexpr std::size_t kChunks = 160;      // far more than the backlog and the socket's buffers
    for (std::size_t k = 0; k < kChunks; ++k) {
        s.feed.append_console_text(chunk);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    std::string in;
    std::size_t ends = 0;  // the lines "END" sent, each "END\n" for the follower
    ASSERT_TRUE(test::wait_until([&] {
        s.feed.append_console_text("END\r\n");
        ++ends;
        in += read_until(fd, "END\n").text;
        return in.find("END\n") != std::string::npos;
    })) << in.size();
    const std::string notice_end = " bytes of console text were skipped]\n";
    std::size_t notices = 0, counted = 0;
    for (std::size_t at = in.find('['); at != std::string::npos; at = in.find('[', at + 1)) {
        const std::size_t end = in.find(notice_end, at);
        ASSERT_NE(end, std::string::npos) << in.substr(at, 80);
        counted += std::stoul(in.substr(at + 1, end - at - 1));
        ++notices;
    }
    EXPECT_GE(notices, 1u);
    EXPECT_LT(notices, kChunks / 10);
    EXPECT_EQ(count_of(in, "z") + count_of(in, "END\n") * 4 + counted, kChunks * chunk.size() + ends * 4);
    ::close(fd);
}

// A follower that takes nothing for the idle limit is dropped, and its text no longer piles up.
TEST(ControlServer, AFollowerThatTakesNothingIsDropped) {
    Served s(std::chrono::milliseconds(300));
    const int fd = start_following(s);
    const std::string chunk(64 * 1024, 'x');
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < until) {
        s.feed.append_console_text(chunk);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // What the kernel still holds can be read; then the connection is closed.
    EXPECT_TRUE(read_until(fd, "never sent").closed);
    ::close(fd);
}

// A quiet console is no idleness of the follower's: a line after a quiet spell
// longer than the idle limit still reaches it, and it stays connected.
TEST(ControlServer, AFollowerKeepsFollowingAfterAQuietSpell) {
    const std::chrono::milliseconds limit(300);
    Served s(limit);
    const int fd = start_following(s);
    for (const std::string line : {"first", "second"}) {
        std::this_thread::sleep_for(2 * limit);
        s.feed.append_console_text("[12:00] <alice> " + line + "\r\n");
        const Received in = read_until(fd, line + "\n");
        EXPECT_FALSE(in.closed) << line;
        EXPECT_EQ(in.text, "[12:00] <alice> " + line + "\n");
    }
    ::close(fd);
}

TEST(ControlServer, APeerOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user; PeerCheck covers the rule";
    Served s;
    // Let the other user reach the check itself: through the folder, onto the socket.
    ASSERT_EQ(::chmod(s.live.folder.path().c_str(), 0711), 0);
    ASSERT_EQ(::chmod(s.path.c_str(), 0666), 0);
    const pid_t child = ::fork();
    if (child == 0) {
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

TEST(ControlServer, AFollowerGetsTheConsoleTextAsItComes) {
    Served s;
    const int fd = s.connect();
    Request tail;
    tail.kind = RequestKind::Tail;
    const std::string line = request_to_json(tail) + "\n";
    ASSERT_EQ(::send(fd, line.data(), line.size(), MSG_NOSIGNAL), static_cast<ssize_t>(line.size()));
    std::string in;
    char buffer[4096];
    // The reply line comes first; then the console (UTF-8) with one line end per line.
    ASSERT_TRUE(test::wait_until([&] {
        s.feed.append_console_text("[12:00] <alice> caf\xC3\xA9\r\n");
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 50) <= 0) return false;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) in.append(buffer, static_cast<std::size_t>(n));
        return in.find("caf\xC3\xA9\n") != std::string::npos;
    })) << in;
    EXPECT_EQ(in.rfind("{\"err\":\"\",\"out\":\"\",\"status\":0}\n", 0), 0u) << in;
    EXPECT_NE(s.console.console().find("<alice> caf\xC3\xA9"), std::string::npos);  // the window got it too
    ::close(fd);
}

}  // namespace
}  // namespace hw
