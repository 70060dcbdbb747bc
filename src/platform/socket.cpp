#include "platform/socket.h"

#include <chrono>
#include <mutex>

#include "platform/socket_calls.h"
#include "platform/socket_errors.h"
#include "platform/system_sockets.h"
#include "platform/wake_signal.h"

namespace hw::platform {

std::uint32_t socket_calls::look_up(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* answer = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &answer) != 0 || answer == nullptr) return 0;
    std::uint32_t address = 0;
    if (answer->ai_family == AF_INET && answer->ai_addr != nullptr) {
        address = ntohl(reinterpret_cast<const sockaddr_in*>(answer->ai_addr)->sin_addr.s_addr);
    }
    ::freeaddrinfo(answer);
    return address;
}

std::uint32_t SystemNetwork::resolve(const std::string& host) {
    std::uint32_t address = 0;
    return socket_calls::parse_dotted(host, address) ? address : socket_calls::look_up(host);
}

namespace {

bool is_dotted_address(const std::string& host) {
    std::uint32_t address = 0;
    return socket_calls::parse_dotted(host, address);
}

// Waits for the socket to become readable or writable; false when the time ran out.
bool wait_for_socket(int socket, bool for_writing, std::chrono::steady_clock::time_point deadline) {
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        socket_calls::PollEntry entry{socket, !for_writing, for_writing};
        const int ready = socket_calls::poll(std::span(&entry, 1), static_cast<int>(left.count()));
        if (ready > 0) return true;
        if (ready < 0) return false;
    }
}

}  // namespace

SystemNetwork::~SystemNetwork() = default;

ConnectOutcome SystemNetwork::connect(const ConnectTarget& target) {
    const ConnectOutcome tcp = socket_calls::connect_tcp(target.address, target.port, connect_timeout_ms_);
    if (tcp.socket < 0 || !target.tls) return tcp;
    return start_tls(tcp.socket, target);
}

ConnectOutcome SystemNetwork::start_tls(int socket, const ConnectTarget& target) {
    auto session = std::make_unique<TlsSession>(tls_context_, socket,
                                                is_dotted_address(target.server_name) ? std::string() : target.server_name);
    // A hub that never finishes the handshake is given up like a hanging connect.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(connect_timeout_ms_);
    std::uint32_t error = 0;
    while (error == 0) {
        const TlsSession::Step step = session->handshake();
        if (step == TlsSession::Step::Done) break;
        if (step == TlsSession::Step::Failed) {
            error = tls_failure::kHandshakeFailed;
        } else if (!wait_for_socket(socket, step == TlsSession::Step::WantWrite, deadline)) {
            error = winsock::kTimedOut;
        }
    }
    ConnectOutcome outcome{socket, 0, error == 0 ? session->peer_certificate_digest() : std::nullopt};
    if (error == 0 && !outcome.certificate) error = tls_failure::kHandshakeFailed;
    if (error == 0 && target.pinned && *target.pinned != *outcome.certificate) error = tls_failure::kKeyPrintMismatch;
    if (error != 0) {
        session.reset();
        socket_calls::close(socket);
        return {-1, error, outcome.certificate};
    }
    std::unique_lock guard(sessions_lock_);
    sessions_[socket] = std::move(session);
    return outcome;
}

TlsSession* SystemNetwork::session_of(int socket) const {
    std::shared_lock guard(sessions_lock_);
    const auto found = sessions_.find(socket);
    return found == sessions_.end() ? nullptr : found->second.get();
}

long SystemNetwork::receive(int socket, char* into, std::size_t room) {
    if (TlsSession* session = session_of(socket)) return session->read(into, room);
    return socket_calls::receive(socket, into, room);
}

long SystemNetwork::send(int socket, const char* bytes, std::size_t length) {
    if (TlsSession* session = session_of(socket)) return session->write(bytes, length);
    return socket_calls::send(socket, bytes, length);
}

bool SystemNetwork::sends_from_any_thread(int socket) { return session_of(socket) == nullptr; }

bool SystemNetwork::more_after_short_read(int socket) {
    const TlsSession* session = session_of(socket);
    if (session == nullptr) return false;
    return session->buffered() > 0 || socket_calls::waiting_bytes(socket) > 0;
}

Readiness SystemNetwork::wait(int socket, bool for_writing, WakeSignal& wake, int timeout_ms) {
    const TlsSession* session = socket >= 0 ? session_of(socket) : nullptr;
    // Bytes the session already decrypted do not show on the socket any more.
    if (session != nullptr && session->buffered() > 0) timeout_ms = 0;
    // A read that waits for the socket to take bytes goes on once it is writable.
    const bool read_wants_write = session != nullptr && session->wants_write();
    socket_calls::PollEntry entries[2];
    std::size_t count = 0;
    const int wake_socket = wake.open_fd();
    const std::size_t socket_entry = count;
    if (socket >= 0) entries[count++] = {socket, true, for_writing || read_wants_write};
    const std::size_t wake_entry = count;
    if (wake_socket >= 0) entries[count++] = {wake_socket, true, false};
    Readiness readiness;
    readiness.readable = session != nullptr && session->buffered() > 0;
    if (socket_calls::poll(std::span(entries, count), timeout_ms) <= 0) return readiness;
    if (socket >= 0) {
        const socket_calls::PollEntry& entry = entries[socket_entry];
        readiness.readable = readiness.readable || entry.readable || (read_wants_write && entry.writable);
        readiness.writable = for_writing && entry.writable;
    }
    if (wake_socket >= 0) readiness.woken = entries[wake_entry].readable;
    return readiness;
}

void SystemNetwork::close(int socket) {
    if (socket < 0) return;
    std::unique_ptr<TlsSession> session;
    {
        std::unique_lock guard(sessions_lock_);
        const auto found = sessions_.find(socket);
        if (found != sessions_.end()) {
            session = std::move(found->second);
            sessions_.erase(found);
        }
    }
    if (session) session->shut_down();
    session.reset();
    socket_calls::close(socket);
}

}  // namespace hw::platform
