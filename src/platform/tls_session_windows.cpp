// TLS with Schannel (SSPI). The certificate is checked by hand, as on every
// system: its SHA-256 key print, never its chain. A hub's renegotiation or a
// TLS 1.3 message after the handshake runs the handshake again; it must present
// the certificate that was checked, or the connection fails.

#define SECURITY_WIN32
// The newer form of the credentials (SCH_CREDENTIALS).
#define SCHANNEL_USE_BLACKLISTS
#include <windows.h>
#include <subauth.h>
#include <schannel.h>
#include <security.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "platform/network.h"
#include "platform/socket_calls.h"
#include "platform/sha256_windows.h"
#include "platform/tls_session.h"
#include "platform/utf16_windows.h"

namespace hw::platform {
namespace {

constexpr DWORD kRequests = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY |
                            ISC_REQ_EXTENDED_ERROR | ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM |
                            ISC_REQ_MANUAL_CRED_VALIDATION;
constexpr std::size_t kReadChunk = 16384 + 512;

}  // namespace

struct TlsContext::State {
    CredHandle credentials{};
    bool ready = false;
    ~State() {
        if (ready) ::FreeCredentialsHandle(&credentials);
    }
};

struct TlsSession::State {
    const TlsContext::State* shared = nullptr;
    int socket = -1;
    std::wstring server_name;
    CtxtHandle context{};
    bool have_context = false;
    bool established = false;  // a handshake finished and no other runs
    bool failed = false;
    bool peer_closed = false;
    std::vector<char> incoming;  // bytes received and not yet taken by Schannel
    std::string outgoing;        // bytes made by Schannel and not yet sent
    std::string decrypted;       // plain text not yet read
    SecPkgContext_StreamSizes sizes{};
    std::optional<CertificateDigest> certificate;  // checked at the first handshake
    std::string why;                               // what made the handshake fail

    ~State() {
        if (have_context) ::DeleteSecurityContext(&context);
    }

    // Sends what waits; false when the socket failed. Whether everything left is in `outgoing`.
    bool flush() {
        while (!outgoing.empty()) {
            const long n = socket_calls::send(socket, outgoing.data(), outgoing.size());
            if (n < 0) return false;
            if (n == 0) return true;
            outgoing.erase(0, static_cast<std::size_t>(n));
        }
        return true;
    }

    static constexpr int kClosed = -2;
    // Receives more bytes into `incoming`: 1 when some came, 0 when none waits,
    // kClosed when the hub closed the connection, -1 on an error.
    int receive_more() {
        const std::size_t had = incoming.size();
        incoming.resize(had + kReadChunk);
        const long n = socket_calls::receive(socket, incoming.data() + had, kReadChunk);
        incoming.resize(had + (n > 0 ? static_cast<std::size_t>(n) : 0));
        if (n > 0) return 1;
        if (n == 0) return kClosed;
        return n == Network::kWouldBlock ? 0 : -1;
    }

    std::optional<CertificateDigest> remote_certificate() {
        PCCERT_CONTEXT remote = nullptr;
        if (::QueryContextAttributesW(&context, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &remote) != SEC_E_OK ||
            remote == nullptr) {
            return std::nullopt;
        }
        std::optional<CertificateDigest> digest = sha256(remote->pbCertEncoded, remote->cbCertEncoded);
        ::CertFreeCertificateContext(remote);
        return digest;
    }

    // One round of the handshake with what `incoming` holds.
    TlsSession::Step step() {
        SecBuffer in_buffers[2] = {
            {static_cast<unsigned long>(incoming.size()), SECBUFFER_TOKEN, incoming.data()},
            {0, SECBUFFER_EMPTY, nullptr},
        };
        SecBufferDesc in{SECBUFFER_VERSION, 2, in_buffers};
        SecBuffer out_buffers[1] = {{0, SECBUFFER_TOKEN, nullptr}};
        SecBufferDesc out{SECBUFFER_VERSION, 1, out_buffers};
        unsigned long granted = 0;
        const SECURITY_STATUS status = ::InitializeSecurityContextW(
            const_cast<CredHandle*>(&shared->credentials), have_context ? &context : nullptr,
            server_name.empty() ? nullptr : server_name.data(), kRequests, 0, 0, have_context ? &in : nullptr, 0,
            have_context ? nullptr : &context, &out, &granted, nullptr);
        if (out_buffers[0].pvBuffer != nullptr) {
            outgoing.append(static_cast<const char*>(out_buffers[0].pvBuffer), out_buffers[0].cbBuffer);
            ::FreeContextBuffer(out_buffers[0].pvBuffer);
        }
        if (!have_context && (status == SEC_I_CONTINUE_NEEDED || status == SEC_E_OK)) have_context = true;
        if (status == SEC_E_INCOMPLETE_MESSAGE) return TlsSession::Step::WantRead;
        if (status != SEC_E_OK && status != SEC_I_CONTINUE_NEEDED) {
            why = "Schannel refused the handshake: " + system_error_text(static_cast<unsigned long>(status));
            return TlsSession::Step::Failed;
        }
        // What Schannel did not take belongs to the next round (or is the first record).
        const bool extra = in_buffers[1].BufferType == SECBUFFER_EXTRA && in_buffers[1].cbBuffer <= incoming.size();
        incoming.erase(incoming.begin(), incoming.end() - (extra ? in_buffers[1].cbBuffer : 0));
        if (status == SEC_I_CONTINUE_NEEDED) return incoming.empty() ? TlsSession::Step::WantRead : step();
        if (::QueryContextAttributesW(&context, SECPKG_ATTR_STREAM_SIZES, &sizes) != SEC_E_OK) {
            why = "Schannel gave no record sizes";
            return TlsSession::Step::Failed;
        }
        // A later handshake must bring the certificate the first one showed.
        const std::optional<CertificateDigest> now = remote_certificate();
        if (!now || (certificate && *certificate != *now)) {
            why = now ? "the hub showed another certificate in a later handshake" : "the hub showed no certificate";
            return TlsSession::Step::Failed;
        }
        certificate = now;
        established = true;
        return TlsSession::Step::Done;
    }

    // Runs the handshake as far as the socket allows.
    TlsSession::Step handshake() {
        if (failed) return TlsSession::Step::Failed;
        while (true) {
            if (!flush()) {
                why = "the connection failed during the handshake";
                return fail();
            }
            if (!outgoing.empty()) return TlsSession::Step::WantWrite;
            if (established) {
                // Records that came in the handshake's last read are text the
                // socket will not announce again: they are decrypted now, so
                // the connection counts them as waiting to be read.
                if (!decrypt()) {
                    why = "Schannel could not decrypt the hub's first record";
                    return fail();
                }
                return TlsSession::Step::Done;
            }
            const TlsSession::Step result = have_context && incoming.empty() ? TlsSession::Step::WantRead : step();
            if (result == TlsSession::Step::Failed) return fail();
            if (result == TlsSession::Step::WantRead && outgoing.empty()) {
                const int got = receive_more();
                if (got == kClosed) why = "the hub closed the connection during the handshake";
                if (got == -1) why = "the connection failed during the handshake";
                if (got < 0) return fail();
                if (got == 0) return TlsSession::Step::WantRead;
            }
        }
    }

    TlsSession::Step fail() {
        failed = true;
        return TlsSession::Step::Failed;
    }

    // Decrypts what `incoming` holds into `decrypted`; false on an error.
    bool decrypt() {
        while (!incoming.empty() && established) {
            SecBuffer buffers[4] = {
                {static_cast<unsigned long>(incoming.size()), SECBUFFER_DATA, incoming.data()},
                {0, SECBUFFER_EMPTY, nullptr},
                {0, SECBUFFER_EMPTY, nullptr},
                {0, SECBUFFER_EMPTY, nullptr},
            };
            SecBufferDesc message{SECBUFFER_VERSION, 4, buffers};
            const SECURITY_STATUS status = ::DecryptMessage(&context, &message, 0, nullptr);
            if (status == SEC_E_INCOMPLETE_MESSAGE) return true;
            if (status == SEC_I_CONTEXT_EXPIRED) {
                peer_closed = true;
                incoming.clear();
                return true;
            }
            if (status != SEC_E_OK && status != SEC_I_RENEGOTIATE) return false;
            std::size_t extra = 0;
            for (const SecBuffer& buffer : buffers) {
                if (buffer.BufferType == SECBUFFER_DATA)
                    decrypted.append(static_cast<const char*>(buffer.pvBuffer), buffer.cbBuffer);
                if (buffer.BufferType == SECBUFFER_EXTRA) extra = buffer.cbBuffer;
            }
            incoming.erase(incoming.begin(), incoming.end() - static_cast<std::ptrdiff_t>(extra));
            if (status == SEC_I_RENEGOTIATE) {
                // The hub starts a handshake: it runs before any more text.
                established = false;
                const TlsSession::Step result = step();
                if (result == TlsSession::Step::Failed) return false;
            }
        }
        return true;
    }
};

TlsContext::TlsContext() : state_(std::make_unique<State>()) {
    // TLS 1.2 or newer, the certificate checked by hand. The newer form of the
    // credentials offers TLS 1.3 where the system has it; a system that knows
    // only the older form gets TLS 1.2.
    TLS_PARAMETERS parameters{};
    parameters.grbitDisabledProtocols = static_cast<DWORD>(~(SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT));
    SCH_CREDENTIALS newer{};
    newer.dwVersion = SCH_CREDENTIALS_VERSION;
    newer.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS | SCH_USE_STRONG_CRYPTO;
    newer.cTlsParameters = 1;
    newer.pTlsParameters = &parameters;
    SCHANNEL_CRED older{};
    older.dwVersion = SCHANNEL_CRED_VERSION;
    older.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT;
    older.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
    for (void* credentials : {static_cast<void*>(&newer), static_cast<void*>(&older)}) {
        TimeStamp expiry{};
        if (::AcquireCredentialsHandleW(nullptr, const_cast<wchar_t*>(UNISP_NAME_W), SECPKG_CRED_OUTBOUND, nullptr,
                                        credentials, nullptr, nullptr, &state_->credentials, &expiry) == SEC_E_OK) {
            state_->ready = true;
            return;
        }
    }
}

TlsContext::~TlsContext() = default;

TlsSession::TlsSession(const TlsContext& context, int socket, const std::string& server_name)
    : state_(std::make_unique<State>()) {
    state_->shared = &context.state();
    state_->socket = socket;
    state_->server_name = to_utf16(server_name);
    state_->failed = !context.state().ready;
}

TlsSession::~TlsSession() = default;

TlsSession::Step TlsSession::handshake() {
    const Step step = state_->handshake();
    if (step == Step::Failed) {
        failure_reason_ = state_->why.empty() ? std::string("Schannel could not set up a TLS session") : state_->why;
    }
    return step;
}

std::optional<CertificateDigest> TlsSession::peer_certificate_digest() const {
    return state_->established ? state_->certificate : std::nullopt;
}

long TlsSession::read(char* into, std::size_t room) {
    State& s = *state_;
    wants_write_ = false;
    if (s.failed) return Network::kFailed;
    if (s.decrypted.empty() && !s.peer_closed) {
        // A handshake the hub started goes on before any text.
        if (!s.established) {
            const Step step = s.handshake();
            if (step == Step::Failed) return Network::kFailed;
            wants_write_ = step == Step::WantWrite;
            if (step != Step::Done) return Network::kWouldBlock;
        }
        if (!s.decrypt()) {
            s.failed = true;
            return Network::kFailed;
        }
        if (s.decrypted.empty() && !s.peer_closed && s.established) {
            const int got = s.receive_more();
            // A hub that closes between records ends the connection; one that
            // closes inside a record, or a reset, is an error.
            if (got < 0) return got == State::kClosed && s.incoming.empty() ? 0 : Network::kFailed;
            if (!s.decrypt()) {
                s.failed = true;
                return Network::kFailed;
            }
        }
        if (!s.flush()) return Network::kFailed;
        wants_write_ = !s.outgoing.empty();
    }
    if (s.decrypted.empty()) return s.peer_closed ? 0 : Network::kWouldBlock;
    const std::size_t n = std::min(room, s.decrypted.size());
    std::memcpy(into, s.decrypted.data(), n);
    s.decrypted.erase(0, n);
    return static_cast<long>(n);
}

long TlsSession::write(const char* bytes, std::size_t length) {
    State& s = *state_;
    wants_write_ = false;
    if (s.failed) return Network::kFailed;
    if (!s.flush()) return Network::kFailed;
    // Encrypted bytes still wait, or a handshake runs: nothing is taken now.
    if (!s.outgoing.empty() || !s.established || length == 0) {
        wants_write_ = !s.outgoing.empty();
        return 0;
    }
    const std::size_t part = std::min<std::size_t>(length, s.sizes.cbMaximumMessage);
    std::string record(s.sizes.cbHeader + part + s.sizes.cbTrailer, '\0');
    std::memcpy(record.data() + s.sizes.cbHeader, bytes, part);
    SecBuffer buffers[4] = {
        {s.sizes.cbHeader, SECBUFFER_STREAM_HEADER, record.data()},
        {static_cast<unsigned long>(part), SECBUFFER_DATA, record.data() + s.sizes.cbHeader},
        {s.sizes.cbTrailer, SECBUFFER_STREAM_TRAILER, record.data() + s.sizes.cbHeader + part},
        {0, SECBUFFER_EMPTY, nullptr},
    };
    SecBufferDesc message{SECBUFFER_VERSION, 4, buffers};
    if (::EncryptMessage(&s.context, 0, &message, 0) != SEC_E_OK) {
        s.failed = true;
        return Network::kFailed;
    }
    // The bytes are taken once encrypted: what the socket does not take now leaves with the next call.
    s.outgoing.append(record.data(), buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer);
    if (!s.flush()) return Network::kFailed;
    wants_write_ = !s.outgoing.empty();
    return static_cast<long>(part);
}

// What `incoming` keeps after a read is part of a record: it waits for the socket.
std::size_t TlsSession::buffered() const { return state_->decrypted.size(); }

void TlsSession::shut_down() {
    State& s = *state_;
    if (!s.have_context || !s.established) return;
    DWORD type = SCHANNEL_SHUTDOWN;
    SecBuffer token{sizeof type, SECBUFFER_TOKEN, &type};
    SecBufferDesc tokens{SECBUFFER_VERSION, 1, &token};
    if (::ApplyControlToken(&s.context, &tokens) != SEC_E_OK) return;
    s.established = false;
    s.step();
    s.flush();
}

}  // namespace hw::platform
