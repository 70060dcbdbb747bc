// A TLS hub and a plain hub bridged end to end: real workers, loopback sockets,
// a scripted hub behind a TLS listener with a certificate made for the test.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "relay/hub_prefix.h"
#include "support/live_bridge.h"
#include "support/scripted_hub.h"
#include "support/tls_front_end.h"

namespace hw {
namespace {

constexpr std::uint32_t kBoth = hub_flag::kChecked | hub_flag::kGet | hub_flag::kSend;

class TlsBridge : public ::testing::Test {
protected:
    TlsBridge() { live_.state.settings.flood_period = 0; }

    Hub& add(const std::string& address, const std::string& alias) {
        Hub& hub = live_.add_hub(address, kBoth);
        hub.settings.alias.assign(alias);
        compute_hub_prefix(live_.state.settings, hub);
        return hub;
    }

    test::TestCertificate certificate_;
    test::LiveBridge live_;
};

TEST_F(TlsBridge, LogsInOverTlsAndRelaysBothWays) {
    test::ScriptedHub behind_tls(test::login_script("Secure"));
    test::ScriptedHub plain(test::login_script("Plain"));
    test::TlsFrontEnd front(certificate_, behind_tls.port());
    Hub& secure = add(front.address("/?kp=" + certificate_.key_print()), "Secure");
    Hub& open = add(plain.address(), "Plain");
    live_.workers.connect_all_checked();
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

TEST_F(TlsBridge, AMismatchedKeyPrintIsRefusedBeforeAnyByteOfTheLogin) {
    test::ScriptedHub behind_tls(test::login_script("Secure"));
    test::TlsFrontEnd front(certificate_, behind_tls.port());
    Hub& secure = add(front.address("/?kp=SHA256/AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"), "Secure");
    live_.workers.connect_all_checked();
    ASSERT_TRUE(live_.wait_for_state(secure, hub_state::kSocketError));
    EXPECT_TRUE(behind_tls.connection_count() == 0 || behind_tls.received(0).empty());
    const auto statuses = live_.window.texts(test::RecordingWindow::Kind::StatusText);
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), "Error, TLS key print does not match"), statuses.end());
    EXPECT_TRUE(live_.stop_workers());
}

}  // namespace
}  // namespace hw
