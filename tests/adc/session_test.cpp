#include "adc/session.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "adc/base32.h"
#include "adc/chat_command.h"
#include "support/describe_event.h"

namespace hw::adc {
namespace {

// A fixed private ID, so the bot's information is the same bytes every run.
ClientIdentity fixed_identity() {
    TigerDigest pid{};
    for (std::size_t i = 0; i < pid.size(); ++i) pid[i] = static_cast<unsigned char>(i);
    return ClientIdentity(pid);
}

// kBotInfo spells out the description and share size set here, so a change to either must be made
// there too.
LoginSettings bot_settings(std::string password = "") {
    LoginSettings settings;
    settings.nick = "bot";
    settings.password = std::move(password);
    settings.description = "relay bot";
    settings.share_size = "123";
    return settings;
}

// What one exchange produced, as text.
struct Exchange {
    std::vector<std::string> events;
    std::string replies;
};

// Each call starts with an empty output, so the result holds just what these bytes caused. The
// session itself carries over between calls, an unfinished line included.
Exchange feed(Session& session, std::string_view bytes) {
    SessionOutput out;
    session.receive(bytes, out);
    Exchange exchange;
    for (const HubEvent& event : out.events) exchange.events.push_back(test::describe(event));
    exchange.replies = out.replies;
    return exchange;
}

using Events = std::vector<std::string>;

// The hub hands out AAAB as the bot's SID throughout, and the IDs are worked out from the fixed
// identity rather than written down.
const std::string kBotInfo = "BINF AAAB ID" + fixed_identity().cid_text() + " PD" +
                             fixed_identity().pid_text() +
                             " NIbot DErelay\\sbot SS123 SF0 SL0 HN1 HR0 HO0 VEHubweaver\\s1.02\n";

// The session after the hub's greeting and the bot's SID AAAB, in Identify.
Session identified(std::string password = "") {
    // The bot's reply to this greeting is thrown away here; the test that checks it feeds the
    // greeting itself.
    Session session(bot_settings(std::move(password)), fixed_identity());
    feed(session, "ISUP ADBASE ADTIGR\nISID AAAB\nIINF CT32 VEhub NIMy\\sHub\n");
    return session;
}

// The session logged in as a normal user, with alice (AAAC), a bot (AAAD), the
// hub's own bot (AAAE) and an operator (AAAF) in the user list.
Session logged_in() {
    Session session = identified();
    // The bot's own information must come last, because it ends the login. CT tells the kind of
    // user: 1 a bot, 4 an operator, 32 the hub, and none for a plain user such as alice.
    feed(session,
         "BINF AAAC NIalice\nBINF AAAD CT1 NIwatcher\nBINF AAAE CT32 NIHubBot\nBINF AAAF CT4 NIop\n"
         "BINF AAAB NIbot\n");
    return session;
}

TEST(AdcSession, LogsInWithoutPassword) {
    EXPECT_EQ(Session::greeting(), "HSUP ADBASE ADTIGR\n");
    Session session(bot_settings(), fixed_identity());
    EXPECT_EQ(session.state(), SessionState::Protocol);

    Exchange hello =
        feed(session, "ISUP ADBASE ADTIGR ADPING\nISID AAAB\nIINF CT32 VEhub NIMy\\sHub DEthe\\shub\n");
    EXPECT_EQ(hello.replies, kBotInfo);
    EXPECT_EQ(hello.events, (Events{"nick bot", "hub name My Hub"}));
    EXPECT_EQ(session.state(), SessionState::Identify);
    EXPECT_EQ(session.own_sid(), "AAAB");

    Exchange list = feed(session, "BINF AAAC CT5 NIHub-Security\nIMSG Welcome\\sto\\sthe\\shub\n");
    EXPECT_EQ(list.events, (Events{"hub message Welcome to the hub"}));
    EXPECT_EQ(session.state(), SessionState::Identify);

    Exchange own = feed(session, "BINF AAAB NIbot SS123\n");
    EXPECT_EQ(own.events, (Events{"logged in as normal user"}));
    EXPECT_EQ(own.replies, "");
    EXPECT_EQ(session.state(), SessionState::Normal);
    EXPECT_EQ(session.nick_of("AAAC"), "Hub-Security");
}

TEST(AdcSession, AnswersThePasswordChallengeAndLogsInAsOperator) {
    Session session = identified("secret");
    // The challenge travels as Base32, but the answer is made from the raw bytes.
    const std::vector<unsigned char> challenge{'r', 'a', 'n', 'd', 'o', 'm'};
    Exchange verify = feed(session, "IGPA " + base32_encode(challenge) + "\n");
    // The expected text comes from password_answer itself, so this checks the decoding and the
    // framing; the hash has its own tests with fixed digests.
    EXPECT_EQ(verify.replies, "HPAS " + password_answer("secret", challenge) + "\n");
    EXPECT_EQ(session.state(), SessionState::Verify);

    Exchange own = feed(session, "BINF AAAB CT4 NIbot\n");
    EXPECT_EQ(own.events, (Events{"logged in as operator"}));
    EXPECT_EQ(session.state(), SessionState::Normal);
    // The same rights again change nothing; losing them is told.
    EXPECT_EQ(feed(session, "BINF AAAB CT4\n").events, Events{});
    // CT2 lacks the 4 that made the bot an operator, so the event for a normal user is given
    // again.
    EXPECT_EQ(feed(session, "BINF AAAB CT2\n").events, (Events{"logged in as normal user"}));
}

TEST(AdcSession, RefusesABadChallengeOrSid) {
    Session challenged = identified("secret");
    EXPECT_EQ(feed(challenged, "IGPA not-base32\n").events,
              (Events{"drop The hub's password challenge is not valid"}));
    // Verify is reached by answering, and an invalid challenge gets no answer.
    EXPECT_EQ(challenged.state(), SessionState::Identify);

    Session session(bot_settings(), fixed_identity());
    // Three characters are one short of a SID, so the session keeps its state and sends no
    // information.
    Exchange bad = feed(session, "ISID AAA\n");
    EXPECT_EQ(bad.events, (Events{"drop The hub gave no valid session ID"}));
    EXPECT_EQ(bad.replies, "");
    EXPECT_EQ(session.state(), SessionState::Protocol);
}

TEST(AdcSession, IgnoresMessagesOutOfTurn) {
    Session session(bot_settings("secret"), fixed_identity());
    // No challenge before the SID, no second SID, no challenge once logged in.
    EXPECT_EQ(feed(session, "IGPA AAAA\n").replies, "");
    feed(session, "ISID AAAB\n");
    EXPECT_EQ(feed(session, "ISID AAAC\n").replies, "");
    EXPECT_EQ(session.own_sid(), "AAAB");
    // A password is set but this hub never asked for it; the bot's own information still ends the
    // login.
    feed(session, "BINF AAAB NIbot\n");
    EXPECT_EQ(feed(session, "IGPA AAAA\n").replies, "");
    EXPECT_EQ(session.state(), SessionState::Normal);
}

struct EventCase {
    const char* name;
    std::string_view received;
    Events events;
};

TEST(AdcSession, TurnsHubMessagesIntoEvents) {
    const EventCase cases[] = {
        {"main chat with escapes",
         "BMSG AAAC hello\\sworld\\nline\\stwo\\\\\n",
         {"chat <alice> hello world\nline two\\"}},
        {"action line", "BMSG AAAC waves ME1\n", {"chat <alice> /me waves"}},
        {"a bot's line", "BMSG AAAD tick\n", {"chat <watcher> [bot] tick"}},
        {"the hub's own bot", "BMSG AAAE news\n", {"chat <HubBot> [hub] news"}},
        {"the hub itself", "IMSG Rules\\sapply\n", {"hub message Rules apply"}},
        {"the hub's chat history",
         "IMSG Chat\\shistory:\\n<bot>\\sold\n",
         {"hub message Chat history:\n<bot> old"}},
        {"unknown sender shows its SID", "BMSG ZZZZ hi\n", {"chat <ZZZZ> hi"}},
        {"the bot's own line comes back", "BMSG AAAB mine\n", {"chat <bot> [own] mine"}},
        {"private message", "EMSG AAAC AAAB psst PMAAAC\n", {"private <alice> psst"}},
        {"private action", "DMSG AAAC AAAB nods PMAAAC ME1\n", {"private <alice> /me nods"}},
        {"echo of the bot's own private message", "EMSG AAAB AAAC hi PMAAAB\n", {}},
        {"private message for someone else", "DMSG AAAC AAAF hi PMAAAC\n", {}},
        {"direct line without PM", "DMSG AAAE AAAB just\\sfor\\syou\n", {"private <HubBot> just for you"}},
        {"echoed line without PM",
         "EMSG AAAC AAAB seen\\sby\\sthe\\sbot\n",
         {"private <alice> seen by the bot"}},
        {"kick of another user", "IQUI AAAC IDAAAF MSflooding\n", {"kick alice by op: flooding"}},
        {"ban of another user is a kick notice", "IQUI AAAC IDAAAF MSgo TL600\n", {"kick alice by op: go"}},
        {"user leaves", "IQUI AAAC\n", {}},
        {"user leaves with a message", "IQUI AAAC MSbye\n", {}},
        {"the bot is kicked", "IQUI AAAB IDAAAF MSenough\n", {"drop enough"}},
        {"the bot is banned", "IQUI AAAB IDAAAF MSgo\\saway TL-1\n", {"ban go away"}},
        {"the bot is banned for a time", "IQUI AAAB MSlater TL600\n", {"ban later"}},
        {"no time to wait is a kick", "IQUI AAAB MSout TL0\n", {"drop out"}},
        {"the bot is redirected", "IQUI AAAB RDadcs://other.example:5 MSgo\\sthere\n",
         {"redirect adcs://other.example:5: go there"}},
        {"a ban with a redirect is a ban", "IQUI AAAB RDadc://other.example:5 TL-1 MSno\n", {"ban no"}},
        {"another user's redirect is no kick", "IQUI AAAC RDadc://other.example:5\n", {}},
        {"banned for good", "ISTA 231 You\\sare\\sbanned\n", {"ban You are banned"}},
        {"banned for a time", "ISTA 232 Come\\sback\\slater TL600\n", {"ban Come back later"}},
        {"nick taken", "ISTA 222 Nick\\staken\n", {"drop Nick taken"}},
        {"password refused", "ISTA 223 Password\\sis\\swrong\n", {"wrong password Password is wrong"}},
        {"recoverable warning", "ISTA 110 Chat\\sflood\n", {"notice Chat flood"}},
        {"status without text", "ISTA 000\n", {"notice "}},
        {"status with a bad code", "ISTA 2310 x\n", {}},
        {"chat without text", "BMSG AAAC\n", {}},
        {"keep-alive", "\n", {}},
        {"malformed line", "BMSG AAAC bad\\escape\n", {}},
        {"unknown command", "IXYZ AAAC\n", {}},
        {"search from a user", "BSCH AAAC ANfoo\n", {}},
    };
    for (const EventCase& c : cases) {
        SCOPED_TRACE(c.name);
        Session session = logged_in();
        const Exchange exchange = feed(session, c.received);
        EXPECT_EQ(exchange.events, c.events);
        EXPECT_EQ(exchange.replies, "");
    }
}

TEST(AdcSession, KeepsTheNickTableFromInformationAndQuits) {
    Session session = logged_in();
    // Information for a known SID updates its entry, so later lines carry the new nick.
    feed(session, "BINF AAAC NIalice2\n");
    EXPECT_EQ(session.nick_of("AAAC"), "alice2");
    EXPECT_EQ(feed(session, "BMSG AAAC hi\n").events, (Events{"chat <alice2> hi"}));
    feed(session, "IQUI AAAC\n");
    EXPECT_FALSE(session.nick_of("AAAC").has_value());
    // Once the user has left, the line is still shown, with the SID in place of the nick.
    EXPECT_EQ(feed(session, "BMSG AAAC hi\n").events, (Events{"chat <AAAC> hi"}));
}

TEST(AdcSession, TheBotsOwnLinesAreKnownByItsSidAfterTheHubRenamesIt) {
    Session session = logged_in();
    EXPECT_EQ(feed(session, "BINF AAAB NIbot\\s2\n").events, (Events{"nick bot 2"}));
    EXPECT_EQ(feed(session, "BINF AAAB SS5\n").events, Events{});
    EXPECT_EQ(feed(session, "BMSG AAAB mine\n").events, (Events{"chat <bot 2> [own] mine"}));
    // A user who takes the bot's old nick is another user.
    feed(session, "BINF AAAC NIbot\n");
    EXPECT_EQ(feed(session, "BMSG AAAC hi\n").events, (Events{"chat <bot> hi"}));
}

TEST(AdcSession, FramesLinesSplitAnywhere) {
    Session session = logged_in();
    const std::string bytes = "BMSG AAAC one\nBMSG AAAC two\\stwo\n";
    Events events;
    for (char byte : bytes) {
        // One byte per call, so a line gives its event only in the call that brings its newline.
        // The loop may read the events of the temporary result, since binding to a member keeps
        // the whole result alive.
        for (std::string& event : feed(session, std::string_view(&byte, 1)).events) events.push_back(event);
    }
    EXPECT_EQ(events, (Events{"chat <alice> one", "chat <alice> two two"}));
}

TEST(AdcSession, ThrowsAwayALineLongerThanTheLimitWhole) {
    Session session = logged_in();
    // The split at 9000 needs a text at least that long, as substr throws beyond the end; a much
    // smaller kLineLimit would need a smaller split.
    const std::string long_text(kLineLimit + 10, 'x');
    // The long line arrives in two parts; nothing of it is handled, the next line is.
    EXPECT_EQ(feed(session, "BMSG AAAC " + long_text.substr(0, 9000)).events, Events{});
    // The tail with ME1 still belongs to the long line. The session has to go on discarding up to
    // the newline, or the tail would be read as a line of its own.
    EXPECT_EQ(feed(session, long_text.substr(9000) + " ME1\nBMSG AAAC after\n").events,
              (Events{"chat <alice> after"}));
}

TEST(AdcSession, ComposesChatOnlyOnceItHasASid) {
    // A chat line names its sender by SID, so none can be composed before the hub gives one. The
    // SID is enough; the login need not be finished.
    Session session(bot_settings(), fixed_identity());
    EXPECT_FALSE(session.chat_command("hi").has_value());
    feed(session, "ISID AAAB\n");
    EXPECT_EQ(session.chat_command("hi there"), "BMSG AAAB hi\\sthere\n");
}

struct ChatCase {
    const char* name;
    std::vector<std::string_view> lines;
    std::string_view command;
};

TEST(AdcChatCommand, EscapesAndMergesLines) {
    // Merging puts the new line before the command's closing newline, after an escaped line break
    // and a real tab. "first" and "second line" thus travel as one message, with the second line
    // indented.
    const ChatCase cases[] = {
        {"one line", {"hello world"}, "BMSG AAAB hello\\sworld\n"},
        {"escapes", {"a\\b\nc"}, "BMSG AAAB a\\\\b\\nc\n"},
        {"empty line", {""}, "BMSG AAAB \n"},
        {"two lines merged", {"first", "second line"}, "BMSG AAAB first\\n\tsecond\\sline\n"},
        {"three lines merged", {"a", "b", "c"}, "BMSG AAAB a\\n\tb\\n\tc\n"},
    };
    for (const ChatCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The first line makes the command and the others are merged into it in place, so each row
        // needs at least one line.
        std::string command = chat_command("AAAB", c.lines[0]);
        for (std::size_t i = 1; i < c.lines.size(); ++i) merge_chat_line(command, c.lines[i]);
        EXPECT_EQ(command, c.command);
    }
}

}  // namespace
}  // namespace hw::adc
