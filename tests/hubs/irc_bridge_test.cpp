// IRC channels bridged with NMDC hubs end to end: real workers, the real IRC
// session, intake and relay, loopback sockets, a scripted NMDC hub and a
// scripted IRC server.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/hub_encoding.h"
#include "hubs/status_line.h"
#include "relay/hub_prefix.h"
#include "support/live_bridge.h"
#include "support/received_messages.h"
#include "support/scripted_hub.h"
#include "support/scripted_irc_server.h"
#include "support/wait_until.h"

namespace hw {
namespace {

using Kind = test::RecordingWindow::Kind;

constexpr std::uint32_t kGetAndSend = hub_flag::kChecked | hub_flag::kGet | hub_flag::kSend;

// The lines (without their CR LF) that start with `start` among the bytes the server received.
std::vector<std::string> irc_lines(const std::string& received, std::string_view start) {
    std::vector<std::string> lines = test::messages_starting(received, start, "\r\n");
    for (std::string& line : lines) line.resize(line.size() - 2);
    return lines;
}

class IrcBridge : public ::testing::Test {
protected:
    IrcBridge() {
        live_.state.settings.flood_period = 0;
        live_.state.settings.reconnect_seconds = 1;
    }

    Hub& add(const std::string& address, const std::string& alias, std::uint32_t flags = kGetAndSend) {
        Hub& hub = live_.add_hub(address, flags);
        hub.settings.alias.assign(alias);
        compute_hub_prefix(live_.state.settings, hub);
        return hub;
    }
    Hub& add_irc(const test::ScriptedHub& server, const std::string& alias = "IRC") {
        Hub& hub = add("irc://" + server.address() + "/#chat", alias);
        set_hub_encoding(hub.settings, HubEncoding::Utf8);  // as "hubs add" and the editor propose
        return hub;
    }
    bool status_becomes(const std::string& text) {
        return test::wait_until([&] {
            const auto statuses = live_.window.texts(Kind::StatusText);
            return !statuses.empty() && statuses.back() == text;
        });
    }

    test::LiveBridge live_;
};

TEST_F(IrcBridge, RegistersJoinsAndCountsAsLoggedInOnceInTheChannel) {
    test::ScriptedHub server(test::irc_login_script());
    Hub& hub = add_irc(server);
    live_.workers.connect_all_checked();
    ASSERT_TRUE(live_.wait_for_state(hub, hub_state::kNormalUser));
    EXPECT_TRUE(status_becomes("Connected, normal user"));
    EXPECT_EQ(live_.state.logged_in_count.load(), 1u);
    EXPECT_EQ(server.received(0),
              "CAP LS 302\r\nNICK bot\r\nUSER bot 0 * :Hubweaver 1.02 by Quorvane\r\nCAP END\r\nJOIN #chat\r\n");
    EXPECT_EQ(hub.settings.hub_name.str(), "irc.test #chat");
    EXPECT_EQ(hub.current_nick.str(), "bot");
}

TEST_F(IrcBridge, SaslLoginNickInUseAndOperator) {
    test::IrcServerPlan plan;
    plan.sasl_password = "s\xc3\xa9same";  // typed in Windows-1252, sent in the hub's UTF-8
    plan.nicks_in_use = {"bot"};
    plan.bot_is_operator = true;
    test::ScriptedHub server(test::irc_login_script(plan));
    Hub& hub = add_irc(server);
    hub.settings.password.assign("s\xe9same");
    live_.workers.connect_all_checked();
    ASSERT_TRUE(live_.wait_for_state(hub, hub_state::kOperator));
    // The status says which nick the bot took, in the window and in the status command.
    EXPECT_TRUE(status_becomes("Connected, operator, as bot_"));
    EXPECT_EQ(status_line_of(hub), "Connected, operator, as bot_");
    EXPECT_EQ(hub.current_nick.str(), "bot_");
    const auto statuses = live_.window.texts(Kind::StatusText);
    EXPECT_NE(std::find(statuses.begin(), statuses.end(),
                        "Connected, Nick bot refused (Nickname is already in use): logging in as bot_"),
              statuses.end());
    const std::string sent = server.received(0);
    EXPECT_EQ(irc_lines(sent, "AUTHENTICATE"),
              (std::vector<std::string>{"AUTHENTICATE PLAIN", "AUTHENTICATE Ym90AGJvdABzw6lzYW1l"}));
    EXPECT_TRUE(irc_lines(sent, "PASS").empty());
}

TEST_F(IrcBridge, AJoinRefusedShowsTheReasonAndIsTriedAgainAfterTheWait) {
    test::IrcServerPlan plan;
    plan.join_refusal = "474 {nick} #chat :Cannot join channel (+b)";
    plan.refused_joins = 1;
    test::ScriptedHub server(test::irc_login_script(plan));
    Hub& hub = add("irc://" + server.address() + "/chat?key=sesame", "IRC");
    live_.workers.connect_all_checked();
    EXPECT_TRUE(status_becomes("Connected, Cannot join #chat: Cannot join channel (+b)"));
    EXPECT_EQ(status_line_of(hub), "Connected, Cannot join #chat: Cannot join channel (+b)");
    EXPECT_FALSE(is_logged_in(hub.load_state()));
    ASSERT_TRUE(live_.wait_for_state(hub, hub_state::kNormalUser));
    EXPECT_TRUE(status_becomes("Connected, normal user"));
    EXPECT_EQ(status_line_of(hub), "Connected, normal user");
    EXPECT_EQ(irc_lines(server.received(0), "JOIN"), (std::vector<std::string>{"JOIN #chat sesame", "JOIN #chat sesame"}));
    EXPECT_EQ(server.connection_count(), 1u);  // joined again on the same connection
}

TEST_F(IrcBridge, ChatCrossesBothWaysAndAKickOfTheBotRejoins) {
    test::ScriptedHub nmdc(test::login_script("N"));
    test::ScriptedHub server(test::irc_login_script());
    Hub& nmdc_hub = add(nmdc.address(), "NM");
    Hub& irc_hub = add_irc(server);
    live_.workers.connect_all_checked();
    ASSERT_TRUE(live_.wait_for_state(nmdc_hub, hub_state::kNormalUser));
    ASSERT_TRUE(live_.wait_for_state(irc_hub, hub_state::kNormalUser));

    // Colours and bold removed, UTF-8 into the NMDC hub's Windows-1252, "|" escaped.
    server.send(0, ":alice!u@h PRIVMSG #chat :\x03" "4caf\xC3\xA9\x03 \x02|\x02 ok\r\n");
    const std::string from_irc = "<bot> " + irc_hub.prefix.str() + ": <alice> caf\xE9 &#124; ok|";
    ASSERT_TRUE(nmdc.wait_for_received(0, from_irc)) << nmdc.received(0);
    server.send(0, ":alice!u@h PRIVMSG #chat :\x01" "ACTION waves\x01\r\n");
    // An action is relayed as the bot's action.
    ASSERT_TRUE(nmdc.wait_for_received(0, "<bot> /me " + irc_hub.prefix.str() + ": <alice> waves|"))
        << nmdc.received(0);

    // A private message is shown, never relayed; a notice and a kick of a user are not chat.
    server.send(0, ":alice!u@h PRIVMSG bot :just for you\r\n:alice!u@h NOTICE #chat :notice\r\n"
                   ":op!o@h KICK #chat alice :bye\r\n:carol!u@h PRIVMSG #chat :marker\r\n");
    ASSERT_TRUE(nmdc.wait_for_received(0, "marker|"));
    const std::string nmdc_received = nmdc.received(0);
    for (const char* not_relayed : {"just for you", "notice", "bye"})
        EXPECT_EQ(nmdc_received.find(not_relayed), std::string::npos) << not_relayed;
    EXPECT_TRUE(test::wait_until([&] {
        for (const std::string& line : live_.window.texts(Kind::ConsoleText))
            if (line.find("just for you") != std::string::npos) return true;
        return false;
    }));

    // NMDC into IRC: one PRIVMSG, the NMDC escapes undone, Windows-1252 into UTF-8.
    nmdc.broadcast("<dave> a&#124;b \xE9t\xE9|");
    const std::string to_irc = "PRIVMSG #chat :" + nmdc_hub.prefix.str() + ": <dave> a|b \xC3\xA9t\xC3\xA9\r\n";
    ASSERT_TRUE(server.wait_for_received(0, to_irc)) << server.received(0);

    // Kicked, the bot is out of the channel until it joins again after the reconnect wait.
    server.send(0, ":op!o@h KICK #chat bot :\x02out\x02\r\n");
    EXPECT_TRUE(status_becomes("Connected, Kicked from #chat by op: out"));
    ASSERT_TRUE(live_.wait_for_state(irc_hub, hub_state::kNormalUser));
    EXPECT_EQ(irc_lines(server.received(0), "JOIN").size(), 2u);
    EXPECT_EQ(server.connection_count(), 1u);
}

TEST_F(IrcBridge, ABurstLeavesAsOnePrivmsgPerLineEachWithin512Bytes) {
    test::ScriptedHub nmdc(test::login_script("N"));
    test::ScriptedHub server(test::irc_login_script());
    Hub& nmdc_hub = add(nmdc.address(), "NM");
    Hub& irc_hub = add_irc(server);
    irc_hub.settings.flags.fetch_or(hub_flag::kCanFlood);
    live_.state.settings.flood_period = 1;  // lines merge while the flood interval runs
    live_.state.settings.message_length = 4000;
    live_.state.settings.max_lines = 10;
    live_.workers.connect_all_checked();
    ASSERT_TRUE(live_.wait_for_state(nmdc_hub, hub_state::kNormalUser));
    ASSERT_TRUE(live_.wait_for_state(irc_hub, hub_state::kNormalUser));

    nmdc.broadcast("<alice> one|");
    ASSERT_TRUE(server.wait_for_received(0, "one\r\n"));
    std::string long_text;
    for (int k = 0; k < 200; ++k) long_text += "\x80";  // the euro sign: three bytes in UTF-8
    nmdc.broadcast("<alice> two|<bob> three|<carol> " + long_text + "|<dave> four|");
    ASSERT_TRUE(server.wait_for_received(0, "four\r\n")) << server.received(0);
    const auto chat = irc_lines(server.received(0), "PRIVMSG");
    const std::string prefix = "PRIVMSG #chat :" + nmdc_hub.prefix.str() + ": ";
    ASSERT_EQ(chat.size(), 6u);
    EXPECT_EQ(chat[1], prefix + "<alice> two");
    EXPECT_EQ(chat[2], prefix + "<bob> three");
    EXPECT_EQ(chat[5], prefix + "<dave> four");
    // The server passes each on with the bot's source in front, within 512 bytes and whole characters.
    std::string euros;
    for (const std::size_t part : {3u, 4u}) {
        const std::string relayed = ":" + test::irc_source("bot") + " " + chat[part] + "\r\n";
        EXPECT_LE(relayed.size(), 512u);
        euros += chat[part].substr(part == 3 ? (prefix + "<carol> ").size() : 15);
    }
    EXPECT_GT(chat[3].size(), 480u);  // the first part fills the room
    std::string expected;
    for (int k = 0; k < 200; ++k) expected += "\xE2\x82\xAC";
    EXPECT_EQ(euros, expected);
}

}  // namespace
}  // namespace hw
