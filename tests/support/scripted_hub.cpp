/*
 * Runs a small TCP hub on one background thread that polls the listening socket and the open
 * connections, cuts what arrives into commands and sends back the script's answers. Test threads
 * read the recorded bytes, send, broadcast or close by connection index, which follows the order
 * of acceptance. The list and the receive state are guarded by lock_, while each connection's
 * write lock keeps two writers from mixing their bytes. Closed connections stay in the list, so
 * indexes and pointers hold until the hub is destroyed.
 */
#include "support/scripted_hub.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "support/wait_until.h"

namespace hw::test {

// One accepted connection. Its descriptor stays allocated until the hub is destroyed, even once
// open is false, so the number cannot be reused while another thread still holds a pointer here.
struct ScriptedHub::Connection {
    int fd = -1;
    bool open = true;
    std::string received;
    std::size_t framed = 0;       // bytes of `received` already cut into commands
    std::mutex write_lock;        // the server thread and the test both write
};

HubScript login_script(std::string hub_name, HubResponder more) {
    HubScript script;
    script.greeting = "$Lock EXTENDEDPROTOCOLABCABC Pk=scripted|$HubName " + hub_name + "|";
    script.respond = [more = std::move(more), hub_name](std::size_t connection, std::string_view command) {
        std::string reply;
        static constexpr std::string_view kValidate = "$ValidateNick ";
        if (command.substr(0, kValidate.size()) == kValidate) {
            // The length leaves out both the prefix and the closing terminator: "$ValidateNick
            // bot|" gives "bot".
            const std::string_view nick = command.substr(kValidate.size(), command.size() - kValidate.size() - 1);
            reply = "$Hello " + std::string(nick) + "|<Hub-Security> Welcome to " + hub_name + "|";
        }
        if (more) reply += more(connection, command);
        return reply;
    };
    return script;
}

ScriptedHub::ScriptedHub(HubScript script) : script_(std::move(script)) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0) throw std::runtime_error("scripted hub: no socket");
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    local.sin_port = 0;
    socklen_t size = sizeof local;
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::listen(listen_fd_, 64) != 0 ||
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&local), &size) != 0) {
        ::close(listen_fd_);
        throw std::runtime_error("scripted hub: cannot listen");
    }
    port_ = ntohs(local.sin_port);
    // Started last, because serve uses the listening socket at once.
    server_ = std::thread([this] { serve(); });
}

ScriptedHub::~ScriptedHub() {
    stopping_ = true;
    // The thread must end before the descriptors are closed, since it polls and reads them; when
    // idle it sees the flag after at most one 20 ms poll.
    server_.join();
    ::close(listen_fd_);
    for (auto& connection : connections_) {
        if (connection->fd >= 0) ::close(connection->fd);
    }
}

std::string ScriptedHub::address() const { return "127.0.0.1:" + std::to_string(port_); }

std::size_t ScriptedHub::connection_count() const {
    std::lock_guard guard(lock_);
    return connections_.size();
}

bool ScriptedHub::is_open(std::size_t connection) const {
    std::lock_guard guard(lock_);
    return connection < connections_.size() && connections_[connection]->open;
}

std::string ScriptedHub::received(std::size_t connection) const {
    std::lock_guard guard(lock_);
    return connection < connections_.size() ? connections_[connection]->received : std::string();
}

void ScriptedHub::send(std::size_t connection, std::string_view bytes) {
    Connection* target = nullptr;
    {
        std::lock_guard guard(lock_);
        // The pointer stays valid without the lock because the list only grows and owns each
        // connection through a unique_ptr. Writing after the release keeps a slow receiver from
        // blocking the other methods.
        if (connection < connections_.size() && connections_[connection]->open) target = connections_[connection].get();
    }
    if (target != nullptr) write_to(*target, bytes);
}

void ScriptedHub::broadcast(std::string_view bytes) {
    std::vector<Connection*> targets;
    {
        std::lock_guard guard(lock_);
        for (auto& connection : connections_) {
            if (connection->open) targets.push_back(connection.get());
        }
    }
    for (Connection* target : targets) write_to(*target, bytes);
}

// Shuts the socket down but leaves the descriptor and the open flag alone: the server thread then
// reads the end of the stream and clears the flag, so is_open may stay true for a moment.
void ScriptedHub::close(std::size_t connection) {
    std::lock_guard guard(lock_);
    if (connection < connections_.size() && connections_[connection]->open) {
        ::shutdown(connections_[connection]->fd, SHUT_RDWR);
    }
}

bool ScriptedHub::wait_for_connections(std::size_t count, std::chrono::milliseconds timeout) const {
    return wait_until([&] { return connection_count() >= count; }, timeout);
}

bool ScriptedHub::wait_for_received(std::size_t connection, std::string_view text,
                                    std::chrono::milliseconds timeout) const {
    return wait_until([&] { return received(connection).find(text) != std::string::npos; }, timeout);
}

void ScriptedHub::serve() {
    std::vector<pollfd> entries;
    std::vector<std::size_t> owners;
    while (!stopping_) {
        // Entry 0 is the listener, and later entries match owners by position. With connections 0
        // and 2 open, owners is 0, 0, 2, so entry 2 belongs to connection 2.
        entries.assign(1, pollfd{listen_fd_, POLLIN, 0});
        owners.assign(1, 0);
        {
            std::lock_guard guard(lock_);
            for (std::size_t i = 0; i < connections_.size(); ++i) {
                if (!connections_[i]->open) continue;
                entries.push_back(pollfd{connections_[i]->fd, POLLIN, 0});
                owners.push_back(i);
            }
        }
        if (::poll(entries.data(), entries.size(), 20) <= 0) continue;
        if (entries[0].revents & POLLIN) accept_one();
        for (std::size_t k = 1; k < entries.size(); ++k) {
            // Hang-ups and errors lead to a read as well, because recv is what reports the close.
            if (entries[k].revents == 0) continue;
            Connection* connection = nullptr;
            {
                std::lock_guard guard(lock_);
                connection = connections_[owners[k]].get();
            }
            if (!read_from(*connection, owners[k])) {
                std::lock_guard guard(lock_);
                connection->open = false;
            }
        }
    }
}

void ScriptedHub::accept_one() {
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    auto connection = std::make_unique<Connection>();
    connection->fd = fd;
    Connection* added = connection.get();
    {
        std::lock_guard guard(lock_);
        connections_.push_back(std::move(connection));
    }
    if (!script_.greeting.empty()) write_to(*added, script_.greeting);
}

bool ScriptedHub::read_from(Connection& connection, std::size_t index) {
    char chunk[65536];
    const ssize_t n = ::recv(connection.fd, chunk, sizeof chunk, 0);
    // 0 means the peer closed; an interrupted call does not count as a close, and a later poll
    // tries again.
    if (n <= 0) return n < 0 && errno == EINTR;
    std::vector<std::string> commands;
    {
        std::lock_guard guard(lock_);
        connection.received.append(chunk, static_cast<std::size_t>(n));
        std::size_t bar;
        // framed marks where the next command begins, so a piece without its terminator waits for
        // more bytes. After "$A|$B" one command is cut and framed is 3; once "|" arrives, "$B|"
        // follows.
        while ((bar = connection.received.find(script_.terminator, connection.framed)) != std::string::npos) {
            commands.push_back(connection.received.substr(connection.framed, bar + 1 - connection.framed));
            connection.framed = bar + 1;
        }
    }
    // Answers are made after lock_ is released, because broadcast takes it again and a responder
    // may call the hub's own methods.
    for (const std::string& command : commands) {
        if (script_.respond) {
            const std::string reply = script_.respond(index, command);
            if (!reply.empty()) write_to(connection, reply);
        }
        if (script_.broadcast_chat && !command.empty() && command[0] == '<') broadcast(command);
    }
    return true;
}

// Goes on after a partial send. MSG_NOSIGNAL turns a write to a closed peer into an error instead
// of a SIGPIPE, which by default ends the process. On failure the rest is dropped, and the open
// flag is left to the server thread's read.
void ScriptedHub::write_to(Connection& connection, std::string_view bytes) {
    std::lock_guard guard(connection.write_lock);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(connection.fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace hw::test
