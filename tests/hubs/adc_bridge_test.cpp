// NMDC and ADC hubs bridged end to end: real workers, the real sessions, intake
// and relay, loopback sockets, a scripted NMDC hub and a scripted ADC hub.

#include <gtest/gtest.h>

#include <numeric>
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
    // The console shows both hubs' lines as they were typed.
    EXPECT_TRUE(test::wait_until([&] {
        const std::string console = live_.window.console();
        return console.find("<alice> a|b$c & d \\ e") != std::string::npos &&
               console.find("<carol> x|y & z$") != std::string::npos;
    })) << live_.window.console();
    adc.send(0, "BMSG AAAD is\\shere ME1\nBMSG AAAD marker\n");
    ASSERT_TRUE(nmdc.wait_for_received(0, "marker|"));
    const std::string nmdc_received = nmdc.received(0);
    // An action is the bot's action, as NMDC clients write one.
    EXPECT_NE(nmdc_received.find("<bot> /me " + adc_hub.prefix.str() + ": <carol> is here|"), std::string::npos)
        << nmdc_received;
    // And an NMDC hub's action form reaches the ADC hub as an ADC action.
    nmdc.broadcast("* alice waves &amp; smiles|");
    EXPECT_TRUE(adc.wait_for_received(0, " " + adc::escape(nmdc_hub.prefix.str() + ": <alice> waves & smiles") +
                                             " ME1\n"))
        << adc.received(0);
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

// The counts of the console's flood-limit notices for the hub named AD, in order.
std::vector<unsigned> flood_notices_for_ad(const std::string& console) {
    const std::string notice = " not relayed to AD: flood limit";
    std::vector<unsigned> counts;
    for (std::size_t at = console.find(notice); at != std::string::npos; at = console.find(notice, at + 1)) {
        const std::size_t count_end = console.rfind(" line", at);  // "N line" or "N lines"
        const std::size_t count_start = console.rfind(' ', count_end - 1) + 1;
        counts.push_back(static_cast<unsigned>(std::stoul(console.substr(count_start, count_end - count_start))));
    }
    return counts;
}

unsigned sum(const std::vector<unsigned>& counts) { return std::accumulate(counts.begin(), counts.end(), 0u); }

// Lines that the waiting command cannot take are dropped, as the limits say,
// and the console tells so once per flood interval.
TEST_F(AdcBridge, LinesLostToTheFloodLimitAreToldOnTheConsole) {
    test::ScriptedHub nmdc(test::login_script("N"));
    test::ScriptedHub adc(test::adc_login_script());
    add(nmdc.address(), "NM");
    Hub& adc_hub = add("adc://" + adc.address(), "AD");
    log_in_all();
    // Ten seconds between chat commands from the first line on: the losses below
    // all fall in its interval, however slowly a loaded machine runs the test.
    live_.state.settings.flood_period = 10;
    live_.state.settings.max_lines = 2;
    nmdc.broadcast("<alice> one|");
    ASSERT_TRUE(adc.wait_for_received(0, "one\n"));
    nmdc.broadcast("<alice> two|<alice> three|<alice> four|<alice> five|");
    ASSERT_TRUE(test::wait_until([&] { return adc_hub.lines_dropped.load() == 2u; }));
    EXPECT_EQ(adc_hub.lines_lost[static_cast<std::size_t>(LossReason::FloodLimit)].load(), 2u);
    // The first loss is told at once: both lines, or only the first when the ADC
    // hub's worker looked between the losses (the NMDC hub's worker relays them).
    ASSERT_TRUE(test::wait_until([&] { return !flood_notices_for_ad(live_.window.console()).empty(); }));
    // Within the same interval a further loss waits for the next notice.
    nmdc.broadcast("<alice> six|");
    ASSERT_TRUE(test::wait_until([&] { return adc_hub.lines_dropped.load() == 3u; }));
    EXPECT_EQ(flood_notices_for_ad(live_.window.console()).size(), 1u) << live_.window.console();
    // After the interval the waiting lines leave and the rest of the losses are told.
    ASSERT_TRUE(adc.wait_for_received(0, "three\n", std::chrono::seconds(20)));
    EXPECT_TRUE(test::wait_until(
        [&] {
            const std::vector<unsigned> told = flood_notices_for_ad(live_.window.console());
            return told.size() == 2 && sum(told) == 3;
        },
        std::chrono::seconds(20)))
        << live_.window.console();
}

TEST_F(AdcBridge, TheIntakeDecisionsHoldForAdcLines) {
    live_.state.settings.options.fetch_or(option::kIgnoreHubSecurity | option::kFilterKicks);
    test::AdcHubPlan plan;
    // Before the login completes: the hub's bot and an ordinary user speak.
    plan.user_list =
        "BINF AAAC CT5 NIHub&Security\nBMSG AAAC Welcome\nBINF AAAD NIcarol\nBMSG AAAD early\n"
        "BINF AAAE CT4 NIop\nBINF AAAG NIx$y&z\n";
    test::ScriptedHub adc(test::adc_login_script(plan));
    test::ScriptedHub nmdc(test::login_script("N"));
    Hub& adc_hub = add("adc://" + adc.address(), "AD");
    add(nmdc.address(), "NM");
    log_in_all();
    // Nicks are learned and listed as the hub wrote them.
    EXPECT_NE(adc_hub.settings.ignored_nicks.str().find("Hub&Security\r\n"), std::string::npos)
        << adc_hub.settings.ignored_nicks.str();
    EXPECT_EQ(adc_hub.settings.ignored_nicks.str().find("carol"), std::string::npos);

    live_.state.settings.ignored_nicks_all.assign("X$Y&Z");
    adc.send(0,
             "BMSG AAAC the\\sbot\\sagain\n"    // a learned nick: ignored
             "BMSG AAAG ignored\\sby\\sname\n"  // an ignored nick: ignored
             "IQUI AAAD IDAAAE MSflooding\n"    // a kick: filtered
             "EMSG AAAE BAAA psst PMAAAE\n"     // a private message: shown, not relayed
             "BMSG AAAE marker\n");
    ASSERT_TRUE(nmdc.wait_for_received(0, "marker|"));
    const std::string relayed = nmdc.received(0);
    EXPECT_EQ(relayed.find("again"), std::string::npos);
    EXPECT_EQ(relayed.find("kicking"), std::string::npos);
    EXPECT_EQ(relayed.find("by name"), std::string::npos);
    EXPECT_EQ(relayed.find("psst"), std::string::npos);
    EXPECT_TRUE(test::wait_until([&] {
        return live_.window.console().find("Private message from op: <op> psst") != std::string::npos;
    })) << live_.window.console();

    // Without the kick filter the kick is relayed as an NMDC hub shows it.
    live_.state.settings.options.fetch_and(~option::kFilterKicks);
    adc.send(0, "BINF AAAF NIdave\nIQUI AAAF IDAAAE MSspam\n");
    EXPECT_TRUE(nmdc.wait_for_received(0, "<op> op is kicking dave because: spam|")) << nmdc.received(0);
}

// The hub echoes every line the bot says. Known by the bot's session ID, the
// echo is never relayed, whatever the nick holds and after the hub renames it:
// between two ADC hubs one relayed line would otherwise bounce forever.
TEST_F(AdcBridge, TheBotsOwnLinesAreNeverRelayedBack) {
    test::ScriptedHub first(test::adc_login_script());
    test::ScriptedHub second(test::adc_login_script());
    // The queued form escapes these ("b&amp;&#36;t"); a "|" too, which the two-uhub test tries.
    Hub& from = add("adc://" + first.address(), "A1");
    Hub& to = add("adc://" + second.address(), "A2");
    for (Hub* hub : {&from, &to}) hub->settings.nick.assign("b&$t");
    log_in_all();
    EXPECT_EQ(to.current_nick.str(), "b&$t");

    first.send(0, "BINF AAAD NIcarol\nBMSG AAAD hello\n");
    ASSERT_TRUE(second.wait_for_received(0, "hello\n")) << second.received(0);
    second.send(0, "BINF AAAE NIdave\nBMSG AAAE marker\n");
    ASSERT_TRUE(first.wait_for_received(0, "marker\n")) << first.received(0);
    EXPECT_EQ(adc_messages(first.received(0), "BMSG").size(), 1u) << first.received(0);

    second.send(0, "BINF BAAA NIrenamed\n");
    ASSERT_TRUE(test::wait_until([&] { return to.current_nick.str() == "renamed"; }));
    first.send(0, "BMSG AAAD again\n");
    ASSERT_TRUE(second.wait_for_received(0, "again\n")) << second.received(0);
    second.send(0, "BMSG AAAE marker\\stwo\n");
    ASSERT_TRUE(first.wait_for_received(0, "marker\\stwo\n")) << first.received(0);
    first.send(0, "BMSG AAAD end\n");
    ASSERT_TRUE(second.wait_for_received(0, "end\n")) << second.received(0);

    EXPECT_EQ(adc_messages(first.received(0), "BMSG").size(), 2u) << first.received(0);
    EXPECT_EQ(adc_messages(second.received(0), "BMSG").size(), 3u) << second.received(0);
    EXPECT_EQ(from.settings.flags.load() & hub_flag::kChecked, hub_flag::kChecked);
}

// The hub's own messages (its chat history at login) and lines sent to the bot
// alone, with or without the private flag, are shown and never relayed.
TEST_F(AdcBridge, HubMessagesAndDirectLinesStayWithTheBot) {
    test::ScriptedHub adc(test::adc_login_script());
    test::ScriptedHub nmdc(test::login_script("N"));
    add("adc://" + adc.address(), "AD");
    add(nmdc.address(), "NM");
    log_in_all();
    adc.send(0,
             "IMSG Chat\\shistory:\\n<carol>\\san\\sold\\sline\n"
             "BINF AAAD NIdave\nDMSG AAAD BAAA only\\sfor\\sthe\\sbot\n"
             "EMSG AAAD BAAA also\\sfor\\sthe\\sbot\nBMSG AAAD marker\n");
    ASSERT_TRUE(nmdc.wait_for_received(0, "marker|")) << nmdc.received(0);
    const std::string relayed = nmdc.received(0);
    for (const char* text : {"history", "old line", "only for", "also for"})
        EXPECT_EQ(relayed.find(text), std::string::npos) << text << " in " << relayed;
    EXPECT_TRUE(test::wait_until([&] {
        const std::string console = live_.window.console();
        return console.find("Chat history:") != std::string::npos &&
               console.find("Private message from dave: <dave> only for the bot") != std::string::npos &&
               console.find("Private message from dave: <dave> also for the bot") != std::string::npos;
    })) << live_.window.console();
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
