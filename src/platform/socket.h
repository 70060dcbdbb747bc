#pragma once
// The Network of the running program: IPv4 TCP over the system's sockets. Sockets are
// non-blocking: a connect and a TLS handshake go on step by step as the socket
// becomes ready, and no send or receive ever blocks a worker that holds a
// SendLock.

#include <functional>
#include <memory>
#include <shared_mutex>
#include <unordered_map>

#include "platform/network.h"
#include "platform/tls_session.h"

namespace hw::platform {

// Connections of every hub worker go through one SystemNetwork. A name is looked
// up on a short-lived thread of its own, so no worker waits for the system's
// resolver. A TLS
// connection's session is found by its handle (the socket); only the worker
// that owns the connection reads or writes it, and the table's lock is held only
// to find, add or remove a session. A plain connection may be sent on by any
// thread (the sender keeps the sends apart).
class SystemNetwork final : public Network {
public:
    // How a name is looked up, on the look-up's own thread: the first IPv4
    // address, 0 when there is none. The system's resolver unless a test gives another.
    using NameLookup = std::function<std::uint32_t(const std::string& host)>;

    explicit SystemNetwork(NameLookup look_up = {});
    ~SystemNetwork() override;
    SystemNetwork(const SystemNetwork&) = delete;
    SystemNetwork& operator=(const SystemNetwork&) = delete;

    std::shared_ptr<const LookupAnswer> start_resolve(const std::string& host) override;
    ConnectStep start_connect(const ConnectTarget& target) override;
    ConnectStep continue_connect(int socket) override;
    long receive(int socket, char* into, std::size_t room) override;
    long send(int socket, const char* bytes, std::size_t length) override;
    bool sends_from_any_thread(int socket) override;
    bool more_after_short_read(int socket) override;
    Readiness wait(int socket, bool for_writing, WakeSignal& wake, int timeout_ms) override;
    void close(int socket) override;

private:
    // An attempt that has not finished: what it connects to, and whether its
    // TLS handshake runs (its session is then in sessions_).
    struct Attempt {
        ConnectTarget target;
        bool handshaking = false;
    };

    // The TCP connect on `socket` finished: a plain connection is made, a TLS one starts its handshake.
    ConnectStep connected(int socket, const ConnectTarget& target);
    // One step of the handshake, and the key print check once it finished.
    ConnectStep handshake_step(int socket, TlsSession& session, const ConnectTarget& target);
    // Ends an attempt: the handle is closed and forgotten.
    ConnectStep fail(int socket, ConnectOutcome outcome);
    // Null for a plain connection.
    TlsSession* session_of(int socket) const;

    NameLookup look_up_;
    TlsContext tls_context_;
    // Both tables are guarded by one lock, held only to find, add or remove an entry.
    mutable std::shared_mutex sessions_lock_;
    std::unordered_map<int, std::unique_ptr<TlsSession>> sessions_;
    std::unordered_map<int, Attempt> attempts_;
};

// Raises the soft limit of open descriptors to the hard limit: every connected
// hub holds a socket and a wake-up descriptor.
void raise_descriptor_limit();

}  // namespace hw::platform
