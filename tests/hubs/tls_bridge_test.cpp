// A TLS hub and a plain hub bridged end to end: real workers, loopback sockets,
// a scripted hub behind a TLS listener with a certificate made for the test.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <string_view>

#include "relay/hub_prefix.h"
#include "support/bound_loopback_port.h"
#include "support/child_process.h"
#include "support/live_bridge.h"
#include "support/scripted_hub.h"
#include "support/tls_front_end.h"
#include "support/wait_until.h"

namespace hw {
namespace {

// Getting and sending are both on, so each hub is a source and a target of the relay, as the tests
// of both directions need.
constexpr std::uint32_t kBoth = hub_flag::kChecked | hub_flag::kGet | hub_flag::kSend;

// The certificate is declared before the bridge and so is destroyed after it. Hubs and listeners
// made inside a test go away before either, which is why each test stops the workers at its end,
// while the peers still exist.
class TlsBridge : public ::testing::Test {
protected:
    TlsBridge() { live_.state.settings.flood_period = 0; }

    Hub& add(const std::string& address, const std::string& alias) { return live_.add_aliased_hub(address, kBoth, alias); }

    test::TestCertificate certificate_;
    test::LiveBridge live_;
};

TEST_F(TlsBridge, LogsInOverTlsAndRelaysBothWays) {
    // The scripted hubs and the TLS listener come first because their ports are part of the
    // addresses given to add(). The secure address carries the certificate's own key print, so the
    // comparison during the handshake succeeds.
    test::ScriptedHub behind_tls(test::login_script("Secure"));
    test::ScriptedHub plain(test::login_script("Plain"));
    test::TlsFrontEnd front(certificate_, behind_tls.port());
    Hub& secure = add(front.address("/?kp=" + certificate_.key_print()), "Secure");
    Hub& open = add(plain.address(), "Plain");
    live_.workers.connect_all_checked();
    // Both logins must be complete before anything is broadcast; a line sent earlier could find
    // the other hub not yet ready to take it.
    ASSERT_TRUE(live_.wait_for_state(secure, hub_state::kNormalUser));
    ASSERT_TRUE(live_.wait_for_state(open, hub_state::kNormalUser));
    EXPECT_EQ(secure.tls_key_print.str(), certificate_.key_print());
    EXPECT_EQ(open.tls_key_print.str(), "");

    behind_tls.broadcast("<alice> over TLS|");
    EXPECT_TRUE(plain.wait_for_received(0, "<alice> over TLS|")) << plain.received(0);
    plain.broadcast("<bob> in the clear|");
    EXPECT_TRUE(behind_tls.wait_for_received(0, "<bob> in the clear|")) << behind_tls.received(0);
    EXPECT_TRUE(live_.stop_workers());
}

// A hub that speaks first: its $Lock may come in the same read as the end of
// the handshake, and the login must go on without waiting for more bytes.
TEST_F(TlsBridge, TheHubsFirstLineInTheHandshakesLastReadIsTaken) {
    test::ScriptedHub behind_tls(test::login_script("Secure"));
    test::TlsFrontEnd front(certificate_, behind_tls.port(), test::TlsFault::FirstRecordWithTheHandshakesEnd);
    Hub& secure = add(front.address("/?kp=" + certificate_.key_print()), "Secure");
    live_.workers.connect_all_checked();
    EXPECT_TRUE(live_.wait_for_state(secure, hub_state::kNormalUser));
    EXPECT_TRUE(live_.stop_workers());
}

TEST_F(TlsBridge, AMismatchedKeyPrintIsRefusedBeforeAnyByteOfTheLogin) {
    test::ScriptedHub behind_tls(test::login_script("Secure"));
    test::TlsFrontEnd front(certificate_, behind_tls.port());
    Hub& secure = add(front.address("/?kp=SHA256/AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"), "Secure");
    live_.workers.connect_all_checked();
    ASSERT_TRUE(live_.wait_for_state(secure, hub_state::kSocketError));
    EXPECT_TRUE(behind_tls.connection_count() == 0 || behind_tls.received(0).empty());
    // The status text follows the state.
    const std::string refused = "Error, TLS key print does not match: the hub's is " + certificate_.key_print();
    EXPECT_TRUE(test::wait_until([&] {
        const auto statuses = live_.window.texts(test::RecordingWindow::Kind::StatusText);
        return std::find(statuses.begin(), statuses.end(), refused) != statuses.end();
    }));
    EXPECT_TRUE(live_.stop_workers());
}

// A hub that takes the hello and never answers it keeps the attempt waiting,
// not the worker: a disconnect and a Connect are served meanwhile.
TEST_F(TlsBridge, AHandshakeThatNeverEndsLeavesTheWorkerFree) {
    test::ScriptedHub behind_tls(test::login_script("Secure"));
    test::TlsFrontEnd front(certificate_, behind_tls.port(), test::TlsFault::NeverHandshake);
    Hub& secure = add(front.address(), "Secure");
    for (const char* how : {"disconnect", "Connect"}) {
        SCOPED_TRACE(how);
        const std::size_t accepted = front.accepted();
        live_.workers.toggle_connection(secure);
        ASSERT_TRUE(test::wait_until([&] { return front.accepted() > accepted; }));
        ASSERT_EQ(secure.load_state(), hub_state::kConnecting);
        if (std::string_view(how) == "disconnect") {
            request_worker_stop(secure);
        } else {
            live_.workers.toggle_connection(secure);
        }
        EXPECT_TRUE(test::wait_until([&] { return !secure.worker_running.load(); }, std::chrono::seconds(5)));
        EXPECT_EQ(secure.load_state(), hub_state::kNotConnected);
    }
    EXPECT_TRUE(live_.stop_workers());
}

// A hub that passed the key print check must not swap its certificate afterwards.
TEST_F(TlsBridge, ARenegotiationToAnotherCertificateIsRefused) {
    test::TestCertificate other;
    test::ScriptedHub behind_tls(test::login_script("Secure"));
    test::TlsFrontEnd front(certificate_, behind_tls.port(), test::TlsFault::RenegotiateWithOtherCertificate,
                            &other);
    Hub& secure = add(front.address("/?kp=" + certificate_.key_print()), "Secure");
    live_.workers.connect_all_checked();
    ASSERT_TRUE(test::wait_until([&] { return front.renegotiated() + front.renegotiations_refused() > 0; }));
    EXPECT_EQ(front.renegotiated(), 0u);
    EXPECT_GE(front.renegotiations_refused(), 1u);
    EXPECT_EQ(behind_tls.connection_count(), 0u);
    EXPECT_FALSE(is_logged_in(secure.load_state()));
    EXPECT_TRUE(live_.stop_workers());
}

// socat's TLS listener, a program of its own, in front of a scripted hub.
TEST_F(TlsBridge, LogsInThroughSocatsTlsListener) {
    test::ScriptedHub behind_tls(test::login_script("Secure"));
    test::ScriptedHub plain(test::login_script("Plain"));
    // A free port for a listener started by another program.
    test::BoundLoopbackPort free_port;
    const std::uint16_t port = free_port.port();
    // The port is held until just before socat starts, then given up so that socat can bind it.
    free_port.release();
    // With fork, socat serves each connection in a child process and goes on listening. Without
    // it, the first probe below would use up the listener before the bridge connects. verify=0
    // means that no certificate is asked of the client.
    const pid_t socat = test::spawn_with_output(
        "/usr/bin/socat",
        {"OPENSSL-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork,verify=0,cert=" +
             certificate_.certificate_file() + ",key=" + certificate_.key_file(),
         "TCP:127.0.0.1:" + std::to_string(behind_tls.port())},
        certificate_.certificate_file() + ".socat.log");
    ASSERT_GT(socat, 0);
    // socat listens once it has read its certificate.
    ASSERT_TRUE(test::wait_until([&] {
        // Each try opens and closes a socket of its own, because a socket whose connect failed
        // cannot portably be used for another.
        const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        peer.sin_port = htons(port);
        const bool listening = ::connect(probe, reinterpret_cast<sockaddr*>(&peer), sizeof peer) == 0;
        ::close(probe);
        return listening;
    }));

    Hub& secure = add("nmdcs://127.0.0.1:" + std::to_string(port) + "/?kp=" + certificate_.key_print(), "Secure");
    add(plain.address(), "Plain");
    live_.workers.connect_all_checked();
    // These checks are EXPECT and not ASSERT, so a failure still reaches the kill and the wait
    // below and socat does not outlive the test.
    EXPECT_TRUE(live_.wait_for_state(secure, hub_state::kNormalUser));
    behind_tls.broadcast("<alice> through socat|");
    EXPECT_TRUE(plain.wait_for_received(0, "<alice> through socat|")) << plain.received(0);
    EXPECT_TRUE(live_.stop_workers());
    ::kill(socat, SIGTERM);
    // Collects the exit status, so the ended child does not remain as a zombie.
    test::wait_status(socat);
}

}  // namespace
}  // namespace hw
