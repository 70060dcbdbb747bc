#include <winsock2.h>
#include <ws2tcpip.h>

#include <climits>
#include <vector>

#include "platform/socket.h"
#include "platform/socket_calls.h"
#include "platform/socket_errors.h"

namespace hw::platform {
namespace {

// Winsock is started once, before the first socket, and stays up for the process.
const bool kWinsockStarted = [] {
    WSADATA data{};
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
}();

SOCKET as_socket(int socket) { return static_cast<SOCKET>(socket); }

}  // namespace

namespace socket_calls {

bool parse_dotted(const std::string& host, std::uint32_t& address) {
    // inet_pton takes only the four-part dotted form, as a hub address is written.
    in_addr dotted{};
    if (::inet_pton(AF_INET, host.c_str(), &dotted) != 1) return false;
    address = ntohl(dotted.s_addr);
    return true;
}

int start_tcp(std::uint32_t address, std::uint16_t port, bool& in_progress, std::uint32_t& error) {
    if (!kWinsockStarted) {
        error = winsock::kNetworkDown;
        return -1;
    }
    const SOCKET s = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) {
        error = winsock_code(::WSAGetLastError());
        return -1;
    }
    u_long non_blocking = 1;
    ::ioctlsocket(s, FIONBIO, &non_blocking);
    // Every command the bot sends is one small write that should leave at once.
    const BOOL no_delay = TRUE;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&no_delay), sizeof no_delay);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = htonl(address);
    const int failed = ::connect(s, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0 ? 0 : ::WSAGetLastError();
    if (failed != 0 && failed != WSAEWOULDBLOCK) {
        ::closesocket(s);
        error = winsock_code(failed);
        return -1;
    }
    in_progress = failed == WSAEWOULDBLOCK;
    return static_cast<int>(s);
}

bool connect_finished(int socket) {
    // select, not WSAPoll: older Windows 10 releases never report a refused
    // connection to WSAPoll.
    fd_set writable;
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(as_socket(socket), &writable);
    FD_SET(as_socket(socket), &failed);
    timeval now{0, 0};
    return ::select(0, nullptr, &writable, &failed, &now) != 0;
}

std::uint32_t connect_error(int socket) {
    int error = 0;
    int size = sizeof error;
    if (::getsockopt(as_socket(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0)
        error = ::WSAGetLastError();
    return error == 0 ? 0 : winsock_code(error);
}

long receive(int socket, char* into, std::size_t room) {
    const int n = ::recv(as_socket(socket), into, room > INT_MAX ? INT_MAX : static_cast<int>(room), 0);
    if (n >= 0) return n;
    return ::WSAGetLastError() == WSAEWOULDBLOCK ? Network::kWouldBlock : Network::kFailed;
}

long send(int socket, const char* bytes, std::size_t length) {
    // The socket is non-blocking, so a send takes what fits and never waits.
    const int n = ::send(as_socket(socket), bytes, length > INT_MAX ? INT_MAX : static_cast<int>(length), 0);
    if (n >= 0) return n;
    return ::WSAGetLastError() == WSAEWOULDBLOCK ? 0 : Network::kFailed;
}

std::size_t waiting_bytes(int socket) {
    u_long count = 0;
    return ::ioctlsocket(as_socket(socket), FIONREAD, &count) == 0 ? count : 0;
}

void close(int socket) { ::closesocket(as_socket(socket)); }

int poll(std::span<PollEntry> entries, int timeout_ms) {
    std::vector<WSAPOLLFD> polled(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        polled[i] = WSAPOLLFD{as_socket(entries[i].socket),
                              static_cast<SHORT>((entries[i].for_reading ? POLLRDNORM : 0) |
                                                 (entries[i].for_writing ? POLLWRNORM : 0)),
                              0};
    }
    const int ready = ::WSAPoll(polled.data(), static_cast<ULONG>(entries.size()), timeout_ms);
    for (std::size_t i = 0; i < entries.size() && ready > 0; ++i) {
        entries[i].readable = (polled[i].revents & (POLLRDNORM | POLLHUP | POLLERR)) != 0;
        entries[i].writable = (polled[i].revents & POLLWRNORM) != 0;
    }
    return ready;
}

}  // namespace socket_calls

// Windows sets no limit on open sockets that a process could raise.
void raise_descriptor_limit() {}

}  // namespace hw::platform
