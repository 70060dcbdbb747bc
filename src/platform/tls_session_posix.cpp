#include "platform/tls_session.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <span>

#include "platform/network.h"

namespace hw::platform {
namespace {

int clamp_length(std::size_t length) { return length > INT_MAX ? INT_MAX : static_cast<int>(length); }

// The socket under a session. OpenSSL's own socket layer writes with write(),
// which raises SIGPIPE when the hub has gone; this one sends with MSG_NOSIGNAL,
// as the plain connection does, so a lost hub is an error and not the end of
// the program.
int socket_of(BIO* bio) { return static_cast<int>(reinterpret_cast<std::intptr_t>(BIO_get_data(bio))); }

bool is_retry(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

int bio_write(BIO* bio, const char* bytes, int length) {
    BIO_clear_retry_flags(bio);
    const ssize_t n = ::send(socket_of(bio), bytes, static_cast<std::size_t>(length), MSG_NOSIGNAL);
    if (n < 0 && is_retry(errno)) BIO_set_retry_write(bio);
    return static_cast<int>(n);
}

int bio_read(BIO* bio, char* into, int room) {
    BIO_clear_retry_flags(bio);
    const ssize_t n = ::recv(socket_of(bio), into, static_cast<std::size_t>(room), 0);
    if (n < 0 && is_retry(errno)) BIO_set_retry_read(bio);
    return static_cast<int>(n);
}

long bio_control(BIO*, int command, long, void*) { return command == BIO_CTRL_FLUSH ? 1 : 0; }

int bio_create(BIO* bio) {
    BIO_set_init(bio, 1);
    return 1;
}

// Made once; OpenSSL keeps method tables for the life of the process.
BIO_METHOD* socket_method() {
    static BIO_METHOD* const method = [] {
        BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "hub socket");
        if (made == nullptr) return made;
        BIO_meth_set_write(made, bio_write);
        BIO_meth_set_read(made, bio_read);
        BIO_meth_set_ctrl(made, bio_control);
        BIO_meth_set_create(made, bio_create);
        return made;
    }();
    return method;
}

// Why a handshake failed, from OpenSSL's error queue, the certificate check or
// the socket; OpenSSL's texts are its own fixed words, never the hub's bytes.
std::string handshake_failure_reason(const SSL* ssl, int ssl_error, int socket_error) {
    const unsigned long queued = ERR_peek_last_error();
    if (ssl_error == SSL_ERROR_SSL && queued != 0) {
        if (ERR_GET_REASON(queued) == SSL_R_CERTIFICATE_VERIFY_FAILED) {
            return std::string("certificate check failed: ") +
                   X509_verify_cert_error_string(SSL_get_verify_result(ssl));
        }
        if (const char* reason = ERR_reason_error_string(queued)) return reason;
        return "error " + std::to_string(queued) + " from OpenSSL";
    }
    if (ssl_error == SSL_ERROR_SYSCALL && socket_error != 0) return std::strerror(socket_error);
    if (ssl_error == SSL_ERROR_SYSCALL || ssl_error == SSL_ERROR_ZERO_RETURN) {
        return "the hub closed the connection during the handshake";
    }
    return "OpenSSL gave up (error " + std::to_string(ssl_error) + ")";
}

}  // namespace

struct TlsContext::State {
    SSL_CTX* context = nullptr;  // null when OpenSSL could not set it up
    ~State() { SSL_CTX_free(context); }
};

struct TlsSession::State {
    SSL* ssl = nullptr;
    ~State() { SSL_free(ssl); }
};

TlsContext::TlsContext() : state_(std::make_unique<State>()) {
    SSL_CTX*& made = state_->context;
    made = SSL_CTX_new(TLS_client_method());
    if (made == nullptr) return;
    SSL_CTX_set_min_proto_version(made, TLS1_2_VERSION);
    SSL_CTX_set_verify(made, SSL_VERIFY_NONE, nullptr);
    // The key print is checked once, after the handshake: a renegotiation could
    // bring another certificate behind it, so the hub may not start one.
    SSL_CTX_set_options(made, SSL_OP_NO_RENEGOTIATION);
    // A send may take part of the queue, and the queue moves down between sends.
    SSL_CTX_set_mode(made, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
}

TlsContext::~TlsContext() = default;

TlsSession::TlsSession(const TlsContext& context, int socket, const std::string& server_name)
    : state_(std::make_unique<State>()) {
    if (context.state().context == nullptr) return;
    SSL*& ssl = state_->ssl;
    ssl = SSL_new(context.state().context);
    if (ssl == nullptr) return;
    BIO* bio = socket_method() == nullptr ? nullptr : BIO_new(socket_method());
    if (bio == nullptr) {
        SSL_free(ssl);
        ssl = nullptr;
        return;
    }
    BIO_set_data(bio, reinterpret_cast<void*>(static_cast<std::intptr_t>(socket)));
    SSL_set_bio(ssl, bio, bio);
    if (!server_name.empty()) SSL_set_tlsext_host_name(ssl, server_name.c_str());
    SSL_set_connect_state(ssl);
}

TlsSession::~TlsSession() = default;

TlsSession::Step TlsSession::handshake() {
    SSL* const ssl = state_->ssl;
    if (ssl == nullptr) {
        failure_reason_ = "OpenSSL could not set up a TLS session";
        return Step::Failed;
    }
    ERR_clear_error();
    errno = 0;
    const int result = SSL_do_handshake(ssl);
    if (result == 1) return Step::Done;
    const int error = SSL_get_error(ssl, result);
    switch (error) {
        case SSL_ERROR_WANT_READ:
            return Step::WantRead;
        case SSL_ERROR_WANT_WRITE:
            return Step::WantWrite;
        default:
            failure_reason_ = handshake_failure_reason(ssl, error, errno);
            return Step::Failed;
    }
}

std::optional<CertificateDigest> TlsSession::peer_certificate_digest() const {
    SSL* const ssl = state_->ssl;
    if (ssl == nullptr) return std::nullopt;
    X509* certificate = SSL_get0_peer_certificate(ssl);
    if (certificate == nullptr) return std::nullopt;
    CertificateDigest digest{};
    unsigned int length = 0;
    if (X509_digest(certificate, EVP_sha256(), digest.data(), &length) != 1 || length != digest.size()) {
        return std::nullopt;
    }
    return digest;
}

long TlsSession::read(char* into, std::size_t room) {
    SSL* const ssl = state_->ssl;
    if (ssl == nullptr) return Network::kFailed;
    ERR_clear_error();
    const int n = SSL_read(ssl, into, clamp_length(room));
    wants_write_ = false;
    if (n > 0) return n;
    switch (SSL_get_error(ssl, n)) {
        case SSL_ERROR_WANT_READ:
            return Network::kWouldBlock;
        case SSL_ERROR_WANT_WRITE:
            wants_write_ = true;
            return Network::kWouldBlock;
        case SSL_ERROR_ZERO_RETURN:
            return 0;
        default:  // a reset, or the peer closed in the middle of a record
            return Network::kFailed;
    }
}

long TlsSession::write(const char* bytes, std::size_t length) {
    SSL* const ssl = state_->ssl;
    if (ssl == nullptr) return Network::kFailed;
    if (length == 0) return 0;
    ERR_clear_error();
    const int n = SSL_write(ssl, bytes, clamp_length(length));
    wants_write_ = false;
    write_wants_read_ = false;
    if (n > 0) return n;
    switch (SSL_get_error(ssl, n)) {
        case SSL_ERROR_WANT_WRITE:
            wants_write_ = true;
            return 0;
        case SSL_ERROR_WANT_READ:
            write_wants_read_ = true;
            return 0;
        default:
            return Network::kFailed;
    }
}

std::size_t TlsSession::buffered() const {
    SSL* const ssl = state_->ssl;
    if (ssl == nullptr) return 0;
    const int n = SSL_pending(ssl);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

void TlsSession::shut_down() {
    SSL* const ssl = state_->ssl;
    if (ssl == nullptr) return;
    ERR_clear_error();
    SSL_shutdown(ssl);
    ERR_clear_error();
}

}  // namespace hw::platform
