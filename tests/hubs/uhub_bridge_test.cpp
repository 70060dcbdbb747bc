// The bridge between a real ADC hub (uhub on loopback, plain and over TLS) and
// a scripted NMDC hub: real workers, sessions, intake and relay. Another ADC
// user on uhub is an ordinary test client.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "relay/hub_prefix.h"
#include "support/adc_test_client.h"
#include "support/live_bridge.h"
#include "support/scripted_hub.h"
#include "support/tls_forwarder.h"
#include "support/uhub_process.h"
#include "support/wait_until.h"

namespace hw {
namespace {

using test::AdcTestClient;
using test::UhubProcess;

constexpr std::uint32_t kGetAndSend = hub_flag::kChecked | hub_flag::kGet | hub_flag::kSend;

adc::LoginSettings user(std::string nick, std::string password) {
    adc::LoginSettings settings;
    settings.nick = std::move(nick);
    settings.password = std::move(password);
    return settings;
}

// uhub_ is declared before live_, so the bridge is destroyed first, while the uhub object still
// exists. uhub_ stays null until a test calls start_uhub() with the transport it wants.
class UhubBridge : public ::testing::Test {
protected:
    UhubBridge() { live_.state.settings.flood_period = 0; }

    void SetUp() override {
        // A skip in SetUp() also keeps the test body from running, so no test gets as far as
        // start_uhub() without the program.
        if (!UhubProcess::installed())
            GTEST_SKIP() << "uhub is not installed (scripts/install-deps installs it)";
    }
    void start_uhub(UhubProcess::Transport transport) {
        // The "bot" account is an operator, which is why a bridge hub with its password is
        // expected to reach kOperator. "alice" is an ordinary user for the test client.
        uhub_ = std::make_unique<UhubProcess>(
            "Real ADC", std::vector<test::UhubAccount>{{"op", "bot", "secret"}, {"user", "alice", "pw"}},
            transport);
        ASSERT_TRUE(uhub_->wait_until_listening()) << uhub_->log();
    }
    Hub& add(const std::string& address, const std::string& alias, const std::string& password = {}) {
        Hub& hub = live_.add_hub(address, kGetAndSend);
        hub.settings.alias.assign(alias);
        hub.settings.password.assign(password);
        // Computed once the alias is in place and before any worker connects. The tests build the
        // lines they expect from this prefix.
        compute_hub_prefix(live_.state.settings, hub);
        return hub;
    }

    std::unique_ptr<UhubProcess> uhub_;
    test::LiveBridge live_;
};

TEST_F(UhubBridge, ChatCrossesBetweenUhubAndAnNmdcHubBothWays) {
    start_uhub(UhubProcess::Transport::Plain);
    test::ScriptedHub nmdc(test::login_script("N"));
    Hub& nmdc_hub = add(nmdc.address(), "NM");
    Hub& adc_hub = add("adc://127.0.0.1:" + std::to_string(uhub_->port()), "AD", "secret");
    live_.workers.connect_all_checked();
    ASSERT_TRUE(live_.wait_for_state(adc_hub, hub_state::kOperator)) << uhub_->log();
    ASSERT_TRUE(live_.wait_for_state(nmdc_hub, hub_state::kNormalUser));
    // The name comes from uhub during the login: it is the one given to UhubProcess, and add()
    // does not set it.
    EXPECT_EQ(adc_hub.settings.hub_name.str(), "Real ADC");

    // Alice has to be logged in before the broadcast, as uhub passes chat on only to users who are
    // present.
    AdcTestClient alice(uhub_->port(), user("alice", "pw"));
    ASSERT_TRUE(alice.wait_for_event("logged in as normal user")) << uhub_->log();

    // NMDC reserves '|' and '$', so they travel as "&#124;" and "&#36;". On the way to ADC these,
    // and "&amp;", turn back into the plain characters, and the line arrives as said by the bot,
    // with the source hub's prefix and the first nick inside the text.
    nmdc.broadcast("<carol> pipes &#124; dollars &#36; and &amp; stay|");
    EXPECT_TRUE(alice.wait_for_event("chat <bot> " + nmdc_hub.prefix.str() +
                                     ": <carol> pipes | dollars $ and & stay"))
        << uhub_->log();

    // The other direction escapes them again, since a bare '|' would end the NMDC command in the
    // middle of the text. The line break "\n" becomes "\r\n".
    ASSERT_TRUE(alice.say("two\nlines | $"));
    EXPECT_TRUE(
        nmdc.wait_for_received(0, "<bot> " + adc_hub.prefix.str() + ": <alice> two\r\nlines &#124; &#36;|"))
        << nmdc.received(0);
}

TEST_F(UhubBridge, AnAdcsHubAndAPlainHub) {
    start_uhub(UhubProcess::Transport::Tls);
    test::ScriptedHub nmdc(test::login_script("N"));
    Hub& nmdc_hub = add(nmdc.address(), "NM");
    Hub& adc_hub = add("adcs://127.0.0.1:" + std::to_string(uhub_->port()), "AD", "secret");
    live_.workers.connect_all_checked();
    ASSERT_TRUE(live_.wait_for_state(adc_hub, hub_state::kOperator)) << uhub_->log();
    ASSERT_TRUE(live_.wait_for_state(nmdc_hub, hub_state::kNormalUser));
    // The address names no key print to compare with, yet the one the hub presented is still
    // recorded.
    EXPECT_FALSE(adc_hub.tls_key_print.str().empty());

    // Alice's client is given just a port, so the forwarder carries her connection into TLS. The
    // folder is declared first and therefore outlives the forwarder, whose log is in it.
    test::TempFolder folder;
    test::TlsForwarder tls(folder, uhub_->port());
    ASSERT_TRUE(tls.started()) << test::read_file_bytes(folder.file("socat.log"));
    AdcTestClient alice(tls.port(), user("alice", "pw"));
    ASSERT_TRUE(alice.wait_for_event("logged in as normal user")) << uhub_->log();

    ASSERT_TRUE(alice.say("over TLS"));
    EXPECT_TRUE(nmdc.wait_for_received(0, "<bot> " + adc_hub.prefix.str() + ": <alice> over TLS|"));
    nmdc.broadcast("<carol> and back|");
    EXPECT_TRUE(alice.wait_for_event("chat <bot> " + nmdc_hub.prefix.str() + ": <carol> and back"))
        << uhub_->log();
}

// Two records reach the same ADC hub under two nicks: what the bot relays into
// one comes back on the other, one more "<nick>" deeper each round, until one
// record gives way.
TEST_F(UhubBridge, AnAdcHubReachedThroughTwoRecordsLosesOneOfThem) {
    start_uhub(UhubProcess::Transport::Plain);
    test::ScriptedHub source(test::login_script("S"));
    add(source.address(), "Src");
    const std::string address = "adc://127.0.0.1:" + std::to_string(uhub_->port());
    Hub& first = add(address, "X1", "secret");
    // This record has no password and gets another nick, so uhub sees a second, ordinary user next
    // to the operator.
    Hub& second = add(address, "X2");
    second.settings.nick.assign("guest2");
    // Set on both records before they connect; fetch_or leaves the flags given by add() as they
    // are.
    for (Hub* hub : {&first, &second}) hub->settings.flags.fetch_or(hub_flag::kCanFlood);
    live_.workers.connect_all_checked();
    ASSERT_TRUE(live_.wait_for_state(first, hub_state::kOperator)) << uhub_->log();
    ASSERT_TRUE(live_.wait_for_state(second, hub_state::kNormalUser)) << uhub_->log();

    source.broadcast("<alice> round and round|");
    // One line is enough to start the loop. The wait ends as soon as either worker has stopped, or
    // fails after 20 seconds.
    ASSERT_TRUE(
        test::wait_until([&] { return !first.worker_running.load() || !second.worker_running.load(); },
                         std::chrono::seconds(20)))
        << uhub_->log();
    // Which record gives way is not fixed, so the loser is found by its stopped worker and the
    // other is taken as the one kept.
    Hub& disabled = first.worker_running.load() ? second : first;
    Hub& kept = &disabled == &first ? second : first;
    EXPECT_FALSE(disabled.settings.has_flag(hub_flag::kChecked));
    EXPECT_TRUE(kept.settings.has_flag(hub_flag::kChecked));
    EXPECT_TRUE(is_logged_in(kept.load_state()));
    // Exactly one uncheck reached the window, so the loop cost one record and not both.
    EXPECT_EQ(live_.window.texts(test::RecordingWindow::Kind::UncheckHubItem).size(), 1u);
}

}  // namespace
}  // namespace hw
