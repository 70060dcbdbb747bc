/*
 * Accepts TLS connections on a loopback port and carries their plain bytes to and from a hub,
 * misbehaving in the one way the chosen fault asks for. The constructor loads the certificate,
 * opens the port and starts the accepting thread, which gives each client a thread of its own
 * running forward(). There the session reads and writes memory buffers only, and the code moves
 * the bytes between these and the sockets. The threads watch a shared stop flag, and the
 * destructor joins them before it frees what they use.
 */
#include "support/tls_front_end.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/bio.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

namespace hw::test {
namespace {

// Returns what the command wrote to its standard output, or an empty string when it cannot be
// started; the caller's length check catches that.
std::string command_output(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    std::array<char, 256> chunk{};
    while (const std::size_t n = std::fread(chunk.data(), 1, chunk.size(), pipe)) output.append(chunk.data(), n);
    ::pclose(pipe);
    return output;
}

int listen_on_loopback(std::uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Zero initialisation leaves the port 0, so the system picks a free one, and getsockname then
    // tells which.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof local;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 || ::listen(fd, 64) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0) {
        throw std::runtime_error("tls front end: cannot listen");
    }
    port = ntohs(local.sin_port);
    return fd;
}

int connect_to_loopback(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    peer.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that
        // would end the test process. One send may take only part of the bytes, hence the loop.
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Everything the session wrote into its outgoing memory buffer.
std::string drain(BIO* outgoing) {
    std::string bytes;
    std::array<char, 4096> chunk{};
    int n = 0;
    // Reading an empty memory buffer gives a value of 0 or less, which ends the loop.
    while ((n = BIO_read(outgoing, chunk.data(), static_cast<int>(chunk.size()))) > 0) {
        bytes.append(chunk.data(), static_cast<std::size_t>(n));
    }
    return bytes;
}

}  // namespace

TestCertificate::TestCertificate() {
    const std::string make = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
                             "-subj /CN=hubweaver-test -keyout '" + key_file() + "' -out '" + certificate_file() +
                             "' 2>/dev/null";
    if (std::system(make.c_str()) != 0) throw std::runtime_error("openssl req failed");
    // The print is the SHA-256 of the certificate in DER form, written in Base32 without padding.
    const std::string print = command_output("openssl x509 -outform der -in '" + certificate_file() +
                                             "' | openssl dgst -sha256 -binary | base32 -w0 | tr -d '='");
    // 32 hash bytes are 256 bits, and at 5 bits a character they need 52 characters; another
    // length means that a step of the pipeline failed.
    if (print.size() != 52) throw std::runtime_error("no key print from openssl and base32");
    key_print_ = "SHA256/" + print;
}

TlsFrontEnd::TlsFrontEnd(const TestCertificate& certificate, std::uint16_t hub_port, TlsFault fault,
                         const TestCertificate* other_certificate)
    : hub_port_(hub_port), fault_(fault) {
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (other_certificate != nullptr) {
        other_certificate_file_ = other_certificate->certificate_file();
        other_key_file_ = other_certificate->key_file();
    }
    // TLS 1.3 has no renegotiation.
    if (context != nullptr && fault == TlsFault::RenegotiateWithOtherCertificate)
        SSL_CTX_set_max_proto_version(context, TLS1_2_VERSION);
    if (context == nullptr ||
        SSL_CTX_use_certificate_file(context, certificate.certificate_file().c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(context, certificate.key_file().c_str(), SSL_FILETYPE_PEM) != 1) {
        throw std::runtime_error("tls front end: certificate not usable");
    }
    context_ = context;
    // The port is open and known before the thread starts, so a client may connect as soon as the
    // constructor returns.
    listen_fd_ = listen_on_loopback(port_);
    server_ = std::thread([this] { serve(); });
}

TlsFrontEnd::~TlsFrontEnd() {
    stopping_ = true;
    // The accepting thread has to end first, since it is the one that adds to connections_; after
    // that the list can be walked without the lock. The context goes last, when no session uses
    // it.
    server_.join();
    for (std::thread& connection : connections_) connection.join();
    ::close(listen_fd_);
    SSL_CTX_free(static_cast<SSL_CTX*>(context_));
}

std::string TlsFrontEnd::address(const std::string& suffix) const {
    return "nmdcs://127.0.0.1:" + std::to_string(port_) + suffix;
}

void TlsFrontEnd::serve() {
    while (!stopping_) {
        pollfd entry{listen_fd_, POLLIN, 0};
        // The 20 ms limit lets the loop look at the stop flag even when nobody connects.
        if (::poll(&entry, 1, 20) <= 0) continue;
        const int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        ++accepted_;
        std::lock_guard guard(lock_);
        connections_.emplace_back([this, client] { forward(client); });
    }
}

// The session works on memory buffers, so the front end decides what reaches
// the wire and when: that is how it sends half a record.
void TlsFrontEnd::forward(int client) {
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(context_));
    BIO* incoming = BIO_new(BIO_s_mem());
    BIO* outgoing = BIO_new(BIO_s_mem());
    // The session now owns both buffers, and SSL_free releases them with it.
    SSL_set_bio(ssl, incoming, outgoing);
    SSL_set_accept_state(ssl);
    int hub = -1;
    bool open = true;
    bool renegotiation_asked = false;
    std::array<char, 16384> chunk{};
    while (open && !stopping_) {
        // Until the hub is connected its descriptor is -1 and only the first entry is polled.
        pollfd entries[2] = {{client, POLLIN, 0}, {hub, POLLIN, 0}};
        if (::poll(entries, hub >= 0 ? 2 : 1, 20) <= 0) continue;
        if (entries[0].revents != 0) {
            const ssize_t n = ::recv(client, chunk.data(), chunk.size(), 0);
            if (n <= 0) break;
            // The client's bytes are read and dropped, so it waits for an answer while the
            // connection stays open.
            if (fault_ == TlsFault::NeverHandshake) continue;
            BIO_write(incoming, chunk.data(), static_cast<int>(n));
            // Goes as far as the bytes received so far allow; a handshake takes several rounds of
            // this loop.
            if (!SSL_is_init_finished(ssl)) SSL_do_handshake(ssl);
            // The hub is not connected until the renegotiation is done, so none of its data can
            // reach the client before that.
            if (fault_ == TlsFault::RenegotiateWithOtherCertificate && SSL_is_init_finished(ssl) && hub < 0) {
                if (!renegotiation_asked) {
                    ask_renegotiation(ssl);
                    renegotiation_asked = true;
                } else {
                    // The client's answer is read as the session reads data.
                    const int read = SSL_read(ssl, chunk.data(), static_cast<int>(chunk.size()));
                    // Lack of data only means waiting for another round; any other failure counts
                    // as the client's refusal and ends the connection.
                    if (read <= 0 && SSL_get_error(ssl, read) != SSL_ERROR_WANT_READ) {
                        ++renegotiations_refused_;
                        break;
                    }
                    // No longer pending means that the new handshake has finished with the other
                    // certificate.
                    if (SSL_renegotiate_pending(ssl) == 0) {
                        ++renegotiated_;
                        hub = connect_to_loopback(hub_port_);
                    }
                }
            } else if (SSL_is_init_finished(ssl) && hub < 0) {
                hub = connect_to_loopback(hub_port_);
                pollfd first{hub, POLLIN, 0};
                // Waits up to 5 seconds for the hub's greeting and encrypts it before anything is
                // drained. The end of the handshake and the first record then lie in the same
                // buffer and leave in one send_all call.
                if (fault_ == TlsFault::FirstRecordWithTheHandshakesEnd && ::poll(&first, 1, 5000) > 0) {
                    const ssize_t first_bytes = ::recv(hub, chunk.data(), chunk.size(), 0);
                    if (first_bytes > 0) SSL_write(ssl, chunk.data(), static_cast<int>(first_bytes));
                }
            }
            int plain = 0;
            // Reads until the session has nothing more: one recv can bring several records, and
            // poll would not report those already in the memory buffer.
            while (hub >= 0 && (plain = SSL_read(ssl, chunk.data(), static_cast<int>(chunk.size()))) > 0) {
                open = send_all(hub, std::string_view(chunk.data(), static_cast<std::size_t>(plain)));
            }
            // Sends whatever the steps above produced, be it handshake messages, a renegotiation
            // request or data.
            open = open && send_all(client, drain(outgoing));
        }
        // A hub connected in this very round was not polled, so its revents is still 0 and its
        // data waits for the next round.
        if (hub >= 0 && entries[1].revents != 0) {
            const ssize_t n = ::recv(hub, chunk.data(), chunk.size(), 0);
            if (n <= 0) break;
            SSL_write(ssl, chunk.data(), static_cast<int>(n));
            std::string record = drain(outgoing);
            if (fault_ == TlsFault::CloseInFirstRecord) {
                // Of a 100-byte record 50 bytes go out before the connection closes, so the client
                // can never decrypt it.
                send_all(client, std::string_view(record).substr(0, record.size() / 2));
                break;
            }
            open = send_all(client, record);
        }
    }
    if (hub >= 0) ::close(hub);
    ::close(client);
    SSL_free(ssl);
}

// Puts the other certificate on this session alone; the context keeps the first one for later
// clients. This fault needs the constructor's other_certificate.
void TlsFrontEnd::ask_renegotiation(void* session) {
    SSL* ssl = static_cast<SSL*>(session);
    if (SSL_use_certificate_file(ssl, other_certificate_file_.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_use_PrivateKey_file(ssl, other_key_file_.c_str(), SSL_FILETYPE_PEM) != 1) {
        throw std::runtime_error("tls front end: other certificate not usable");
    }
    // This only marks the session; SSL_do_handshake then writes the request into the outgoing
    // buffer, and forward() sends it at the end of the round.
    SSL_renegotiate(ssl);
    SSL_do_handshake(ssl);
}

}  // namespace hw::test
