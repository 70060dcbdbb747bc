#include "platform/socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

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

ConnectOutcome PosixNetwork::connect(std::uint32_t address, std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) return {-1, winsock_code(errno)};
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
    while (true) {
        const ssize_t n = ::recv(socket, into, room, 0);
        if (n >= 0) return static_cast<long>(n);
        if (errno == EINTR) continue;
        return (errno == EAGAIN || errno == EWOULDBLOCK) ? kWouldBlock : kFailed;
    }
}

long PosixNetwork::send(int socket, const char* bytes, std::size_t length) {
    while (true) {
        // MSG_NOSIGNAL: a hub that went away gives an error, not a SIGPIPE.
        const ssize_t n = ::send(socket, bytes, length, MSG_NOSIGNAL);
        if (n >= 0) return static_cast<long>(n);
        if (errno == EINTR) continue;
        return (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : kFailed;
    }
}

std::size_t PosixNetwork::pending(int socket) {
    int count = 0;
    if (::ioctl(socket, FIONREAD, &count) != 0 || count < 0) return 0;
    return static_cast<std::size_t>(count);
}

Readiness PosixNetwork::wait(int socket, bool for_writing, WakeSignal& wake, int timeout_ms) {
    pollfd entries[2];
    nfds_t count = 0;
    const int wake_fd = wake.open_fd();
    if (socket >= 0) {
        entries[count++] = pollfd{socket, static_cast<short>(POLLIN | (for_writing ? POLLOUT : 0)), 0};
    }
    if (wake_fd >= 0) entries[count++] = pollfd{wake_fd, POLLIN, 0};
    Readiness readiness;
    if (::poll(entries, count, timeout_ms) <= 0) return readiness;
    for (nfds_t i = 0; i < count; ++i) {
        if (entries[i].fd == wake_fd) {
            readiness.woken = (entries[i].revents & POLLIN) != 0;
        } else {
            // An error or hang-up reads as readable: the receive then reports it.
            readiness.readable = (entries[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
            readiness.writable = (entries[i].revents & POLLOUT) != 0;
        }
    }
    return readiness;
}

void PosixNetwork::close(int socket) {
    if (socket >= 0) ::close(socket);
}

void raise_descriptor_limit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace hw::platform
