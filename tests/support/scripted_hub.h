#pragma once
// A scripted NMDC hub for tests: listens on 127.0.0.1 on a port of the system's
// choosing, greets every connection, answers each command the bot sends as its
// script says, records every byte the bot sends, and, as a real hub does, sends
// each main-chat line it receives to all its connections (the sender included),
// so one hub reached through two hub records echoes the bot's lines back.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace hw::test {

// The hub's answer to one command (ending with its terminator) that connection `connection` sent.
using HubResponder = std::function<std::string(std::size_t connection, std::string_view command)>;

struct HubScript {
    std::string greeting;      // sent as soon as a connection is accepted
    HubResponder respond;      // may be empty: no answers
    bool broadcast_chat = true;
    char terminator = '|';     // ends each command: '|' for NMDC, '\n' for ADC
};

// The usual login: a lock and the hub name on connect; for the nick the bot
// validates, "$Hello <nick>|" and a welcome line from the hub's security bot (the
// first chat line of a connection, as real hubs send it); and whatever `more`
// answers besides.
HubScript login_script(std::string hub_name = "Scripted", HubResponder more = {});

class ScriptedHub {
public:
    explicit ScriptedHub(HubScript script = login_script());
    ~ScriptedHub();
    ScriptedHub(const ScriptedHub&) = delete;
    ScriptedHub& operator=(const ScriptedHub&) = delete;

    std::uint16_t port() const { return port_; }
    // "127.0.0.1:<port>", as a hub record's address.
    std::string address() const;

    std::size_t connection_count() const;
    bool is_open(std::size_t connection) const;
    // Every byte the bot sent on that connection so far.
    std::string received(std::size_t connection) const;

    void send(std::size_t connection, std::string_view bytes);
    void broadcast(std::string_view bytes);
    // The hub closes the connection.
    void close(std::size_t connection);

    bool wait_for_connections(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    bool wait_for_received(std::size_t connection, std::string_view text,
                           std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

private:
    struct Connection;
    void serve();
    void accept_one();
    // Reads what the connection sent; false when it closed.
    bool read_from(Connection& connection, std::size_t index);
    void write_to(Connection& connection, std::string_view bytes);

    HubScript script_;
    int listen_fd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex lock_;
    std::vector<std::unique_ptr<Connection>> connections_;
    std::thread server_;
};

}  // namespace hw::test
