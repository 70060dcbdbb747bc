#include <winsock2.h>

#include "platform/socket_calls.h"
#include "platform/wake_signal.h"

namespace hw::platform {
namespace {

// WSAPoll waits on sockets only, so the wake-up is a UDP socket on loopback
// connected to itself: a notification is a datagram it sends itself.
SOCKET open_self_connected_socket() {
    const SOCKET s = ::WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) return s;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof address;
    u_long non_blocking = 1;
    if (::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
        ::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::ioctlsocket(s, FIONBIO, &non_blocking) != 0) {
        ::closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

}  // namespace

WakeSignal::~WakeSignal() {
    const int fd = fd_.load();
    if (fd >= 0) socket_calls::close(fd);
}

int WakeSignal::open_fd() {
    int fd = fd_.load(std::memory_order_acquire);
    if (fd >= 0) return fd;
    // Winsock was started before main (socket_windows.cpp).
    const SOCKET created = open_self_connected_socket();
    if (created == INVALID_SOCKET) return -1;
    if (fd_.compare_exchange_strong(fd, static_cast<int>(created), std::memory_order_acq_rel)) {
        return static_cast<int>(created);
    }
    ::closesocket(created);  // another thread opened it first
    return fd;
}

void WakeSignal::notify() {
    const int fd = fd_.load(std::memory_order_acquire);
    if (fd < 0) return;
    const char one = 1;
    ::send(static_cast<SOCKET>(fd), &one, 1, 0);
}

void WakeSignal::clear() {
    const int fd = fd_.load(std::memory_order_acquire);
    if (fd < 0) return;
    char taken[64];
    while (::recv(static_cast<SOCKET>(fd), taken, sizeof taken, 0) > 0) {
    }
}

}  // namespace hw::platform
