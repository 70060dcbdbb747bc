#pragma once
// The Network of the running program: IPv4 TCP over the system's sockets. Sockets are
// non-blocking, so a connect waits in poll for at most the connect timeout and
// no send or receive ever blocks a worker that holds a SendLock.

#include <memory>
#include <shared_mutex>
#include <unordered_map>

#include "platform/network.h"
#include "platform/tls_session.h"

namespace hw::platform {

// Connections of every hub worker go through one SystemNetwork. A TLS
// connection's session is found by its handle (the socket); only the worker
// that owns the connection reads or writes it, and the table's lock is held only
// to find, add or remove a session. A plain connection may be sent on by any
// thread (the sender keeps the sends apart).
class SystemNetwork final : public Network {
public:
    static constexpr int kConnectTimeoutMs = 30000;

    explicit SystemNetwork(int connect_timeout_ms = kConnectTimeoutMs)
        : connect_timeout_ms_(connect_timeout_ms) {}
    ~SystemNetwork() override;

    std::uint32_t resolve(const std::string& host) override;
    ConnectOutcome connect(const ConnectTarget& target) override;
    long receive(int socket, char* into, std::size_t room) override;
    long send(int socket, const char* bytes, std::size_t length) override;
    bool sends_from_any_thread(int socket) override;
    bool more_after_short_read(int socket) override;
    Readiness wait(int socket, bool for_writing, WakeSignal& wake, int timeout_ms) override;
    void close(int socket) override;

private:
    // Runs the handshake on a connected socket and checks the key print; the
    // socket is closed on failure.
    ConnectOutcome start_tls(int socket, const ConnectTarget& target);
    // Null for a plain connection.
    TlsSession* session_of(int socket) const;

    int connect_timeout_ms_;
    TlsContext tls_context_;
    mutable std::shared_mutex sessions_lock_;
    std::unordered_map<int, std::unique_ptr<TlsSession>> sessions_;
};

// Raises the soft limit of open descriptors to the hard limit: every connected
// hub holds a socket and a wake-up descriptor.
void raise_descriptor_limit();

}  // namespace hw::platform
