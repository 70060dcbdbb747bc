#pragma once
// The Network of the running program: IPv4 TCP over POSIX sockets. Sockets are
// non-blocking, so a connect waits in poll for at most the connect timeout and
// no send or receive ever blocks a worker that holds a SendLock.

#include "platform/network.h"

namespace hw::platform {

class PosixNetwork final : public Network {
public:
    static constexpr int kConnectTimeoutMs = 30000;

    explicit PosixNetwork(int connect_timeout_ms = kConnectTimeoutMs)
        : connect_timeout_ms_(connect_timeout_ms) {}

    std::uint32_t resolve(const std::string& host) override;
    ConnectOutcome connect(std::uint32_t address, std::uint16_t port) override;
    long receive(int socket, char* into, std::size_t room) override;
    long send(int socket, const char* bytes, std::size_t length) override;
    std::size_t pending(int socket) override;
    Readiness wait(int socket, bool for_writing, WakeSignal& wake, int timeout_ms) override;
    void close(int socket) override;

private:
    int connect_timeout_ms_;
};

// Raises the soft limit of open descriptors to the hard limit: every connected
// hub holds a socket and a wake-up descriptor.
void raise_descriptor_limit();

}  // namespace hw::platform
