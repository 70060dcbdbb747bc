#pragma once
// The IPv4 TCP operations a hub worker makes, behind one interface so the
// worker's passes can be driven by a fake network in tests. Addresses are in
// host byte order (10.0.0.5 is 0x0A000005). Failures are Windows Sockets codes
// (socket_errors.h), since the status texts show those.

#include <cstddef>
#include <cstdint>
#include <string>

namespace hw::platform {

class WakeSignal;

// A connection attempt: a socket handle, or -1 with the error code.
struct ConnectOutcome {
    int socket = -1;
    std::uint32_t error = 0;
};

// What ended a wait.
struct Readiness {
    bool readable = false;  // the socket has bytes or was closed by the peer
    bool writable = false;  // only reported when asked for
    bool woken = false;     // the wake signal was notified
};

class Network {
public:
    virtual ~Network() = default;

    // The first IPv4 address of `host`: a dotted address is taken as it is, a name
    // is looked up. 0 when there is none (0.0.0.0 is no address either).
    virtual std::uint32_t resolve(const std::string& host) = 0;
    // Opens a TCP connection; gives up after the connect timeout with 10060.
    virtual ConnectOutcome connect(std::uint32_t address, std::uint16_t port) = 0;

    // Receives at most `room` bytes: the count, 0 when the peer closed the
    // connection, kFailed on an error, kWouldBlock when nothing was waiting.
    virtual long receive(int socket, char* into, std::size_t room) = 0;
    // Sends what the socket takes now: the count (0 when it takes nothing), or kFailed.
    virtual long send(int socket, const char* bytes, std::size_t length) = 0;
    // Bytes waiting to be received.
    virtual std::size_t pending(int socket) = 0;
    // Waits until the socket is readable (or writable, when asked), the wake
    // signal is notified, or timeout_ms passed; 0 only looks. A socket of -1
    // waits for the wake signal alone.
    virtual Readiness wait(int socket, bool for_writing, WakeSignal& wake, int timeout_ms) = 0;
    virtual void close(int socket) = 0;

    static constexpr long kFailed = -1;
    static constexpr long kWouldBlock = -2;
};

}  // namespace hw::platform
