// The ADC session against a real hub: uhub on loopback with a registered
// operator account for the bot and a registered user.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support/adc_test_client.h"
#include "support/tls_forwarder.h"
#include "support/uhub_process.h"
#include "support/wait_until.h"

namespace hw {
namespace {

using test::AdcTestClient;
using test::UhubProcess;

// Each test logs one or two clients in to a uhub process and judges them by the event texts they
// record, such as "chat <alice> hi bot". login() builds the settings for a client, and its nick
// and password must match an account given to the hub unless the user is a plain guest. The
// fixture starts the hub, while the TLS test starts its own. The tests wait for the login event
// before they send, since a session that is not logged in yet cannot chat.
adc::LoginSettings login(std::string nick, std::string password) {
    adc::LoginSettings settings;
    settings.nick = std::move(nick);
    settings.password = std::move(password);
    settings.description = "loopback test";
    return settings;
}

class RealAdcHub : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp() also keeps the test body from running, so no body meets a null hub_.
        if (!UhubProcess::installed())
            GTEST_SKIP() << "uhub is not installed (scripts/install-deps installs it)";
        // googletest builds a new fixture for each test, so every test gets a fresh hub and no
        // nick is still taken from an earlier one.
        hub_ = std::make_unique<UhubProcess>(
            "Loopback Hub", std::vector<test::UhubAccount>{{"op", "bot", "secret"}, {"user", "alice", "pw"}});
        ASSERT_TRUE(hub_->wait_until_listening()) << hub_->log();
    }

    std::unique_ptr<UhubProcess> hub_;
};

TEST_F(RealAdcHub, TheBotLogsInAsOperatorAndItsChatReachesAnotherUser) {
    AdcTestClient bot(hub_->port(), login("bot", "secret"));
    ASSERT_TRUE(bot.wait_for_event("logged in as operator")) << hub_->log();
    EXPECT_TRUE(bot.wait_for_event("hub name Loopback Hub"));

    AdcTestClient alice(hub_->port(), login("alice", "pw"));
    ASSERT_TRUE(alice.wait_for_event("logged in as normal user")) << hub_->log();

    // Space, line break and backslash are the characters that ADC escapes on the wire (\s, \n,
    // \\), so this text goes through all three escapes and must come back unchanged.
    ASSERT_TRUE(bot.say("hello from the relay\nwith a second line \\ and a backslash"));
    EXPECT_TRUE(
        alice.wait_for_event("chat <bot> hello from the relay\nwith a second line \\ and a backslash"))
        << hub_->log();
    // The hub sends the line back to the bot too, as the bot's own.
    EXPECT_TRUE(bot.wait_for_event("chat <bot> [own] hello from the relay\nwith a second line \\ and a backslash"));

    ASSERT_TRUE(alice.say("hi bot"));
    EXPECT_TRUE(bot.wait_for_event("chat <alice> hi bot"));
}

TEST_F(RealAdcHub, PrivateMessagesAndActionLinesArriveAsSuch) {
    AdcTestClient bot(hub_->port(), login("bot", "secret"));
    ASSERT_TRUE(bot.wait_for_event("logged in as operator")) << hub_->log();
    AdcTestClient alice(hub_->port(), login("alice", "pw"));
    ASSERT_TRUE(alice.wait_for_event("logged in as normal user")) << hub_->log();

    // The hub hands out session ids at login, so they can be read only after both login events.
    const std::string from = alice.own_sid();
    // send_raw() takes a finished protocol line: spaces in the text are written as \s, and the PM
    // field carries the sender's session id to mark the message as private.
    alice.send_raw("EMSG " + from + " " + bot.own_sid() + " only\\sfor\\syou PM" + from + "\n");
    EXPECT_TRUE(bot.wait_for_event("private <alice> only for you")) << hub_->log();
    // A direct line without the private flag is seen by the bot alone: a private message too.
    alice.send_raw("DMSG " + from + " " + bot.own_sid() + " just\\sfor\\syou\n");
    EXPECT_TRUE(bot.wait_for_event("private <alice> just for you")) << hub_->log();
    alice.send_raw("BMSG " + from + " waves ME1\n");
    EXPECT_TRUE(bot.wait_for_event("chat <alice> /me waves")) << hub_->log();
    // The hub echoes the private message to its sender, who ignores the echo.
    EXPECT_TRUE(alice.wait_for_event("chat <alice> [own] /me waves"));
    // Alice's own action line was sent last and has arrived by now, so an echo of her earlier
    // private message would already be among the events.
    for (const std::string& event : alice.events())
        EXPECT_EQ(event.find("private"), std::string::npos) << event;
}

TEST_F(RealAdcHub, AWrongPasswordIsRefused) {
    AdcTestClient bot(hub_->port(), login("bot", "wrong"));
    EXPECT_TRUE(bot.wait_for_event("wrong password Password is wrong")) << hub_->log();
    EXPECT_NE(bot.state(), adc::SessionState::Normal);
}

TEST_F(RealAdcHub, ATakenNickIsRefused) {
    AdcTestClient first(hub_->port(), login("guest", ""));
    ASSERT_TRUE(first.wait_for_event("logged in as normal user")) << hub_->log();
    // The first client is still in scope and holds the nick while the second one asks for it.
    AdcTestClient second(hub_->port(), login("guest", ""));
    EXPECT_TRUE(second.wait_for_event("drop Nickname is already in use")) << hub_->log();
}

TEST(RealAdcHubOverTls, TheBotLogsInThroughTlsWithACertificateMadeForTheTest) {
    if (!UhubProcess::installed()) GTEST_SKIP() << "uhub is not installed (scripts/install-deps installs it)";
    UhubProcess hub("TLS Hub", {{"op", "bot", "secret"}}, UhubProcess::Transport::Tls);
    ASSERT_TRUE(hub.wait_until_listening()) << hub.log();
    test::TempFolder folder;
    // The client speaks plain ADC to the forwarder's port, and the forwarder carries it to the
    // hub's port over TLS.
    test::TlsForwarder tls(folder, hub.port());
    ASSERT_TRUE(tls.started()) << test::read_file_bytes(folder.file("socat.log"));

    AdcTestClient bot(tls.port(), login("bot", "secret"));
    ASSERT_TRUE(bot.wait_for_event("logged in as operator")) << hub.log();
    EXPECT_TRUE(bot.wait_for_event("hub name TLS Hub"));
    ASSERT_TRUE(bot.say("over TLS"));
    EXPECT_TRUE(bot.wait_for_event("chat <bot> [own] over TLS"));

    // The hub speaks TLS only: plain ADC on its port gets no session.
    AdcTestClient plain(hub.port(), login("plain", ""));
    EXPECT_TRUE(test::wait_until([&] { return plain.closed(); })) << hub.log();
    // Protocol is the state an ADC session starts in, so the connection closed before the login
    // got anywhere.
    EXPECT_EQ(plain.state(), adc::SessionState::Protocol);
}

}  // namespace
}  // namespace hw
