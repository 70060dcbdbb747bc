/*
 * Drives an IRC session with no network and no real clock: Transcript feeds in server lines and
 * clock readings, then hands back the replies and collects the events as text. A login runs from
 * the capability list through NICK and USER to the 001 welcome, then JOIN, and counts as done only
 * at the end of the names list (366). Replies are returned per call, while events pile up until a
 * test clears them, so an exact comparison of events depends on everything fed before it.
 */
#include "irc/session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/describe_event.h"

namespace hw::irc {
namespace {

// With an empty password neither SASL nor PASS is used, and with an empty key the JOIN names the
// channel alone.
LoginSettings login(std::string password = "", std::string key = "") {
    return LoginSettings{"bot", std::move(password), "#chat", std::move(key), "Hubweaver", true};
}

// Feeds server lines one by one; what the session answered and reported is kept.
struct Transcript {
    explicit Transcript(LoginSettings settings = login()) : session(std::move(settings)) {}

    // Returns the replies to `lines` (each given without CR LF).
    std::string feed(std::initializer_list<std::string_view> lines) {
        // One output serves the whole batch, so the replies to several lines come back joined, in
        // order.
        SessionOutput out;
        for (std::string_view line : lines) session.receive(std::string(line) + "\r\n", out);
        for (const HubEvent& event : out.events) events.push_back(test::describe(event));
        return out.replies;
    }
    // Both times are in milliseconds and come from the test: the session is told how long the
    // server has been silent and need not measure it.
    std::string tick(std::uint64_t now_ms, std::uint64_t silent_ms = 0) {
        SessionOutput out;
        session.tick(SessionClock{now_ms, silent_ms, 30'000}, out);
        for (const HubEvent& event : out.events) events.push_back(test::describe(event));
        return out.replies;
    }
    // Registers and joins #chat as "bot".
    void join(std::string_view names = "bot alice @op") {
        // Works only with the default channel and nick. An "@" before "bot" in the names makes the
        // login an operator's.
        feed({":irc.test CAP * LS :multi-prefix"});
        feed({":irc.test 001 bot :Welcome", ":bot!~bot@127.0.0.1 JOIN #chat",
              ":irc.test 353 bot = #chat :" + std::string(names), ":irc.test 366 bot #chat :End of /NAMES list."});
        // Drops the events of the login, so that a test sees just what it causes itself.
        events.clear();
    }

    Session session;
    std::vector<std::string> events;
};

TEST(IrcSession, RegistersWithoutSaslAndJoinsAfterTheWelcome) {
    Transcript t(login("", "sesame"));
    EXPECT_EQ(t.session.first_message(), "CAP LS 302\r\n");
    EXPECT_EQ(t.feed({":irc.test NOTICE * :*** Looking up your hostname"}), "");
    // The star after LS says that more of the list follows. Registration waits for the last part,
    // so it is sent once for the two lines.
    EXPECT_EQ(t.feed({":irc.test CAP * LS * :multi-prefix", ":irc.test CAP * LS :sasl=PLAIN away-notify"}),
              "NICK bot\r\nUSER bot 0 * :Hubweaver\r\nCAP END\r\n");  // no password: no SASL
    EXPECT_EQ(t.feed({":irc.test 001 bot :Welcome"}), "JOIN #chat sesame\r\n");
    EXPECT_EQ(t.session.state(), SessionState::Joining);
    // The names reply spells the channel "#Chat" and still counts. Users are kept in lower case
    // without their "@" or "+". The host in the bot's own JOIN goes into the text room checked
    // below.
    EXPECT_EQ(t.feed({":bot!~bot@10.0.0.1 JOIN :#chat", ":irc.test 353 bot = #Chat :bot @Alice +bob",
                      ":irc.test 366 bot #chat :End"}),
              "");
    EXPECT_EQ(t.events, (std::vector<std::string>{"notice irc.test: *** Looking up your hostname", "nick bot",
                                                  "hub name irc.test #chat", "logged in as normal user"}));
    EXPECT_EQ(t.session.users(), (std::set<std::string>{"bot", "alice", "bob"}));
    // ":bot!~bot@10.0.0.1 PRIVMSG #chat :" and CR LF leave 512 - 36 bytes.
    EXPECT_EQ(t.session.chat_target().text_room, 512u - 36u);
}

TEST(IrcSession, PasswordGoesBySaslWhenOfferedElseAsPass) {
    Transcript sasl(login("pw"));
    // CAP END is held back while SASL runs, because it would end the negotiation and let the
    // server finish the registration before the password was checked.
    EXPECT_EQ(sasl.feed({":irc.test CAP * LS :sasl"}), "CAP REQ :sasl\r\nNICK bot\r\nUSER bot 0 * :Hubweaver\r\n");
    EXPECT_EQ(sasl.feed({":irc.test CAP * ACK :sasl"}), "AUTHENTICATE PLAIN\r\n");
    EXPECT_EQ(sasl.feed({"AUTHENTICATE +"}), "AUTHENTICATE Ym90AGJvdABwdw==\r\n");  // "bot\0bot\0pw"
    EXPECT_EQ(sasl.feed({":irc.test 903 bot :SASL authentication successful"}), "CAP END\r\n");

    Transcript refused(login("pw"));
    refused.feed({":irc.test CAP * LS :sasl=EXTERNAL,PLAIN"});
    refused.feed({":irc.test CAP * ACK :sasl", "AUTHENTICATE +"});
    // A refused SASL login still closes the negotiation, but the session asks to be dropped and
    // does not try the password again as PASS.
    EXPECT_EQ(refused.feed({":irc.test 904 bot :SASL authentication failed"}), "CAP END\r\n");
    EXPECT_EQ(refused.events.back(), "drop The IRC server refused the SASL login: SASL authentication failed");

    // SASL without the PLAIN mechanism is treated like no SASL. PASS goes first, since a server
    // takes it only before the registration is complete.
    for (const char* caps : {":irc.test CAP * LS :multi-prefix", ":irc.test CAP * LS :sasl=EXTERNAL"}) {
        Transcript pass(login("pw"));
        EXPECT_EQ(pass.feed({caps}), "PASS pw\r\nNICK bot\r\nUSER bot 0 * :Hubweaver\r\nCAP END\r\n") << caps;
    }
    Transcript old_server(login("pw"));
    // A server that does not know CAP has no negotiation to close, so no CAP END is sent.
    EXPECT_EQ(old_server.feed({":irc.test 421 * CAP :Unknown command"}),
              "PASS pw\r\nNICK bot\r\nUSER bot 0 * :Hubweaver\r\n");
    // A server that says nothing to "CAP LS" gets the registration after 3 s.
    Transcript silent(login("pw"));
    // The first tick only starts the wait: 10'000 + 3'000 = 13'000, so 12'999 is still too early.
    // The tick at 20'000 shows that the registration is not repeated.
    EXPECT_EQ(silent.tick(10'000), "");
    EXPECT_EQ(silent.tick(12'999), "");
    EXPECT_EQ(silent.tick(13'000), "PASS pw\r\nNICK bot\r\nUSER bot 0 * :Hubweaver\r\n");
    EXPECT_EQ(silent.tick(20'000), "");
}

TEST(IrcSession, NickInUseIsRetriedWithAnUnderscore) {
    Transcript t;
    t.feed({":irc.test CAP * LS :"});
    // Only NICK is sent again; USER was accepted earlier and stays valid.
    EXPECT_EQ(t.feed({":irc.test 433 * bot :Nickname already in use"}), "NICK bot_\r\n");
    EXPECT_EQ(t.feed({":irc.test 433 * bot_ :Nickname already in use"}), "NICK bot__\r\n");
    // Too long for the server: the last letter before the underscores gives way.
    EXPECT_EQ(t.feed({":irc.test 432 * bot__ :Erroneous nickname"}), "NICK bo___\r\n");
    EXPECT_EQ(t.events[1], "nick bot_");
    EXPECT_EQ(t.events[2], "status Nick bot refused (Nickname already in use): logging in as bot_");
    EXPECT_EQ(t.feed({":irc.test 001 bo___ :Welcome"}), "JOIN #chat\r\n");
    EXPECT_EQ(t.session.nick(), "bo___");
    // After the registration a refused nick changes nothing.
    EXPECT_EQ(t.feed({":irc.test 433 bo___ bot :Nickname already in use"}), "");
}

TEST(IrcSession, JoinRefusalsAndKicksShowTheReasonAndJoinAgainAfterTheWait) {
    for (const char* refusal : {"471 bot #chat :Cannot join channel (+l)", "473 bot #chat :Cannot join channel (+i)",
                                "474 bot #chat :Cannot join channel (+b)", "475 bot #chat :Cannot join channel (+k)"}) {
        Transcript t;
        t.feed({":irc.test CAP * LS :"});
        // Lines carry no time, so the wait after a refusal counts from the latest tick: 1000 +
        // 30'000 = 31'000.
        t.tick(1000);
        t.feed({":irc.test 001 bot :Welcome"});
        EXPECT_EQ(t.feed({std::string(":irc.test ") + refusal}), "");
        const std::string reason = std::string(refusal).substr(std::string(refusal).find(':') + 1);
        EXPECT_EQ(t.events.back(), "status Cannot join #chat: " + reason);
        EXPECT_EQ(t.tick(30'999), "");
        EXPECT_EQ(t.tick(31'000), "JOIN #chat\r\n");
        EXPECT_EQ(t.tick(62'000), "");  // once
    }
    Transcript t;
    t.join();
    t.tick(5000);
    // A kick leaves the connection up and puts the session back to joining. Channel chat is
    // ignored until the next join, which is due at 5000 + 30'000 = 35'000.
    EXPECT_EQ(t.feed({":op!o@h KICK #chat bot :\x02out\x02"}), "");
    EXPECT_EQ(t.events, std::vector<std::string>{"login lost Kicked from #chat by op: out"});
    EXPECT_EQ(t.session.state(), SessionState::Joining);
    EXPECT_EQ(t.feed({":a!u@h PRIVMSG #chat :not in the channel any more"}), "");
    EXPECT_EQ(t.tick(35'000), "JOIN #chat\r\n");
    t.feed({":bot!~bot@h JOIN #chat", ":irc.test 353 bot = #chat :bot", ":irc.test 366 bot #chat :End"});
    EXPECT_EQ(t.events.back(), "logged in as normal user");
}

TEST(IrcSession, ChatActionsPrivateMessagesAndWhatIsNotChat) {
    Transcript t;
    t.join();
    t.feed({":alice!u@h PRIVMSG #chat :\x03" "4caf\xC3\xA9\x03 time",
            ":alice!u@h PRIVMSG #CHAT :\x01" "ACTION waves\x01",
            ":alice!u@h PRIVMSG bot :psst",
            ":alice!u@h PRIVMSG bot :\x01VERSION\x01",
            ":alice!u@h NOTICE #chat :a notice",
            ":irc.test PRIVMSG #chat :from the server",
            ":alice!u@h PRIVMSG #other :elsewhere",
            ":alice!u@h PRIVMSG #chat :\x02\x02"});
    // Missing here are the VERSION request, the line for another channel and the message that is
    // empty once its formatting is gone: none of them makes an event. An ACTION becomes "/me", and
    // "#CHAT" is the same channel.
    EXPECT_EQ(t.events, (std::vector<std::string>{"chat <alice> caf\xC3\xA9 time", "chat <alice> /me waves",
                                                  "private <alice> psst", "notice alice: a notice",
                                                  "notice irc.test: from the server"}));
}

TEST(IrcSession, UserListNickChangesAndOperatorStatus) {
    Transcript t;
    t.join("@bot alice");
    t.feed({":irc.test 001 bot :x"});  // a second welcome changes nothing
    EXPECT_TRUE(t.events.empty());
    Transcript op;
    op.feed({":irc.test CAP * LS :"});
    op.feed({":irc.test 001 bot :Welcome", ":bot!~bot@h JOIN #chat", ":irc.test 353 bot = #chat :@bot alice",
             ":irc.test 366 bot #chat :End"});
    EXPECT_EQ(op.events.back(), "logged in as operator");
    op.events.clear();
    // Mode letters take their arguments in order: +v gets alicia, -o gets bot and +l gets 10, so
    // the bot loses its operator status, which is reported as a new login state. The stranger is
    // not in the user list, so that nick change is not reported.
    op.feed({":carol!u@h JOIN #chat", ":alice!u@h NICK :alicia", ":carol!u@h PART #chat :bye",
             ":stranger!u@h NICK other", ":op!o@h MODE #chat +v-o+l alicia bot 10", ":op!o@h MODE #chat +o bot",
             ":alicia!u@h QUIT :gone"});
    EXPECT_EQ(op.events, (std::vector<std::string>{"nick change alice alicia", "logged in as normal user",
                                                   "logged in as operator"}));
    EXPECT_EQ(op.session.users(), std::set<std::string>{"bot"});
    op.events.clear();
    // The session follows its own new nick; otherwise the kick of bot2 would look like someone
    // else's.
    op.feed({":bot!~bot@h NICK :bot2", ":x!u@h KICK #chat bot2 :bye"});
    EXPECT_EQ(op.events, (std::vector<std::string>{"nick bot2", "login lost Kicked from #chat by x: bye"}));
}

TEST(IrcSession, PingPongAndSilence) {
    Transcript t;
    t.join();
    EXPECT_EQ(t.feed({"PING :irc.test"}), "PONG :irc.test\r\n");
    // The limits go by the silence, not the clock: a PING at 240'000 ms (4 minutes) and a drop at
    // 300'000 (5 minutes), which leaves the server one minute to answer.
    EXPECT_EQ(t.tick(1000, 239'999), "");
    EXPECT_EQ(t.tick(2000, 240'000), "PING :hubweaver\r\n");
    EXPECT_EQ(t.tick(3000, 250'000), "");  // once
    t.feed({":irc.test PONG irc.test :hubweaver"});  // an answer starts the silence again
    EXPECT_EQ(t.tick(4000, 240'000), "PING :hubweaver\r\n");
    EXPECT_TRUE(t.events.empty());
    t.tick(5000, 299'999);
    EXPECT_TRUE(t.events.empty());
    t.tick(6000, 300'000);
    EXPECT_EQ(t.events, std::vector<std::string>{"drop The IRC server did not answer for 5 minutes"});
    Transcript closing;
    // The server's own words become the reason for the drop, even before the registration.
    closing.feed({"ERROR :Closing link: (bot@h) [Excess Flood]"});
    EXPECT_EQ(closing.events, std::vector<std::string>{"drop Closing link: (bot@h) [Excess Flood]"});
}

}  // namespace
}  // namespace hw::irc
