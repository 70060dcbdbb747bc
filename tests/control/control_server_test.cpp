// The control channel on every system: requests and replies, bad requests, the
// connection limit, console text for a follower, and the stop request.

#include "control/control_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "control/console_feed.h"
#include "control/control_client.h"
#include "control/request_handler.h"
#include "control/request_json.h"
#include "control/serial_runner.h"
#include "core/global_state.h"
#include "platform/local_socket.h"
#include "support/recording_window.h"
#include "support/temp_folder.h"
#include "support/wait_until.h"

namespace hw {
namespace {

namespace local_socket = platform::local_socket;

// A server over settings of its own (requests edit them as a command does with
// no bridge running: the server is the same either way).
struct Served {
    test::TempFolder folder;
    GlobalState state;
    test::RecordingWindow console{state.logged_in_count};
    ConsoleFeed feed{console};
    RequestHandler handler{state, folder.file("Hubweaver.dat"), nullptr, nullptr};
    SerialRunner runner;
    std::atomic<int> stops_asked{0};
    ControlServer server;
    std::string path = folder.file(kControlSocketName);

    explicit Served(std::chrono::milliseconds idle_limit = kControlIdleLimit)
        : server(handler, runner, feed, idle_limit, [this] { ++stops_asked; }) {
        EXPECT_EQ(server.start(path), "");
    }

    int connect() {
        std::string problem;
        const int connection = connect_to_bridge(path, problem);
        EXPECT_GE(connection, 0) << problem;
        return connection;
    }
    // Sends raw bytes and reads the one reply line.
    Reply exchange(const std::string& bytes);
};

// Sends what the connection takes: a server that refuses a request may close before all of it is sent.
void send_bytes(int connection, const std::string& bytes) {
    for (std::size_t sent = 0; sent < bytes.size();) {
        const long n = local_socket::send(connection, bytes.data() + sent, bytes.size() - sent);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

struct Received {
    std::string text;
    bool closed = false;  // the server closed the connection
};

// Reads until `text` has arrived, the server closes, or nothing comes for `quiet_ms`.
Received read_until(int connection, const std::string& text, int quiet_ms = 3000) {
    Received in;
    char buffer[65536];
    while (in.text.find(text) == std::string::npos) {
        platform::socket_calls::PollEntry ready{connection, true, false};
        if (local_socket::poll(std::span(&ready, 1), quiet_ms) != 1) break;
        const long n = local_socket::receive(connection, buffer, sizeof buffer);
        in.closed = n == 0;
        if (n <= 0) break;
        in.text.append(buffer, static_cast<std::size_t>(n));
    }
    return in;
}

Reply Served::exchange(const std::string& bytes) {
    const int connection = connect();
    send_bytes(connection, bytes);
    const std::string in = read_until(connection, "\n").text;
    local_socket::close(connection);
    Reply reply;
    EXPECT_EQ(reply_from_json(in.substr(0, in.find('\n')), reply), "") << in;
    return reply;
}

TEST(ControlServer, AnswersRequestsAndRefusesMalformedOnes) {
    Served s;
    Request add;
    add.kind = RequestKind::HubsAdd;
    add.hub = "hub.example";
    add.change.clear_flags = hub_flag::kChecked;
    const Reply added = exchange_request(s.connect(), add);
    EXPECT_EQ(added.status, 0) << added.err;
    EXPECT_EQ(s.state.hubs.count(), 1u);

    const Reply malformed = s.exchange("{\"command\": \"hubs list\", \"json\": 3}\n");
    EXPECT_EQ(malformed.status, 2);
    EXPECT_EQ(malformed.err, "the request's field 'json' has the wrong type\n");
    EXPECT_EQ(s.exchange("\x01\x02 not json\n").status, 2);

    Request list;
    list.kind = RequestKind::HubsList;
    const Reply listed = exchange_request(s.connect(), list);
    EXPECT_NE(listed.out.find("hub.example"), std::string::npos) << listed.out;
    EXPECT_EQ(s.stops_asked.load(), 0);
}

TEST(ControlServer, ARequestTooLargeIsRefused) {
    Served s;
    // No line end is sent, so the server has to answer on size alone and not wait for the request
    // to finish.
    const Reply reply = s.exchange(std::string(kMaxRequestBytes + 100, 'x'));
    EXPECT_EQ(reply.status, 2);
    EXPECT_NE(reply.err.find("larger than"), std::string::npos);
}

// Answered first, then the bridge is asked to stop, once; a second command
// meanwhile is still answered.
TEST(ControlServer, AStopRequestIsAnsweredThenStopsTheBridge) {
    Served s;
    Request stop;
    stop.kind = RequestKind::Stop;
    const Reply stopped = exchange_request(s.connect(), stop);
    EXPECT_EQ(stopped.status, 0) << stopped.err;
    EXPECT_EQ(stopped.out, "");
    EXPECT_TRUE(test::wait_until([&] { return s.stops_asked.load() == 1; }));
    Request list;
    list.kind = RequestKind::HubsList;
    EXPECT_EQ(exchange_request(s.connect(), list).status, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(s.stops_asked.load(), 1);
}

// A command that asks to stop and goes away before the answer still stops the bridge.
TEST(ControlServer, AStopWhoseCommandLeftStillStops) {
    Served s;
    Request stop;
    stop.kind = RequestKind::Stop;
    const int connection = s.connect();
    send_bytes(connection, request_to_json(stop) + "\n");
    local_socket::close(connection);
    EXPECT_TRUE(test::wait_until([&] { return s.stops_asked.load() == 1; }));
}

// Idle connections never lock commands out: the longest idle makes room.
TEST(ControlServer, IdleConnectionsMakeRoomForCommands) {
    Served s;
    std::vector<int> idle;
    for (std::size_t k = 0; k < kMaxControlConnections; ++k) idle.push_back(s.connect());
    Request list;
    list.kind = RequestKind::HubsList;
    for (int round = 0; round < 3; ++round) {
        const Reply reply = exchange_request(s.connect(), list);
        EXPECT_EQ(reply.status, 0) << reply.err;
    }
    // The first connection was the longest idle: it was closed.
    const Received first = read_until(idle.front(), "never sent", 5000);
    EXPECT_TRUE(first.closed);
    EXPECT_EQ(first.text, "");
    for (int connection : idle) local_socket::close(connection);
}

// Starts following the console on a new connection, once the bridge has accepted.
int start_following(Served& s) {
    const int connection = s.connect();
    Request tail;
    tail.kind = RequestKind::Tail;
    send_bytes(connection, request_to_json(tail) + "\n");
    EXPECT_EQ(read_until(connection, "\n").text, reply_to_json(Reply{}) + "\n");
    return connection;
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
    // Not about idleness: a loaded machine may take long to feed it all.
    Served s(std::chrono::minutes(5));
    const int connection = start_following(s);
    const std::string chunk(64 * 1024, 'z');  // a letter no notice holds
    constexpr std::size_t kChunks = 160;      // far more than the backlog and the channel's buffers
    for (std::size_t k = 0; k < kChunks; ++k) {
        s.feed.append_console_text(chunk);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    std::string in;
    std::size_t ends = 0;  // the lines "END" sent, each "END\n" for the follower
    ASSERT_TRUE(test::wait_until([&] {
        s.feed.append_console_text("END\r\n");
        ++ends;
        in += read_until(connection, "END\n").text;
        return in.find("END\n") != std::string::npos;
    })) << in.size();
    // An "END" sent after a read gave up waiting may still be on its way: one
    // more line, which fits behind whatever is left, brings everything before it.
    s.feed.append_console_text("LAST\r\n");
    ASSERT_TRUE(test::wait_until([&] {
        in += read_until(connection, "LAST\n").text;
        return in.find("LAST\n") != std::string::npos;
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
    // Each chunk is a console line of its own: it reaches the follower ended by "\n".
    const std::size_t chunk_ends = count_of(in, "\n") - notices - count_of(in, "END\n") - 1;
    EXPECT_EQ(in.substr(in.size() - 5), "LAST\n");
    EXPECT_EQ(count_of(in, "z") + chunk_ends + count_of(in, "END\n") * 4 + counted,
              kChunks * (chunk.size() + 1) + ends * 4);
    local_socket::close(connection);
}

// A follower that takes nothing for the idle limit is dropped, and its text no longer piles up.
TEST(ControlServer, AFollowerThatTakesNothingIsDropped) {
    Served s(std::chrono::milliseconds(300));
    const int connection = start_following(s);
    const std::string chunk(64 * 1024, 'x');
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < until) {
        s.feed.append_console_text(chunk);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // What the channel still holds can be read; then the connection is closed.
    EXPECT_TRUE(read_until(connection, "never sent").closed);
    local_socket::close(connection);
}

// A quiet console is no idleness of the follower's: a line after a quiet spell
// longer than the idle limit still reaches it, and it stays connected.
TEST(ControlServer, AFollowerKeepsFollowingAfterAQuietSpell) {
    const std::chrono::milliseconds limit(300);
    Served s(limit);
    const int connection = start_following(s);
    for (const std::string line : {"first", "second"}) {
        std::this_thread::sleep_for(2 * limit);
        s.feed.append_console_text("[12:00] <alice> " + line + "\r\n");
        const Received in = read_until(connection, line + "\n");
        EXPECT_FALSE(in.closed) << line;
        EXPECT_EQ(in.text, "[12:00] <alice> " + line + "\n");
    }
    local_socket::close(connection);
}

TEST(ControlServer, AFollowerGetsTheConsoleTextAsItComes) {
    Served s;
    const int connection = s.connect();
    Request tail;
    tail.kind = RequestKind::Tail;
    send_bytes(connection, request_to_json(tail) + "\n");
    std::string in;
    // Appends the console text until the follower has received `wanted`.
    const auto follow_until = [&](const std::string& console_text, const std::string& wanted) {
        return test::wait_until([&] {
            s.feed.append_console_text(console_text);
            in += read_until(connection, wanted, 50).text;
            return in.find(wanted) != std::string::npos;
        });
    };
    // The reply line comes first; then the console (UTF-8) with one line end per line.
    ASSERT_TRUE(follow_until("[12:00] <alice> caf\xC3\xA9\r\n", "caf\xC3\xA9\n")) << in;
    EXPECT_EQ(in.rfind("{\"err\":\"\",\"out\":\"\",\"status\":0}\n", 0), 0u) << in;
    EXPECT_NE(s.console.console().find("<alice> caf\xC3\xA9"), std::string::npos);  // the window got it too

    // A line break a hub user wrote inside a line reaches the follower as its
    // pictures, within the one line: it cannot forge a line of its own.
    ASSERT_TRUE(follow_until("[12:01] <mallory> one\r\n[12:01] <op> two\r\n", "two\n")) << in;
    EXPECT_NE(in.find("\n[12:01] <mallory> one\xE2\x90\x8D\xE2\x90\x8A[12:01] <op> two\n"), std::string::npos) << in;
    EXPECT_EQ(in.find("\n[12:01] <op>"), std::string::npos) << in;
    local_socket::close(connection);
}

// Nothing answers where no bridge listens: the command then edits the file.
TEST(ControlClient, NoBridgeIsNoConnection) {
    test::TempFolder folder;
    std::string problem;
    EXPECT_EQ(connect_to_bridge(folder.file(kControlSocketName), problem), -1);
    EXPECT_NE(problem, "");
}

}  // namespace
}  // namespace hw
