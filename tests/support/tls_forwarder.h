#pragma once
// Plain TCP on a loopback port carried over TLS to a hub (socat, a Debian
// package), so a plain test client can join a hub that speaks only TLS.

#include <sys/types.h>

#include <cstdint>

#include "support/temp_folder.h"

namespace hw::test {

class TlsForwarder {
public:
    // socat's own messages go to "socat.log" in `folder`.
    TlsForwarder(const TempFolder& folder, std::uint16_t hub_port);
    ~TlsForwarder();
    TlsForwarder(const TlsForwarder&) = delete;
    TlsForwarder& operator=(const TlsForwarder&) = delete;

    // Waits until the forwarder accepts connections; false when it did not start.
    bool started() const;
    std::uint16_t port() const { return port_; }

private:
    std::uint16_t port_;
    pid_t pid_ = -1;
};

}  // namespace hw::test
