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

// Whether the socket takes bytes now, without waiting.
bool writable_now(int socket) {
    pollfd entry{socket, POLLOUT, 0};
    int ready = 0;
    do {
        ready = ::poll(&entry, 1, 0);
    } while (ready < 0 && errno == EINTR);
    return ready != 0;  // an error shows too, and SO_ERROR then names it
}

ConnectStep waiting(int socket, ConnectWait wait, bool handshaking) {
    return ConnectStep{wait, handshaking, ConnectOutcome{socket}};
}

}  // namespace

PosixNetwork::~PosixNetwork() = default;

ConnectStep PosixNetwork::start_connect(const ConnectTarget& target) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) return ConnectStep{ConnectWait::None, false, ConnectOutcome{-1, winsock_code(errno)}};
    // Every command the bot sends is one small write that should leave at once,
    // not wait for the hub to acknowledge the one before.
    const int no_delay = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &no_delay, sizeof no_delay);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(target.port);
    peer.sin_addr.s_addr = htonl(target.address);
    const int error = ::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0 ? 0 : errno;
    if (error != 0 && error != EINPROGRESS) {
        ::close(fd);
        return ConnectStep{ConnectWait::None, false, ConnectOutcome{-1, winsock_code(error)}};
    }
    {
        std::unique_lock guard(sessions_lock_);
        attempts_.insert_or_assign(fd, Attempt{target});
    }
    return error == 0 ? connected(fd, target) : waiting(fd, ConnectWait::Writable, false);
}

ConnectStep PosixNetwork::continue_connect(int socket) {
    Attempt attempt{ConnectTarget{0, 0}};
    TlsSession* session = nullptr;
    {
        std::shared_lock guard(sessions_lock_);
        const auto found = attempts_.find(socket);
        if (found == attempts_.end()) {
            return ConnectStep{ConnectWait::None, false, ConnectOutcome{-1, winsock::kNotASocket}};
        }
        attempt = found->second;
        if (attempt.handshaking) session = sessions_.at(socket).get();
    }
    if (session != nullptr) return handshake_step(socket, *session, attempt.target);
    if (!writable_now(socket)) return waiting(socket, ConnectWait::Writable, false);
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
    if (error != 0) return fail(socket, ConnectOutcome{-1, winsock_code(error)});
    return connected(socket, attempt.target);
}

ConnectStep PosixNetwork::connected(int socket, const ConnectTarget& target) {
    if (!target.tls) {
        std::unique_lock guard(sessions_lock_);
        attempts_.erase(socket);
        return ConnectStep{ConnectWait::None, false, ConnectOutcome{socket}};
    }
    auto made = std::make_unique<TlsSession>(tls_context_, socket,
                                             is_dotted_address(target.server_name) ? std::string() : target.server_name);
    TlsSession& session = *made;
    {
        std::unique_lock guard(sessions_lock_);
        sessions_[socket] = std::move(made);
        attempts_.at(socket).handshaking = true;
    }
    return handshake_step(socket, session, target);
}

ConnectStep PosixNetwork::handshake_step(int socket, TlsSession& session, const ConnectTarget& target) {
    switch (session.handshake()) {
        case TlsSession::Step::WantRead:
            return waiting(socket, ConnectWait::Readable, true);
        case TlsSession::Step::WantWrite:
            return waiting(socket, ConnectWait::Writable, true);
        case TlsSession::Step::Failed:
            return fail(socket, ConnectOutcome{-1, tls_failure::kHandshakeFailed, std::nullopt, session.failure_reason()});
        case TlsSession::Step::Done:
            break;
    }
    const std::optional<CertificateDigest> digest = session.peer_certificate_digest();
    if (!digest) return fail(socket, ConnectOutcome{-1, tls_failure::kHandshakeFailed, std::nullopt, "the hub showed no certificate"});
    if (target.pinned && *target.pinned != *digest) {
        return fail(socket, ConnectOutcome{-1, tls_failure::kKeyPrintMismatch, digest});
    }
    std::unique_lock guard(sessions_lock_);
    attempts_.erase(socket);
    return ConnectStep{ConnectWait::None, false, ConnectOutcome{socket, 0, digest}};
}

ConnectStep PosixNetwork::fail(int socket, ConnectOutcome outcome) {
    {
        std::unique_lock guard(sessions_lock_);
        attempts_.erase(socket);
        sessions_.erase(socket);
    }
    ::close(socket);
    outcome.socket = -1;
    return ConnectStep{ConnectWait::None, false, std::move(outcome)};
}

TlsSession* PosixNetwork::session_of(int socket) const {
    std::shared_lock guard(sessions_lock_);
    const auto found = sessions_.find(socket);
    return found == sessions_.end() ? nullptr : found->second.get();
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
    // A write that waits for the hub's bytes goes on once the socket is readable.
    const bool write_wants_read = for_writing && session != nullptr && session->write_wants_read();
    const bool poll_writable = (for_writing && !write_wants_read) || read_wants_write;
    pollfd entries[2];
    nfds_t count = 0;
    const int wake_fd = wake.open_fd();
    if (socket >= 0) entries[count++] = pollfd{socket, static_cast<short>(POLLIN | (poll_writable ? POLLOUT : 0)), 0};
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
            readiness.writable = for_writing && (entries[i].revents & (write_wants_read ? POLLIN : POLLOUT)) != 0;
        }
    }
    return readiness;
}

void PosixNetwork::close(int socket) {
    if (socket < 0) return;
    std::unique_ptr<TlsSession> session;
    bool finished = true;
    {
        std::unique_lock guard(sessions_lock_);
        finished = attempts_.erase(socket) == 0;
        const auto found = sessions_.find(socket);
        if (found != sessions_.end()) {
            session = std::move(found->second);
            sessions_.erase(found);
        }
    }
    // A handshake that never finished has no session to close.
    if (session && finished) session->shut_down();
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
