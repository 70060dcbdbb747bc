// IRC channels on real IRC servers (ngircd plain and over TLS, inspircd with
// its default limits) bridged with a scripted NMDC hub and a real ADC hub
// (uhub); the people in the channel use a real IRC client (ii).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/hub_encoding.h"
#include "relay/hub_prefix.h"
#include "support/adc_test_client.h"
#include "support/irc_server_process.h"
#include "support/live_bridge.h"
#include "support/scripted_hub.h"
#include "support/uhub_process.h"
#include "support/wait_until.h"

namespace hw {
namespace {

using test::IrcClientProcess;
using test::IrcServerProcess;
using Kind = test::RecordingWindow::Kind;

// kChecked is what makes connect_all_checked() start a hub's worker; a hub without it would stay
// unconnected and every login wait would run out.
constexpr std::uint32_t kGetAndSend = hub_flag::kChecked | hub_flag::kGet | hub_flag::kSend;
// Non-ASCII from three scripts and a symbol: every byte must arrive as it left.
const std::string kNonAscii = "Gr\xC3\xBC\xC3\x9F" "e, caf\xC3\xA9 \xE2\x98\x95 \xE6\x97\xA5\xE6\x9C\xAC \xD0\xBF\xD1\x80\xD0\xB8";

// Shared setting for the tests against real servers. A test starts its servers, registers hubs
// with add(), starts all workers with one connect_all_checked(), and waits for every login and
// every client's join before anyone speaks, because an IRC channel does not replay lines to those
// who join later. Expected lines are built from each hub's own prefix, so they don't depend on how
// the prefix is formatted.
class IrcServerBridge : public ::testing::Test {
protected:
    IrcServerBridge() {
        // Zero lets a line leave without waiting for others to merge with it; the burst test sets
        // 1 to get the merging back.
        live_.state.settings.flood_period = 0;
        // Keeps the wait before a reconnect well within the 30 seconds the restart test allows for
        // the new login.
        live_.state.settings.reconnect_seconds = 1;
    }
    void SetUp() override {
        // A skip in SetUp() also keeps the test body from running. All three programs are required
        // for every test of the fixture, so the ngircd tests are skipped too when only inspircd is
        // absent; uhub is checked by the one test that uses it.
        if (!IrcServerProcess::installed(IrcServerProcess::Kind::Ngircd) ||
            !IrcServerProcess::installed(IrcServerProcess::Kind::Inspircd) || !IrcClientProcess::installed())
            GTEST_SKIP() << "ngircd, inspircd or ii is not installed (scripts/install-deps installs them)";
    }
    // UTF-8 is the default for NMDC hubs here too, so the bytes a scripted hub sends are the bytes
    // the channel should show. The prefix is computed last, once the alias is in place, and all of
    // this must be done before the workers start.
    Hub& add(const std::string& address, const std::string& alias, HubEncoding encoding = HubEncoding::Utf8) {
        Hub& hub = live_.add_hub(address, kGetAndSend);
        hub.settings.alias.assign(alias);
        set_hub_encoding(hub.settings, encoding);
        compute_hub_prefix(live_.state.settings, hub);
        return hub;
    }
    // The first to join a channel is its operator: logged in either way.
    static bool logged_in(const Hub& hub, std::chrono::seconds timeout = std::chrono::seconds(10)) {
        return test::wait_until([&] { return is_logged_in(hub.load_state()); }, timeout);
    }
    static std::string irc_address(std::uint16_t port, const char* scheme = "irc") {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(port) + "/#chat";
    }
    // ii writes each channel line as "<time> <nick> text".
    static bool client_saw(const IrcClientProcess& client, const std::string& text) {
        // The log is read again on each poll and searched from its beginning, so a text must be
        // unique within its test: an earlier line containing it would satisfy the wait at once.
        return test::wait_until([&] { return client.channel_log().find(text) != std::string::npos; },
                                std::chrono::seconds(20));
    }

    // Context for failure messages. Console lines come first and status lines after them, so the
    // order between the two kinds is not the order in which they happened.
    std::string console_text() const {
        std::string text;
        for (const std::string& line : live_.window.texts(Kind::ConsoleText)) text += line + "\n";
        for (const std::string& line : live_.window.texts(Kind::StatusText)) text += "status: " + line + "\n";
        return text;
    }

    // Outlives the servers and clients, which are locals of the test body: they are destroyed when
    // the body returns, while workers may still be running, so a worker can see its connection
    // drop at the end of a test.
    test::LiveBridge live_;
};

TEST_F(IrcServerBridge, NonAsciiCrossesExactlyBetweenAnIrcClientAnNmdcHubAndAnAdcClient) {
    if (!test::UhubProcess::installed()) GTEST_SKIP() << "uhub is not installed";
    IrcServerProcess server(IrcServerProcess::Kind::Ngircd);
    ASSERT_TRUE(server.wait_until_listening()) << server.log();
    // The bot's account is an operator's, hence the wait for kOperator below; the password given
    // to adc_hub must match this one.
    test::UhubProcess uhub("Real ADC", {{"op", "bot", "secret"}, {"user", "alice", "pw"}});
    ASSERT_TRUE(uhub.wait_until_listening()) << uhub.log();
    test::ScriptedHub nmdc(test::login_script("N"));

    Hub& nmdc_hub = add(nmdc.address(), "NM");
    Hub& adc_hub = add("adc://127.0.0.1:" + std::to_string(uhub.port()), "AD");
    adc_hub.settings.password.assign("secret");
    Hub& irc_hub = add(irc_address(server.port()), "IRC");
    live_.workers.connect_all_checked();
    ASSERT_TRUE(logged_in(irc_hub)) << server.log();
    ASSERT_TRUE(live_.wait_for_state(nmdc_hub, hub_state::kNormalUser));
    ASSERT_TRUE(live_.wait_for_state(adc_hub, hub_state::kOperator)) << uhub.log();

    IrcClientProcess dora(server.port(), "dora", "#chat");
    ASSERT_TRUE(dora.wait_until_joined());
    adc::LoginSettings alice_login;
    alice_login.nick = "alice";
    alice_login.password = "pw";
    test::AdcTestClient alice(uhub.port(), alice_login);
    ASSERT_TRUE(alice.wait_for_event("logged in as normal user")) << uhub.log();

    dora.say(kNonAscii);
    // One line said in the channel must reach both other networks with the same text; only the
    // framing differs, such as the closing "|" of NMDC.
    const std::string relayed = irc_hub.prefix.str() + ": <dora> " + kNonAscii;
    EXPECT_TRUE(nmdc.wait_for_received(0, "<bot> " + relayed + "|", std::chrono::seconds(20))) << nmdc.received(0);
    EXPECT_TRUE(alice.wait_for_event("chat <bot> " + relayed, std::chrono::seconds(20)));

    // "|" ends an NMDC message, so inside a text it travels as "&#124;". The channel must show the
    // plain character again.
    nmdc.broadcast("<carol> " + kNonAscii + " &#124; back|");
    EXPECT_TRUE(client_saw(dora, "<bot> " + nmdc_hub.prefix.str() + ": <carol> " + kNonAscii + " | back"))
        << dora.channel_log();
    ASSERT_TRUE(alice.say(kNonAscii + " from ADC"));
    EXPECT_TRUE(client_saw(dora, "<bot> " + adc_hub.prefix.str() + ": <alice> " + kNonAscii + " from ADC"))
        << dora.channel_log();
}

TEST_F(IrcServerBridge, OverTlsAndAfterTheServerRestarts) {
    IrcServerProcess server(IrcServerProcess::Kind::Ngircd, true);
    ASSERT_TRUE(server.wait_until_listening()) << server.log();
    test::ScriptedHub nmdc(test::login_script("N"));
    Hub& nmdc_hub = add(nmdc.address(), "NM");
    // The bot uses the TLS port while the clients join through the plain one; both ports lead to
    // the same channel.
    Hub& irc_hub = add(irc_address(server.tls_port(), "ircs"), "IRC");
    live_.workers.connect_all_checked();
    ASSERT_TRUE(logged_in(irc_hub)) << server.log();
    ASSERT_TRUE(live_.wait_for_state(nmdc_hub, hub_state::kNormalUser));
    // Kept as a copy, to be compared with the print recorded after the reconnect.
    const std::string key_print = irc_hub.tls_key_print.str();
    EXPECT_TRUE(key_print.starts_with("SHA256/")) << key_print;

    IrcClientProcess dora(server.port(), "dora", "#chat");
    ASSERT_TRUE(dora.wait_until_joined());
    dora.say("over TLS");
    EXPECT_TRUE(nmdc.wait_for_received(0, "<bot> " + irc_hub.prefix.str() + ": <dora> over TLS|",
                                       std::chrono::seconds(20)));

    server.restart();
    ASSERT_TRUE(server.wait_until_listening()) << server.log();
    // The loss has to be seen first: otherwise the next wait could be satisfied by the state left
    // from the old connection.
    EXPECT_TRUE(test::wait_until([&] { return !is_logged_in(irc_hub.load_state()); }, std::chrono::seconds(20)));
    ASSERT_TRUE(logged_in(irc_hub, std::chrono::seconds(30))) << server.log();
    EXPECT_EQ(irc_hub.tls_key_print.str(), key_print);  // the same server's certificate
    // A new client, as dora's connection ended with the old server process.
    IrcClientProcess erin(server.port(), "erin", "#chat");
    ASSERT_TRUE(erin.wait_until_joined());
    nmdc.broadcast("<carol> after the restart|");
    EXPECT_TRUE(client_saw(erin, "<bot> " + nmdc_hub.prefix.str() + ": <carol> after the restart"))
        << erin.channel_log();
}

// Servers with their default limits throttle a client that sends fast and drop
// one whose unread lines pile up (inspircd: "RecvQ exceeded" past 8 KiB): 50
// long lines relayed at once reach the channel all, and the bot stays.
class IrcServerBurst : public IrcServerBridge, public ::testing::WithParamInterface<IrcServerProcess::Kind> {};

TEST_P(IrcServerBurst, ABurstOfFiftyLinesIsNotCutByFloodControl) {
    IrcServerProcess server(GetParam());
    ASSERT_TRUE(server.wait_until_listening()) << server.log();
    test::ScriptedHub nmdc(test::login_script("N"));
    Hub& nmdc_hub = add(nmdc.address(), "NM");
    Hub& irc_hub = add(irc_address(server.port()), "IRC");
    live_.state.settings.flood_period = 1;  // the default flood limit: the burst merges
    live_.state.settings.max_lines = 100;   // no line of the burst is dropped by the relay's limits
    // The 50 lines come to 10,841 bytes with their separators, before any prefix: more than the 8
    // KiB inspircd tolerates unread, yet below this limit.
    live_.state.settings.message_length = 16000;
    live_.workers.connect_all_checked();
    ASSERT_TRUE(logged_in(irc_hub)) << server.log();
    ASSERT_TRUE(live_.wait_for_state(nmdc_hub, hub_state::kNormalUser));
    IrcClientProcess dora(server.port(), "dora", "#chat");
    ASSERT_TRUE(dora.wait_until_joined());

    std::string burst;
    for (int k = 1; k <= 50; ++k) burst += "<carol> line " + std::to_string(k) + " " + std::string(200, 'x') + "|";
    nmdc.broadcast(burst);
    EXPECT_TRUE(test::wait_until([&] { return dora.channel_log().find(": <carol> line 50 ") != std::string::npos; },
                                 std::chrono::seconds(120)))
        << dora.channel_log() << server.log() << console_text();
    const std::string seen = dora.channel_log();
    for (int k = 1; k <= 50; ++k)
        ASSERT_NE(seen.find(": <carol> line " + std::to_string(k) + " x"), std::string::npos) << k;
    EXPECT_TRUE(is_logged_in(irc_hub.load_state()));
    // "Excess Flood" is the customary reason an IRC server gives when it drops a client for
    // sending too fast.
    for (const std::string& line : live_.window.texts(Kind::ConsoleText))
        EXPECT_EQ(line.find("Excess"), std::string::npos) << line;
    EXPECT_EQ(server.log().find("RecvQ exceeded"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Servers, IrcServerBurst,
                         ::testing::Values(IrcServerProcess::Kind::Inspircd, IrcServerProcess::Kind::Ngircd),
                         [](const auto& server_kind) {
                             // Becomes the last part of the test's name, which must be unique in
                             // the suite: a further server kind needs its own branch here, or it
                             // would be called inspircd as well.
                             return server_kind.param == IrcServerProcess::Kind::Ngircd ? "ngircd" : "inspircd";
                         });

// Two records reach the same channel under two nicks: what the bot relays into
// one comes back on the other, one more "<nick>" deeper each round, until one
// record gives way.
TEST_F(IrcServerBridge, AChannelReachedThroughTwoRecordsLosesOneOfThem) {
    IrcServerProcess server(IrcServerProcess::Kind::Ngircd);
    ASSERT_TRUE(server.wait_until_listening()) << server.log();
    test::ScriptedHub source(test::login_script("S"));
    add(source.address(), "Src");
    Hub& first = add(irc_address(server.port()), "X1");
    // "/chat" names the same channel as "/#chat", so the two records differ in address text but
    // meet in one place.
    Hub& second = add("irc://127.0.0.1:" + std::to_string(server.port()) + "/chat", "X2");
    // A server does not accept the same nick twice, so the second connection needs its own.
    second.settings.nick.assign("bot2");
    for (Hub* hub : {&first, &second}) hub->settings.flags.fetch_or(hub_flag::kCanFlood);
    live_.workers.connect_all_checked();
    ASSERT_TRUE(logged_in(first)) << server.log();
    // Both must be in the channel before the first line is said, or there is no loop to detect.
    ASSERT_TRUE(logged_in(second)) << server.log();

    source.broadcast("<alice> round and round|");
    ASSERT_TRUE(test::wait_until([&] { return !first.worker_running.load() || !second.worker_running.load(); },
                                 std::chrono::seconds(30)))
        << console_text();
    // Either record may be the one to give way, so the test works out which worker ended and
    // checks the other against it.
    Hub& disabled = first.worker_running.load() ? second : first;
    Hub& kept = &disabled == &first ? second : first;
    // Unchecked as well as stopped, so connect_all_checked() will not start it and the loop again.
    EXPECT_FALSE(disabled.settings.has_flag(hub_flag::kChecked));
    EXPECT_TRUE(kept.settings.has_flag(hub_flag::kChecked));
    EXPECT_TRUE(is_logged_in(kept.load_state()));
}

}  // namespace
}  // namespace hw
