#pragma once
// A TLS listener in front of a plain hub, for tests: it listens on 127.0.0.1 on
// a port of the system's choosing, takes the TLS handshake with a certificate
// made at test time (`openssl req`), and forwards the decrypted bytes both ways
// between each TLS connection and a new plain connection to the hub. Two faults
// can be asked for: a listener that never answers the handshake, and one that
// sends half of its first record from the hub and then closes.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_folder.h"

namespace hw::test {

// A self-signed certificate and its key, made with the openssl tool, and the
// key print that Direct Connect clients would pin for it, computed with the
// openssl and base32 tools (not with the code under test).
class TestCertificate {
public:
    TestCertificate();
    std::string certificate_file() const { return folder_.file("hub.crt"); }
    std::string key_file() const { return folder_.file("hub.key"); }
    // "SHA256/<base32>".
    const std::string& key_print() const { return key_print_; }

private:
    TempFolder folder_;
    std::string key_print_;
};

enum class TlsFault {
    None,
    NeverHandshake,       // accepts, reads, never answers
    CloseInFirstRecord,   // the hub's first bytes leave as half a record, then the connection closes
    // Over TLS 1.2, after the handshake: asks to renegotiate and presents the
    // other certificate in it; the hub is reached only once that succeeded.
    RenegotiateWithOtherCertificate,
    // Not a fault: the hub's first bytes leave in the same send as the end of
    // the handshake, so the client receives both at once.
    FirstRecordWithTheHandshakesEnd,
};

class TlsFrontEnd {
public:
    TlsFrontEnd(const TestCertificate& certificate, std::uint16_t hub_port, TlsFault fault = TlsFault::None,
                const TestCertificate* other_certificate = nullptr);
    ~TlsFrontEnd();
    TlsFrontEnd(const TlsFrontEnd&) = delete;
    TlsFrontEnd& operator=(const TlsFrontEnd&) = delete;

    std::uint16_t port() const { return port_; }
    // "nmdcs://127.0.0.1:<port>", followed by `suffix` (for example "/?kp=...").
    std::string address(const std::string& suffix = {}) const;
    std::size_t accepted() const { return accepted_.load(); }
    // Renegotiations the client took part in to the end, and ones it refused.
    std::size_t renegotiated() const { return renegotiated_.load(); }
    std::size_t renegotiations_refused() const { return renegotiations_refused_.load(); }

private:
    void serve();
    void forward(int client);
    // Switches the session to the other certificate and asks the client to renegotiate.
    void ask_renegotiation(void* ssl);

    std::uint16_t hub_port_;
    TlsFault fault_;
    void* context_ = nullptr;  // SSL_CTX, kept out of the header
    int listen_fd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<std::size_t> accepted_{0};
    std::atomic<std::size_t> renegotiated_{0};
    std::atomic<std::size_t> renegotiations_refused_{0};
    std::string other_certificate_file_;
    std::string other_key_file_;
    std::mutex lock_;
    std::vector<std::thread> connections_;
    std::thread server_;
};

}  // namespace hw::test
