#pragma once
// The IPv4 TCP operations a hub worker makes, plain or under TLS, behind one
// interface so the worker's passes can be driven by a fake network in tests. A
// connection is named by the handle connect() gave; the data pump uses it the
// same way whether TLS runs under it or not. Addresses are in
// host byte order (10.0.0.5 is 0x0A000005). Failures are Windows Sockets codes
// (socket_errors.h), since the status texts show those.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace hw::platform {

class WakeSignal;

// The SHA-256 digest of a hub's certificate in its DER encoding: what a key
// print names.
using CertificateDigest = std::array<unsigned char, 32>;

// The answer of a name look-up that may still run beside the worker that asked
// for it: written once by the look-up, read by the worker at its passes.
class LookupAnswer {
public:
    // The first IPv4 address of the name, 0 when there is none.
    void give(std::uint32_t address) { answer_.store(address, std::memory_order_release); }
    // Nothing while the look-up runs.
    std::optional<std::uint32_t> read() const {
        const std::uint64_t answer = answer_.load(std::memory_order_acquire);
        if (answer == kRunning) return std::nullopt;
        return static_cast<std::uint32_t>(answer);
    }

private:
    static constexpr std::uint64_t kRunning = ~std::uint64_t{0};
    std::atomic<std::uint64_t> answer_{kRunning};
};

// What to connect to: plain TCP, or TLS on top of it.
struct ConnectTarget {
    ConnectTarget(std::uint32_t to_address, std::uint16_t to_port, bool with_tls = false, std::string name = {},
                  std::optional<CertificateDigest> pinned_digest = {})
        : address(to_address), port(to_port), tls(with_tls), server_name(std::move(name)),
          pinned(pinned_digest) {}

    std::uint32_t address = 0;
    std::uint16_t port = 0;
    bool tls = false;
    // TLS only: the name sent to the hub (none for a dotted address), and the
    // digest the hub's certificate must have (none: any certificate).
    std::string server_name;
    std::optional<CertificateDigest> pinned;
};

// The end of a connection attempt: a connection handle, or -1 with the error
// code (a Windows Sockets code, or one of the TLS failures of socket_errors.h).
struct ConnectOutcome {
    ConnectOutcome(int handle = -1, std::uint32_t error_code = 0, std::optional<CertificateDigest> seen = {},
                   std::string why = {})
        : socket(handle), error(error_code), certificate(seen), reason(std::move(why)) {}

    int socket = -1;
    std::uint32_t error = 0;
    // Over TLS, once the handshake finished: the digest of the hub's certificate.
    std::optional<CertificateDigest> certificate;
    // A TLS failure in words (what OpenSSL or the check of the key print found);
    // empty when the code says it all.
    std::string reason;
};

// What a connection attempt waits for before its next step.
enum class ConnectWait { None, Readable, Writable };

// Where a connection attempt stands after a step. With `wait` None the attempt
// is over and `outcome` says how; otherwise `outcome.socket` is the attempt's
// handle, to wait on and to take further.
struct ConnectStep {
    ConnectWait wait = ConnectWait::None;
    bool handshaking = false;  // the TCP connection stands; the TLS handshake runs
    ConnectOutcome outcome;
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

    // Looks up the first IPv4 address of `host` without ever waiting: a dotted
    // address is answered at once, a name once its look-up ends (0 when there is
    // none; 0.0.0.0 is no address either). The caller reads the answer at its
    // passes, keeps the time, and gives up by dropping its share: the look-up
    // holds a share of its own until it ends.
    virtual std::shared_ptr<const LookupAnswer> start_resolve(const std::string& host) = 0;
    // Starts a TCP connection and, when asked, the TLS session on it, without
    // ever waiting: the caller waits on the handle as the step says and takes
    // the attempt on with continue_connect(), and gives up by closing the handle
    // (the caller keeps the time). A failed attempt's handle is closed already.
    virtual ConnectStep start_connect(const ConnectTarget& target) = 0;
    virtual ConnectStep continue_connect(int socket) = 0;

    // Receives at most `room` bytes: the count, 0 when the peer closed the
    // connection, kFailed on an error, kWouldBlock when nothing was waiting.
    virtual long receive(int socket, char* into, std::size_t room) = 0;
    // Sends what the socket takes now without waiting: the count (0 when it
    // takes nothing), or kFailed.
    virtual long send(int socket, const char* bytes, std::size_t length) = 0;
    // Whether send() may run on another thread while the connection's owner
    // receives: on a plain connection; not under TLS, whose session is one
    // object for both directions.
    virtual bool sends_from_any_thread(int socket) = 0;
    // After a receive that filled less than its room: whether more bytes may be
    // waiting already. Never on a plain connection, whose short read took all
    // the socket held; under TLS when the session holds decrypted bytes or the
    // socket holds more (a read returns one record at most).
    virtual bool more_after_short_read(int socket) = 0;
    // Waits until the socket is readable (or writable, when asked), the wake
    // signal is notified, or timeout_ms passed; 0 only looks. A socket of -1
    // waits for the wake signal alone.
    virtual Readiness wait(int socket, bool for_writing, WakeSignal& wake, int timeout_ms) = 0;
    // Closes a connection, or ends an attempt that has not finished.
    virtual void close(int socket) = 0;

    static constexpr long kFailed = -1;
    static constexpr long kWouldBlock = -2;
};

}  // namespace hw::platform
