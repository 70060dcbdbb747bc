/*
 * The POSIX side of the socket calls, plus the raising of the descriptor limit. Sockets are made
 * non-blocking, so a connect is started here, watched with connect_finished and judged with
 * connect_error. Calls cut short by a signal are repeated, and the errors handed out as codes go
 * through winsock_code.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/socket.h"
#include "platform/socket_calls.h"
#include "platform/socket_errors.h"

namespace hw::platform {
namespace socket_calls {

// `address` is written only on success, in host byte order; on false it keeps its old value.
bool parse_dotted(const std::string& host, std::uint32_t& address) {
    in_addr dotted{};
    if (::inet_aton(host.c_str(), &dotted) == 0) return false;
    address = ntohl(dotted.s_addr);
    return true;
}

int start_tcp(std::uint32_t address, std::uint16_t port, bool& in_progress, std::uint32_t& error) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) {
        error = winsock_code(errno);
        return -1;
    }
    // Every command the bot sends is one small write that should leave at once,
    // not wait for the hub to acknowledge the one before.
    const int no_delay = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &no_delay, sizeof no_delay);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = htonl(address);
    // errno is saved at once, because the close below may change it before it is turned into a
    // code.
    const int failed = ::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0 ? 0 : errno;
    if (failed != 0 && failed != EINPROGRESS) {
        ::close(fd);
        error = winsock_code(failed);
        return -1;
    }
    // False means the connect finished on the spot, and the caller goes on without waiting for
    // writability.
    in_progress = failed == EINPROGRESS;
    return fd;
}

// A poll with no timeout only looks at the present state. A connect that ends, well or badly,
// makes the socket ready.
bool connect_finished(int socket) {
    pollfd entry{socket, POLLOUT, 0};
    int ready = 0;
    do {
        ready = ::poll(&entry, 1, 0);
    } while (ready < 0 && errno == EINTR);
    return ready != 0;  // an error shows too, and connect_error then names it
}

// Reading SO_ERROR also clears it, so a second call would report success for the same failed
// connect. If the question itself fails, its errno is the answer.
std::uint32_t connect_error(int socket) {
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
    return error == 0 ? 0 : winsock_code(error);
}

// 0 means the hub closed its side (or `room` was 0); nothing to read yet is kWouldBlock, so the
// two are not confused.
long receive(int socket, char* into, std::size_t room) {
    while (true) {
        const ssize_t n = ::recv(socket, into, room, 0);
        if (n >= 0) return static_cast<long>(n);
        if (errno == EINTR) continue;
        return (errno == EAGAIN || errno == EWOULDBLOCK) ? Network::kWouldBlock : Network::kFailed;
    }
}

// Unlike receive, a full send buffer gives 0, meaning no bytes taken. A count below `length` is
// possible too, and the rest is left to the caller.
long send(int socket, const char* bytes, std::size_t length) {
    while (true) {
        // MSG_NOSIGNAL: a hub that went away gives an error, not a SIGPIPE.
        // MSG_DONTWAIT: never waits, whichever thread sends.
        const ssize_t n = ::send(socket, bytes, length, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n >= 0) return static_cast<long>(n);
        if (errno == EINTR) continue;
        return (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : Network::kFailed;
    }
}

std::size_t waiting_bytes(int socket) {
    int count = 0;
    return ::ioctl(socket, FIONREAD, &count) == 0 && count > 0 ? static_cast<std::size_t>(count) : 0;
}

void close(int socket) { ::close(socket); }

int poll(std::span<PollEntry> entries, int timeout_ms) {
    std::vector<pollfd> polled(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        polled[i] = pollfd{entries[i].socket,
                           static_cast<short>((entries[i].for_reading ? POLLIN : 0) | (entries[i].for_writing ? POLLOUT : 0)),
                           0};
    }
    int ready = 0;
    do {
        ready = ::poll(polled.data(), polled.size(), timeout_ms);
    } while (ready < 0 && errno == EINTR);
    for (std::size_t i = 0; i < entries.size() && ready > 0; ++i) {
        // A hang-up or an error counts as readable although it was not asked for; poll reports
        // both regardless of the requested events.
        entries[i].readable = (polled[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
        entries[i].writable = (polled[i].revents & POLLOUT) != 0;
    }
    return ready;
}

}  // namespace socket_calls

// A process may raise its soft limit up to the hard one without special rights. If either call
// fails, the limit stays as it was and the program goes on.
void raise_descriptor_limit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace hw::platform
