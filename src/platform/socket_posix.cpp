#include "platform/socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>

#include "platform/socket_errors.h"
#include "platform/wake_signal.h"

namespace hw::platform {

std::uint32_t PosixNetwork::resolve(const std::string& host) {
    in_addr dotted{};
    if (::inet_aton(host.c_str(), &dotted) != 0) return ntohl(dotted.s_addr);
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

namespace {

bool is_dotted_address(const std::string& host) {
    in_addr dotted{};
    return ::inet_aton(host.c_str(), &dotted) != 0;
}

// Waits for the socket to become readable or writable; false when the time ran out.
bool wait_for_socket(int socket, bool for_writing, std::chrono::steady_clock::time_point deadline) {
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd entry{socket, static_cast<short>(for_writing ? POLLOUT : POLLIN), 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
}

}  // namespace

PosixNetwork::~PosixNetwork() = default;

ConnectOutcome PosixNetwork::connect(const ConnectTarget& target) {
    const ConnectOutcome tcp = connect_tcp(target.address, target.port);
    if (tcp.socket < 0 || !target.tls) return tcp;
    return start_tls(tcp.socket, target);
}

ConnectOutcome PosixNetwork::start_tls(int socket, const ConnectTarget& target) {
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
        ::close(socket);
        return {-1, error, outcome.certificate};
    }
    std::unique_lock guard(sessions_lock_);
    sessions_[socket] = std::move(session);
    return outcome;
}

TlsSession* PosixNetwork::session_of(int socket) const {
    std::shared_lock guard(sessions_lock_);
    const auto found = sessions_.find(socket);
    return found == sessions_.end() ? nullptr : found->second.get();
}

ConnectOutcome PosixNetwork::connect_tcp(std::uint32_t address, std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) return {-1, winsock_code(errno)};
    // Every command the bot sends is one small write that should leave at once,
    // not wait for the hub to acknowledge the one before.
    const int no_delay = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &no_delay, sizeof no_delay);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = htonl(address);
    int error = 0;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) error = errno;
    if (error == EINPROGRESS) {
        pollfd entry{fd, POLLOUT, 0};
        int ready = 0;
        do {
            ready = ::poll(&entry, 1, connect_timeout_ms_);
        } while (ready < 0 && errno == EINTR);
        socklen_t size = sizeof error;
        if (ready == 0) {
            error = ETIMEDOUT;
        } else if (ready < 0) {
            error = errno;
        } else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
            error = errno;
        }
    }
    if (error != 0) {
        ::close(fd);
        return {-1, winsock_code(error)};
    }
    return {fd, 0};
}

long PosixNetwork::receive(int socket, char* into, std::size_t room) {
    if (TlsSession* session = session_of(socket)) return session->read(into, room);
    while (true) {
        const ssize_t n = ::recv(socket, into, room, 0);
        if (n >= 0) return static_cast<long>(n);
        if (errno == EINTR) continue;
        return (errno == EAGAIN || errno == EWOULDBLOCK) ? kWouldBlock : kFailed;
    }
}

long PosixNetwork::send(int socket, const char* bytes, std::size_t length) {
    if (TlsSession* session = session_of(socket)) return session->write(bytes, length);
    while (true) {
        // MSG_NOSIGNAL: a hub that went away gives an error, not a SIGPIPE.
        // MSG_DONTWAIT: never waits, whichever thread sends.
        const ssize_t n = ::send(socket, bytes, length, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n >= 0) return static_cast<long>(n);
        if (errno == EINTR) continue;
        return (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : kFailed;
    }
}

bool PosixNetwork::sends_from_any_thread(int socket) { return session_of(socket) == nullptr; }

bool PosixNetwork::more_after_short_read(int socket) {
    const TlsSession* session = session_of(socket);
    if (session == nullptr) return false;
    if (session->buffered() > 0) return true;
    int count = 0;
    return ::ioctl(socket, FIONREAD, &count) == 0 && count > 0;
}

Readiness PosixNetwork::wait(int socket, bool for_writing, WakeSignal& wake, int timeout_ms) {
    const TlsSession* session = socket >= 0 ? session_of(socket) : nullptr;
    // Bytes the session already decrypted do not show on the socket any more.
    if (session != nullptr && session->buffered() > 0) timeout_ms = 0;
    // A read that waits for the socket to take bytes goes on once it is writable.
    const bool read_wants_write = session != nullptr && session->wants_write();
    pollfd entries[2];
    nfds_t count = 0;
    const int wake_fd = wake.open_fd();
    if (socket >= 0) {
        entries[count++] =
            pollfd{socket, static_cast<short>(POLLIN | (for_writing || read_wants_write ? POLLOUT : 0)), 0};
    }
    if (wake_fd >= 0) entries[count++] = pollfd{wake_fd, POLLIN, 0};
    Readiness readiness;
    readiness.readable = session != nullptr && session->buffered() > 0;
    if (::poll(entries, count, timeout_ms) <= 0) return readiness;
    for (nfds_t i = 0; i < count; ++i) {
        if (entries[i].fd == wake_fd) {
            readiness.woken = (entries[i].revents & POLLIN) != 0;
        } else {
            // An error or hang-up reads as readable: the receive then reports it.
            readiness.readable = readiness.readable || (entries[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0 ||
                                 (read_wants_write && (entries[i].revents & POLLOUT) != 0);
            readiness.writable = for_writing && (entries[i].revents & POLLOUT) != 0;
        }
    }
    return readiness;
}

void PosixNetwork::close(int socket) {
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
    ::close(socket);
}

void raise_descriptor_limit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace hw::platform
