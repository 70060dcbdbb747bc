#pragma once
// TLS under a hub connection (OpenSSL 3, or Schannel on Windows). The context
// holds what every TLS connection shares: TLS 1.2 or newer, and no check of the certificate's chain,
// since hubs use self-signed certificates and a pinned key print is the check
// that counts (as Direct Connect clients do it). A session runs over one
// connected non-blocking socket and never waits itself: each step says whether
// it needs the socket readable or writable first.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "platform/network.h"

namespace hw::platform {

class TlsContext {
public:
    TlsContext();
    ~TlsContext();
    TlsContext(const TlsContext&) = delete;
    TlsContext& operator=(const TlsContext&) = delete;

    // What the system's TLS keeps for all connections; its handshakes fail when
    // the system could not set it up.
    struct State;
    const State& state() const { return *state_; }

private:
    std::unique_ptr<State> state_;
};

class TlsSession {
public:
    // What a step needs before it can go on.
    enum class Step { Done, WantRead, WantWrite, Failed };

    // `server_name` is sent for hubs that serve several names; empty sends none.
    TlsSession(const TlsContext& context, int socket, const std::string& server_name);
    ~TlsSession();
    TlsSession(const TlsSession&) = delete;
    TlsSession& operator=(const TlsSession&) = delete;

    Step handshake();
    // After a failed handshake: why, in words.
    const std::string& failure_reason() const { return failure_reason_; }
    // After a finished handshake: the digest of the hub's certificate.
    std::optional<CertificateDigest> peer_certificate_digest() const;

    // As Network::receive and Network::send: a count, 0 (closed / nothing taken),
    // kFailed or kWouldBlock.
    long read(char* into, std::size_t room);
    long write(const char* bytes, std::size_t length);
    // Decrypted bytes held inside the session, which the socket no longer shows.
    std::size_t buffered() const;
    // The last read or write waits for the socket to take bytes.
    bool wants_write() const { return wants_write_; }
    // The last write needs bytes from the hub before it can go on: waiting for
    // the socket to take bytes would find it ready at once, again and again.
    bool write_wants_read() const { return write_wants_read_; }
    // Sends the closing alert without waiting for the answer.
    void shut_down();

private:
    struct State;
    std::unique_ptr<State> state_;
    bool wants_write_ = false;
    bool write_wants_read_ = false;
    std::string failure_reason_;
};

}  // namespace hw::platform
