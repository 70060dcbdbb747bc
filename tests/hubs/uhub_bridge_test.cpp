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

    // The NMDC hub "NM" and uhub "AD" (the bot an operator there), both logged in to.
    struct Bridged {
        Hub& nmdc;
        Hub& adc;
    };
    Bridged bridge_with(const test::ScriptedHub& nmdc) {
        Hub& nmdc_hub = add(nmdc.address(), "NM");
        Hub& adc_hub = add("adc://127.0.0.1:" + std::to_string(uhub_->port()), "AD", "secret");
        live_.workers.connect_all_checked();
        EXPECT_TRUE(live_.wait_for_state(adc_hub, hub_state::kOperator)) << uhub_->log();
        EXPECT_TRUE(live_.wait_for_state(nmdc_hub, hub_state::kNormalUser));
        return {nmdc_hub, adc_hub};
    }

    std::unique_ptr<UhubProcess> uhub_;
    test::LiveBridge live_;
};

TEST_F(UhubBridge, ChatCrossesBetweenUhubAndAnNmdcHubBothWays) {
    start_uhub(UhubProcess::Transport::Plain);
    test::ScriptedHub nmdc(test::login_script("N"));
    const auto [nmdc_hub, adc_hub] = bridge_with(nmdc);
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(adc_hub.settings.hub_name.str(), "Real ADC");

    AdcTestClient alice(uhub_->port(), user("alice", "pw"));
    ASSERT_TRUE(alice.wait_for_event("logged in as normal user")) << uhub_->log();

    nmdc.broadcast("<carol> pipes &#124; dollars &#36; and &amp; stay|");
    EXPECT_TRUE(alice.wait_for_event("chat <bot> " + nmdc_hub.prefix.str() +
                                     ": <carol> pipes | dollars $ and & stay"))
        << uhub_->log();

    ASSERT_TRUE(alice.say("two\nlines | $"));
    EXPECT_TRUE(
        nmdc.wait_for_received(0, "<bot> " + adc_hub.prefix.str() + ": <alice> two\r\nlines &#124; &#36;|"))
        << nmdc.received(0);
}

// uhub drops a whole message that holds a control byte (but TAB): such bytes
// in a relayed line, here from an NMDC user, arrive as "?", and the lines
// merged with them arrive too.
TEST_F(UhubBridge, ControlBytesInARelayedLineArriveAsQuestionMarks) {
    start_uhub(UhubProcess::Transport::Plain);
    test::ScriptedHub nmdc(test::login_script("N"));
    const auto [nmdc_hub, adc_hub] = bridge_with(nmdc);
    ASSERT_FALSE(HasFailure());
    AdcTestClient alice(uhub_->port(), user("alice", "pw"));
    ASSERT_TRUE(alice.wait_for_event("logged in as normal user")) << uhub_->log();

    const std::string from = "chat <bot> " + nmdc_hub.prefix.str() + ": <carol> ";
    const struct {
        const char* sent;
        std::string seen;
    } cases[] = {
        {"<carol> title \x1b]0;pwned\x07 and \x1b[31mred|", from + "title ?]0;pwned? and ?[31mred"},
        {"<carol> tab\tstays, \x01VERSION\x01 does not|", from + "tab\tstays, ?VERSION? does not"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent);
        nmdc.broadcast(c.sent);
        EXPECT_TRUE(alice.wait_for_event(c.seen)) << uhub_->log();
    }
    // A burst under the flood limit merges into one message: one bad byte lost all of it.
    live_.state.settings.flood_period = 1;
    nmdc.broadcast("<carol> first|<carol> second \x1b[1m|<carol> third|");
    EXPECT_TRUE(alice.wait_for_event(from + "first")) << uhub_->log();
    EXPECT_TRUE(alice.wait_for_event(from + "second ?[1m\n\t" + nmdc_hub.prefix.str() + ": <carol> third"))
        << uhub_->log();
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

// Two real ADC hubs bridged by a bot whose nick holds what the queued form
// escapes. Each hub echoes the bot's lines, and at every login sends its chat
// history (the bot's own relays among it) as a message of its own: neither
// comes back through the bridge.
TEST_F(UhubBridge, BetweenTwoUhubsNoLineReturnsToItsHub) {
    std::vector<std::unique_ptr<UhubProcess>> hubs;
    for (const char* name : {"First ADC", "Second ADC"}) {
        hubs.push_back(std::make_unique<UhubProcess>(name, std::vector<test::UhubAccount>{}));
        ASSERT_TRUE(hubs.back()->wait_until_listening()) << hubs.back()->log();
    }
    const std::string nick = "b&$|t";
    Hub& first = add("adc://127.0.0.1:" + std::to_string(hubs[0]->port()), "First");
    Hub& second = add("adc://127.0.0.1:" + std::to_string(hubs[1]->port()), "Second");
    for (Hub* hub : {&first, &second}) hub->settings.nick.assign(nick);
    live_.workers.connect_all_checked();
    ASSERT_TRUE(live_.wait_for_state(first, hub_state::kNormalUser)) << hubs[0]->log();
    ASSERT_TRUE(live_.wait_for_state(second, hub_state::kNormalUser)) << hubs[1]->log();
    ASSERT_EQ(second.current_nick.str(), nick);

    AdcTestClient alice(hubs[0]->port(), user("alice", ""));
    AdcTestClient carol(hubs[1]->port(), user("carol", ""));
    ASSERT_TRUE(alice.wait_for_event("logged in as normal user"));
    ASSERT_TRUE(carol.wait_for_event("logged in as normal user"));
    const auto bot_lines = [&](const AdcTestClient& client) {
        std::size_t count = 0;
        for (const std::string& event : client.events()) count += event.starts_with("chat <" + nick + ">");
        return count;
    };

    ASSERT_TRUE(alice.say("hello"));
    ASSERT_TRUE(carol.wait_for_event("chat <" + nick + "> " + first.prefix.str() + ": <alice> hello"));
    ASSERT_TRUE(carol.say("marker one"));
    ASSERT_TRUE(alice.wait_for_event("chat <" + nick + "> " + second.prefix.str() + ": <carol> marker one"));

    // A new login to the second hub: its chat history holds the relayed line.
    live_.workers.toggle_connection(second);
    ASSERT_TRUE(test::wait_until([&] { return !second.worker_running.load(); }));
    second.settings.flags.fetch_or(hub_flag::kChecked);
    live_.workers.toggle_connection(second);
    ASSERT_TRUE(live_.wait_for_state(second, hub_state::kNormalUser)) << hubs[1]->log();
    EXPECT_TRUE(test::wait_until(
        [&] { return live_.window.console().find("Chat history:") != std::string::npos; }))
        << live_.window.console();
    ASSERT_TRUE(carol.say("marker two"));
    ASSERT_TRUE(alice.wait_for_event("chat <" + nick + "> " + second.prefix.str() + ": <carol> marker two"));

    EXPECT_EQ(bot_lines(alice), 2u) << testing::PrintToString(alice.events());
    EXPECT_EQ(bot_lines(carol), 1u) << testing::PrintToString(carol.events());
    EXPECT_EQ(first.lines_relayed.load(), 2u);
    EXPECT_EQ(second.lines_relayed.load(), 1u);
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
