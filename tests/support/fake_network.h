#pragma once
// A network for driving a worker's passes in tests, on one thread: names
// resolve from a table (at once, or when the test answers), every connect gets the outcome the test set, received
// data comes from a queue of chunks, and everything sent is kept.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/network.h"

namespace hw::test {

class FakeNetwork final : public platform::Network {
public:
    static constexpr int kSocket = 7;

    std::map<std::string, std::uint32_t> addresses{{"10.0.0.5", 0x0A000005}};
    // false: a look-up is left running, for the test to answer through `lookups`.
    bool answers_at_once = true;
    std::vector<std::shared_ptr<platform::LookupAnswer>> lookups;  // one per start_resolve
    // The steps of the next connect attempt, one per start_connect or
    // continue_connect; once they are used up, the attempt ends with `connect_outcome`.
    std::deque<platform::ConnectStep> connect_steps;
    platform::ConnectOutcome connect_outcome{kSocket, 0};
    // Run inside start_resolve and start_connect.
    std::function<void()> during_resolve;
    std::function<void()> during_connect;
    std::size_t connect_continuations = 0;  // calls of continue_connect()

    // One chunk per receive (cut to the room); a short read leaves the next
    // chunk waiting, as records do under TLS.
    std::deque<std::string> incoming;
    bool peer_closed = false;          // once `incoming` is empty, receive gives 0
    bool receive_fails = false;

    bool writable = true;  // false: a send takes nothing
    bool plain = false;    // true: sends may come from any thread (the test's own)
    long accepts_per_send = -1;  // -1: everything
    bool send_fails = false;
    std::string sent;

    std::vector<std::pair<std::uint32_t, std::uint16_t>> connects;
    std::vector<platform::ConnectTarget> targets;  // each connect's whole request
    std::vector<std::string> resolved;
    std::vector<int> closed;
    std::size_t waits = 0;  // calls of wait()

    std::shared_ptr<const platform::LookupAnswer> start_resolve(const std::string& host) override;
    platform::ConnectStep start_connect(const platform::ConnectTarget& target) override;
    platform::ConnectStep continue_connect(int socket) override;
    long receive(int socket, char* into, std::size_t room) override;
    long send(int socket, const char* bytes, std::size_t length) override;
    bool sends_from_any_thread(int socket) override;
    bool more_after_short_read(int socket) override;
    platform::Readiness wait(int socket, bool for_writing, platform::WakeSignal& wake, int timeout_ms) override;
    void close(int socket) override;

private:
    platform::ConnectStep next_connect_step();
};

}  // namespace hw::test
