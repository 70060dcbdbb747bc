/*
 * Runs plain and TLS connections over non-blocking sockets. A connect is kept in attempts_ while
 * the caller waits as each returned step says and calls continue_connect again; once TCP is up, a
 * TLS target gets a session in sessions_. From then on, a socket found in sessions_ is read and
 * written through its session, and one not found there goes straight to the system calls. One lock
 * guards both tables but is not held during network calls, so a session in use relies on its
 * worker not closing the socket meanwhile.
 */
#include "platform/socket.h"

#include <mutex>
#include <span>
#include <system_error>
#include <thread>

#include "platform/socket_calls.h"
#include "platform/socket_errors.h"
#include "platform/system_sockets.h"
#include "platform/thread_name.h"
#include "platform/wake_signal.h"

namespace hw::platform {

// Blocks for as long as the resolver takes, which is why start_resolve runs it on a thread of its
// own. A failed look-up and a name without an address both give 0.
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

SystemNetwork::SystemNetwork(NameLookup look_up)
    : look_up_(look_up ? std::move(look_up) : NameLookup(socket_calls::look_up)) {}

// Returns at once in every case: a dotted address is answered already, while a name is answered
// later by the thread, through the shared answer.
std::shared_ptr<const LookupAnswer> SystemNetwork::start_resolve(const std::string& host) {
    auto answer = std::make_shared<LookupAnswer>();
    std::uint32_t address = 0;
    if (socket_calls::parse_dotted(host, address)) {
        answer->give(address);
        return answer;
    }
    try {
        // Detached, with its own share of the answer and its own copies of the
        // name and the look-up: a worker that gives up or ends, a hub that is
        // freed and the program's exit never wait for a resolver that does not
        // answer, and nothing the thread touches is freed under it. At exit the
        // process ends it wherever it stands.
        std::thread([answer, host, look_up = look_up_] {
            name_this_thread("name look-up");
            answer->give(look_up(host));
        }).detach();
    } catch (const std::system_error&) {
        answer->give(0);  // no thread to be had: the look-up fails, and the reconnect wait tries again
    }
    return answer;
}

namespace {

bool is_dotted_address(const std::string& host) {
    std::uint32_t address = 0;
    return socket_calls::parse_dotted(host, address);
}

// The outcome carries the open socket even though the connect is not finished, so the caller can
// wait on it and pass it to continue_connect.
ConnectStep waiting(int socket, ConnectWait wait, bool handshaking) {
    return ConnectStep{wait, handshaking, ConnectOutcome{socket}};
}

}  // namespace

SystemNetwork::~SystemNetwork() = default;

ConnectStep SystemNetwork::start_connect(const ConnectTarget& target) {
    bool in_progress = false;
    std::uint32_t error = 0;
    const int fd = socket_calls::start_tcp(target.address, target.port, in_progress, error);
    if (fd < 0) return ConnectStep{ConnectWait::None, false, ConnectOutcome{-1, error}};
    {
        std::unique_lock guard(sessions_lock_);
        // Descriptor numbers are used again after a close, so an entry under this number is
        // overwritten, not kept.
        attempts_.insert_or_assign(fd, Attempt{target});
    }
    return in_progress ? waiting(fd, ConnectWait::Writable, false) : connected(fd, target);
}

// Takes one step without waiting: a handshake step if the session exists, otherwise a look at how
// the TCP connect stands. A socket with no attempt, such as one already connected, gives
// kNotASocket.
ConnectStep SystemNetwork::continue_connect(int socket) {
    Attempt attempt{ConnectTarget{0, 0}};
    TlsSession* session = nullptr;
    {
        std::shared_lock guard(sessions_lock_);
        const auto found = attempts_.find(socket);
        if (found == attempts_.end()) {
            return ConnectStep{ConnectWait::None, false, ConnectOutcome{-1, winsock::kNotASocket}};
        }
        // The steps below run without the lock and may erase the entry, so they work on a copy.
        attempt = found->second;
        // A handshaking attempt has its session in the table, because connected() sets both under
        // one hold of the lock; at() relies on that.
        if (attempt.handshaking) session = sessions_.at(socket).get();
    }
    if (session != nullptr) return handshake_step(socket, *session, attempt.target);
    // Asked before connect_error: a connect still under way has no error yet and would pass for a
    // success.
    if (!socket_calls::connect_finished(socket)) return waiting(socket, ConnectWait::Writable, false);
    if (const std::uint32_t error = socket_calls::connect_error(socket); error != 0)
        return fail(socket, ConnectOutcome{-1, error});
    return connected(socket, attempt.target);
}

ConnectStep SystemNetwork::connected(int socket, const ConnectTarget& target) {
    if (!target.tls) {
        std::unique_lock guard(sessions_lock_);
        attempts_.erase(socket);
        return ConnectStep{ConnectWait::None, false, ConnectOutcome{socket}};
    }
    // The session gets a server name only when the target has a real one; the TLS server name
    // extension does not carry IP addresses.
    auto made = std::make_unique<TlsSession>(tls_context_, socket,
                                             is_dotted_address(target.server_name) ? std::string() : target.server_name);
    // The reference stays good after the move into the table, since only the pointer moves and not
    // the session.
    TlsSession& session = *made;
    {
        std::unique_lock guard(sessions_lock_);
        sessions_[socket] = std::move(made);
        attempts_.at(socket).handshaking = true;
    }
    // The first handshake step is taken now, since no readiness event need come before the
    // client's opening message.
    return handshake_step(socket, session, target);
}

ConnectStep SystemNetwork::handshake_step(int socket, TlsSession& session, const ConnectTarget& target) {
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
    // The key print can be compared only now that the handshake is done. With no pinned digest
    // nothing is compared, and the caller gets the digest in the outcome; a mismatch also returns
    // the digest that was seen.
    const std::optional<CertificateDigest> digest = session.peer_certificate_digest();
    if (!digest) return fail(socket, ConnectOutcome{-1, tls_failure::kHandshakeFailed, std::nullopt, "the hub showed no certificate"});
    if (target.pinned && *target.pinned != *digest) {
        return fail(socket, ConnectOutcome{-1, tls_failure::kKeyPrintMismatch, digest});
    }
    std::unique_lock guard(sessions_lock_);
    // Only the attempt goes; the session stays for receive and send. close() takes the missing
    // attempt as the sign that the connect finished.
    attempts_.erase(socket);
    return ConnectStep{ConnectWait::None, false, ConnectOutcome{socket, 0, digest}};
}

// The entries go before the socket is closed. After the close, another worker may get the same
// number for a new connection, and its entries would be the ones erased.
ConnectStep SystemNetwork::fail(int socket, ConnectOutcome outcome) {
    {
        std::unique_lock guard(sessions_lock_);
        attempts_.erase(socket);
        sessions_.erase(socket);
    }
    socket_calls::close(socket);
    outcome.socket = -1;
    return ConnectStep{ConnectWait::None, false, std::move(outcome)};
}

// The pointer is used after the lock is released. Other workers adding or removing their own
// sessions do not move this one, as the table holds it by pointer.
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

// On a plain socket a short read means it was drained. A TLS read can stop short while decrypted
// bytes remain in the session or further bytes wait on the socket.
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
    // A write that waits for the hub's bytes goes on once the socket is readable.
    const bool write_wants_read = for_writing && session != nullptr && session->write_wants_read();
    // The two sides can cross over: a write waiting for the hub's bytes does not ask for
    // writability, which would wake the loop at once for nothing, while a read waiting to send
    // does ask.
    const bool poll_writable = (for_writing && !write_wants_read) || read_wants_write;
    socket_calls::PollEntry entries[2];
    std::size_t count = 0;
    const int wake_socket = wake.open_fd();
    const std::size_t socket_entry = count;
    // Either entry may be left out, so the positions are remembered: with socket -1, the wake-up
    // entry is at 0 instead of 1.
    if (socket >= 0) entries[count++] = {socket, true, poll_writable};
    const std::size_t wake_entry = count;
    if (wake_socket >= 0) entries[count++] = {wake_socket, true, false};
    Readiness readiness;
    // Set before the poll, so buffered bytes are reported even when the poll finds nothing ready.
    readiness.readable = session != nullptr && session->buffered() > 0;
    if (socket_calls::poll(std::span(entries, count), timeout_ms) <= 0) return readiness;
    if (socket >= 0) {
        // An error or hang-up reads as readable: the receive then reports it.
        const socket_calls::PollEntry& entry = entries[socket_entry];
        // Readiness is turned back into what the caller can do: a writable socket counts as
        // readable when the read was waiting to send, and a readable one as writable when the
        // write was waiting for bytes.
        readiness.readable = readiness.readable || entry.readable || (read_wants_write && entry.writable);
        readiness.writable = for_writing && (write_wants_read ? entry.readable : entry.writable);
    }
    if (wake_socket >= 0) readiness.woken = entries[wake_entry].readable;
    return readiness;
}

void SystemNetwork::close(int socket) {
    if (socket < 0) return;
    std::unique_ptr<TlsSession> session;
    bool finished = true;
    {
        std::unique_lock guard(sessions_lock_);
        // Nothing erased means the attempt had already ended in a connection.
        finished = attempts_.erase(socket) == 0;
        const auto found = sessions_.find(socket);
        if (found != sessions_.end()) {
            // Taken out of the table so that the shutdown runs without the lock and does not hold
            // up other workers.
            session = std::move(found->second);
            sessions_.erase(found);
        }
    }
    // A handshake that never finished has no session to close.
    if (session && finished) session->shut_down();
    // The session was made on this socket, so it is freed while the number still belongs to it.
    session.reset();
    socket_calls::close(socket);
}


}  // namespace hw::platform
