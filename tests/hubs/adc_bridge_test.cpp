// NMDC and ADC hubs bridged end to end: real workers, the real sessions, intake
// and relay, loopback sockets, a scripted NMDC hub and a scripted ADC hub.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adc/message.h"
#include "core/hub_encoding.h"
#include "relay/hub_prefix.h"
#include "hubs/status_line.h"
#include "support/live_bridge.h"
#include "support/received_messages.h"
#include "support/scripted_adc_hub.h"
#include "support/scripted_hub.h"
#include "support/wait_until.h"

namespace hw {
namespace {

using Kind = test::RecordingWindow::Kind;

constexpr std::uint32_t kGetAndSend = hub_flag::kChecked | hub_flag::kGet | hub_flag::kSend;

// The messages ("B..." up to a newline) of a kind among the bytes an ADC hub received.
std::vector<std::string> adc_messages(const std::string& received, std::string_view start) {
    return test::messages_starting(received, start, "\n");
}

class AdcBridge : public ::testing::Test {
protected:
    AdcBridge() { live_.state.settings.flood_period = 0; }

    Hub& add(const std::string& address, const std::string& alias, std::uint32_t flags = kGetAndSend) {
        Hub& hub = live_.add_hub(address, flags);
        hub.settings.alias.assign(alias);
        compute_hub_prefix(live_.state.settings, hub);
        return hub;
    }
    void log_in_all() {
        live_.workers.connect_all_checked();
        live_.state.hubs.for_each(
            [&](Hub& hub) { ASSERT_TRUE(live_.wait_for_state(hub, hub_state::kNormalUser)); });
    }
    // What the bot says on an NMDC hub for a line of `source`, with the default format.
    static std::string said_on_nmdc(const Hub& source, const std::string& nick, const std::string& message) {
        return "<bot> " + source.prefix.str() + ": <" + nick + "> " + message + "|";
    }
    // The same on an ADC hub, from the bot's SID on connection `connection`.
    static std::string said_on_adc(const Hub& source, const std::string& nick, const std::string& message,
                                   std::size_t connection = 0) {
        return "BMSG " + test::adc_bot_sid(connection) + " " +
               adc::escape(source.prefix.str() + ": <" + nick + "> " + message) + "\n";
    }

    test::LiveBridge live_;
};

TEST_F(AdcBridge, LogsInAsAnAdcClientAndTakesTheHubsName) {
    test::ScriptedHub scripted(test::adc_login_script());
    Hub& hub = add("adc://" + scripted.address(), "ADC");
    log_in_all();
    // The state shows the login first; the status line and the count follow it.
    EXPECT_TRUE(test::wait_until([&] {
        const auto statuses = live_.window.texts(Kind::StatusText);
        return live_.state.logged_in_count.load() == 1 && !statuses.empty() &&
               statuses.back() == "Connected, normal user";
    }));
    EXPECT_EQ(hub.settings.hub_name.str(), "Scripted ADC");
    EXPECT_EQ(hub.current_nick.str(), "bot");
    EXPECT_EQ(hub_encoding(hub.settings), HubEncoding::Utf8);
    const std::string sent = scripted.received(0);
    EXPECT_TRUE(sent.starts_with("HSUP ADBASE ADTIGR\nBINF BAAA ID")) << sent;
    const auto info = adc::parse_message(adc_messages(sent, "BINF")[0]);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->find("NI"), "bot");
    EXPECT_EQ(info->find("PD")->size(), 39u);  // Base32 of a 24-byte Tiger digest
}

TEST_F(AdcBridge, OperatorAndPasswordLogins) {
    test::AdcHubPlan plan;
    plan.bot_type = "4";
    plan.password =
        "s\xc3\xa9"
        "same";  // typed in Windows-1252, answered in UTF-8
    test::ScriptedHub scripted(test::adc_login_script(plan));
    Hub& hub = add("adc://" + scripted.address(), "ADC");
    hub.settings.password.assign("s\xe9same");
    live_.workers.connect_all_checked();
    ASSERT_TRUE(live_.wait_for_state(hub, hub_state::kOperator));
    EXPECT_TRUE(test::wait_until([&] { return live_.window.texts(Kind::StatusText).back() == "Connected, operator"; }));
    EXPECT_EQ(adc_messages(scripted.received(0), "HPAS").size(), 1u);
}

TEST_F(AdcBridge, ChatCrossesBothWaysWithItsTextExact) {
    test::ScriptedHub nmdc(test::login_script("N"));
    test::ScriptedHub adc(test::adc_login_script());
    Hub& nmdc_hub = add(nmdc.address(), "NM");
    Hub& adc_hub = add("adc://" + adc.address(), "AD");
    log_in_all();

    // NMDC escapes in, plain text out.
    nmdc.broadcast("<alice> a&#124;b&#36;c &amp; d \\ e|");
    const std::string to_adc = said_on_adc(nmdc_hub, "alice", "a|b$c & d \\ e");
    ASSERT_TRUE(adc.wait_for_received(0, to_adc)) << adc.received(0);

    // ADC escapes in, NMDC escapes out; the hub's echo of the bot's own line is not relayed back.
    adc.send(0, "BINF AAAD NIcarol\nBMSG AAAD x|y\\s&\\sz$\\nnext\n");
    const std::string to_nmdc = said_on_nmdc(adc_hub, "carol", "x&#124;y &amp; z&#36;\r\nnext");
    ASSERT_TRUE(nmdc.wait_for_received(0, to_nmdc)) << nmdc.received(0);
    adc.send(0, "BMSG AAAD is\\shere ME1\nBMSG AAAD marker\n");
    ASSERT_TRUE(nmdc.wait_for_received(0, "marker|"));
    const std::string nmdc_received = nmdc.received(0);
    // An action line as NMDC clients write it (it may share a merged command with the marker).
    EXPECT_NE(nmdc_received.find(adc_hub.prefix.str() + ": <carol> /me is here"), std::string::npos)
        << nmdc_received;
    EXPECT_EQ(nmdc_received.find("a&#124;b"), nmdc_received.rfind("a&#124;b"))
        << "the bot's own line came back";
}

TEST_F(AdcBridge, ABurstMergesIntoOneMessageUnderTheFloodLimit) {
    test::ScriptedHub nmdc(test::login_script("N"));
    test::ScriptedHub adc(test::adc_login_script());
    Hub& nmdc_hub = add(nmdc.address(), "NM");
    add("adc://" + adc.address(), "AD");
    live_.state.settings.flood_period = 1;
    log_in_all();
    nmdc.broadcast("<alice> one|");
    ASSERT_TRUE(adc.wait_for_received(0, "one\n"));
    nmdc.broadcast("<alice> two|<bob> three|");
    ASSERT_TRUE(adc.wait_for_received(0, "three\n"));
    const auto chat = adc_messages(adc.received(0), "BMSG");
    ASSERT_EQ(chat.size(), 2u);
    const std::string prefix = adc::escape(nmdc_hub.prefix.str() + ": ");
    EXPECT_EQ(chat[1], "BMSG BAAA " + prefix + "<alice>\\stwo\\n\t" + prefix + "<bob>\\sthree\n");
}

TEST_F(AdcBridge, TheIntakeDecisionsHoldForAdcLines) {
    live_.state.settings.options.fetch_or(option::kIgnoreHubSecurity | option::kFilterKicks);
    test::AdcHubPlan plan;
    // Before the login completes: the hub's bot and an ordinary user speak.
    plan.user_list =
        "BINF AAAC CT5 NIHub-Security\nBMSG AAAC Welcome\nBINF AAAD NIcarol\nBMSG AAAD early\n"
        "BINF AAAE CT4 NIop\n";
    test::ScriptedHub adc(test::adc_login_script(plan));
    test::ScriptedHub nmdc(test::login_script("N"));
    Hub& adc_hub = add("adc://" + adc.address(), "AD");
    add(nmdc.address(), "NM");
    log_in_all();
    EXPECT_NE(adc_hub.settings.ignored_nicks.str().find("Hub-Security"), std::string::npos);
    EXPECT_EQ(adc_hub.settings.ignored_nicks.str().find("carol"), std::string::npos);

    adc.send(0,
             "BMSG AAAC the\\sbot\\sagain\n"  // a learned nick: ignored
             "IQUI AAAD IDAAAE MSflooding\n"  // a kick: filtered
             "EMSG AAAE BAAA psst PMAAAE\n"   // a private message: shown, not relayed
             "BMSG AAAE marker\n");
    ASSERT_TRUE(nmdc.wait_for_received(0, "marker|"));
    const std::string relayed = nmdc.received(0);
    EXPECT_EQ(relayed.find("again"), std::string::npos);
    EXPECT_EQ(relayed.find("kicking"), std::string::npos);
    EXPECT_EQ(relayed.find("psst"), std::string::npos);
    EXPECT_TRUE(test::wait_until([&] {
        return live_.window.console().find("Private message from op: <op> psst") != std::string::npos;
    })) << live_.window.console();

    // Without the kick filter the kick is relayed as an NMDC hub shows it.
    live_.state.settings.options.fetch_and(~option::kFilterKicks);
    adc.send(0, "BINF AAAF NIdave\nIQUI AAAF IDAAAE MSspam\n");
    EXPECT_TRUE(nmdc.wait_for_received(0, "<op> op is kicking dave because: spam|")) << nmdc.received(0);
}

TEST_F(AdcBridge, ABanEndsInBanned) {
    test::ScriptedHub adc(test::adc_login_script());
    Hub& hub = add("adc://" + adc.address(), "AD");
    log_in_all();
    adc.send(0, "ISTA 231 You\\sare\\sbanned\n");
    ASSERT_TRUE(test::wait_until([&] { return hub.load_state() == hub_state::kBanned; }));
    EXPECT_EQ(live_.state.logged_in_count.load(), 0u);
    EXPECT_NE(live_.window.console().find("You are banned"), std::string::npos);
}

// The hub sends the bot to another ADC hub: the bot logs in there at once, and
// when that connection ends it goes back to the hub it was given.
TEST_F(AdcBridge, ARedirectIsFollowedOnceAndTheReconnectGoesBack) {
    live_.state.settings.reconnect_seconds = 0;
    test::ScriptedHub first(test::adc_login_script());
    test::ScriptedHub second(test::adc_login_script());
    Hub& hub = add("adc://" + first.address(), "AD");
    log_in_all();
    first.send(0, "IQUI " + test::adc_bot_sid(0) + " RDadc://" + second.address() + " MSfull\n");
    ASSERT_TRUE(second.wait_for_connections(1));
    ASSERT_TRUE(live_.wait_for_state(hub, hub_state::kNormalUser));
    EXPECT_EQ(status_line_of(hub), "Connected, normal user, redirected to adc://" + second.address());
    second.close(0);
    EXPECT_TRUE(first.wait_for_connections(2));
    EXPECT_EQ(second.connection_count(), 1u);
}

TEST_F(AdcBridge, AnAddressWithoutPortIsReportedInTheStatus) {
    Hub& hub = add("adc://127.0.0.1", "AD");
    live_.workers.connect_all_checked();
    ASSERT_TRUE(test::wait_until([&] {
        const auto statuses = live_.window.texts(Kind::StatusText);
        return !statuses.empty() &&
               statuses.back() == "The address has no port: ADC hubs have no default one";
    }));
    EXPECT_FALSE(is_logged_in(hub.load_state()));
}

}  // namespace
}  // namespace hw
