// The chat intake: main-chat lines, private messages and nick changes, checked
// by what reaches the console, the day logs and the other hubs' queues.

#include "protocol/chat_intake.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/defaults.h"
#include "core/hub_encoding.h"
#include "nmdc/command_dispatch.h"
#include "nmdc/listed_users.h"
#include "platform/command_line_quoting.h"
#include "support/send_queue.h"
#include "support/test_bridge.h"

namespace hw {
namespace {

using test::queued;
using test::RecordingWindow;

// Both bits are needed: with kConnected alone a hub counts as still logging in, which matters for
// relaying to it and for learning nicks from it.
constexpr std::uint32_t kLoggedIn = hub_state::kConnected | hub_state::kNormalUser;
// A console line starts with the time and then the receiving hub's prefix. Cases that empty the
// prefix expect "[14:05] : " instead.
const std::string kStamp = "[14:05] [A]: ";
// The line break comes first because a log entry starts with one instead of ending with one.
const std::string kLogStamp = "\r\n[2012-03-09 14:05:07] ";

// The sum keeps only its low 8 bits: "zzz" adds up to 3 * 122 = 366, which gives 110. The cast to
// unsigned char keeps bytes above 0x7F from counting as negative where char is signed.
std::uint8_t byte_sum(std::string_view bytes) {
    unsigned sum = 0;
    for (char byte : bytes) sum += static_cast<unsigned char>(byte);
    return static_cast<std::uint8_t>(sum);
}

// Hub A ("[A]", the bot is "botA") receives; B (the bot is "botB") is a logged-in
// send hub; C sends but is not logged in; D is logged in but does not send.
// Defaults, but relayed lines read only the message and no word is forbidden.
// The defaults empty the hub list, so they come before the hubs.
test::TestBridge& with_defaults(test::TestBridge& t) {
    apply_defaults(t.state);
    return t;
}

// One bridge with four hubs, set up so that a line received on A can be followed into the console,
// the logs and the other hubs' queues. A test builds a new one for each case, so no queue, log or
// learned nick carries over.
struct IntakeBench {
    IntakeBench()
        : a(with_defaults(t).add_hub("a.hub:411", "[A]")),
          b(t.add_hub("b.hub")),
          c(t.add_hub("c.hub")),
          d(t.add_hub("d.hub")) {
        t.state.settings.message_format.assign("%[msg]");
        t.state.settings.forbidden_words_all.assign("");
        // The options are assigned, not added, so a case starts with exactly these two, whatever
        // the defaults were.
        t.state.settings.options = option::kUpdateWindow | option::kSaveGlobalLog;
        a.settings.flags = hub_flag::kGet | hub_flag::kSaveLog | hub_flag::kChecked;
        // With kFirstChatSeen set on a logged-in hub, the sender of the next line is not learned
        // as a security bot. The learning tests overwrite this state.
        a.state = kLoggedIn | hub_state::kFirstChatSeen;
        a.current_nick.assign("botA");
        // The file name comes from the hub's address, with the colon turned into an underscore:
        // "a.hub:411" is logged in a.hub_411.log.
        t.logs.build_log_path(a);
        b.settings.flags = hub_flag::kSend;
        b.state = kLoggedIn;
        b.current_nick.assign("botB");
        c.settings.flags = hub_flag::kSend;
        c.state = hub_state::kConnected;
        d.state = kLoggedIn;
    }
    // Commands go through the dispatcher, terminating '|' included, just as whole commands from a
    // hub would. `users` is passed each time, so what one command lists is still known when the
    // next arrives.
    void receive(std::string_view command) { handle_command(t.bridge, a, users, command); }
    std::vector<std::string> console() const { return t.window.texts(RecordingWindow::Kind::ConsoleText); }
    std::string global_log() const { return read_log("2012-03-09/hubweaver.log"); }
    std::string hub_log() const { return read_log("2012-03-09/a.hub_411.log"); }
    std::string read_log(const std::string& name) const {
        const std::string path = t.folder.file(name);
        // A log that was never created reads as empty, so a case expects "" whether the file is
        // missing or has nothing in it.
        return std::filesystem::exists(path) ? test::read_file_bytes(path) : "";
    }

    // Must stay the first member: members are initialised in the order of declaration, and the
    // references below are bound to hubs that live in this bridge.
    test::TestBridge t;
    Hub& a;
    Hub& b;
    Hub& c;
    Hub& d;
    ListedUsers users;  // what hub a listed of its users
};

// One received line and every place it may end up. The global log entry carries the hub's prefix
// because it mixes hubs; the hub's own log leaves the prefix out.
struct LineCase {
    const char* name;
    std::string line;
    std::vector<std::string> shown;  // console texts
    std::string global_log;
    std::string hub_log;
    std::string relayed;  // B's queue afterwards
    // Changes the bench before the line is received. Cases that need no change leave it out and
    // get the null pointer, which run_cases skips.
    void (*setup)(IntakeBench&) = nullptr;
};

void run_cases(const std::vector<LineCase>& cases) {
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        IntakeBench bench;
        if (c.setup) c.setup(bench);
        bench.receive(c.line);
        // The whole list is compared, so an extra console text fails the case just as a missing
        // one does.
        EXPECT_EQ(bench.console(), c.shown);
        EXPECT_EQ(bench.global_log(), c.global_log);
        EXPECT_EQ(bench.hub_log(), c.hub_log);
        EXPECT_EQ(queued(bench.b), c.relayed);
        // Never into a hub that is not logged in, or that does not send.
        EXPECT_EQ(queued(bench.c), "");
        EXPECT_EQ(queued(bench.d), "");
        EXPECT_EQ(queued(bench.a), "");
    }
}

TEST(ChatIntake, MainChatLines) {
    // "<alice> " is 8 bytes, so with 1992 more the line is exactly 2,000 bytes long.
    const std::string long_line = "<alice> " + std::string(1992, 'x');
    // Ignoring a nick stops the console, the global log and the relay, but the hub's own log still
    // gets the line. In the long case the 10-byte stamp and 1009 bytes of the line make 1019, and
    // the line break brings the console text to 1021. The relay cuts the same message to 400
    // bytes, while both logs keep it whole.
    const std::vector<LineCase> cases = {
        {"shown, logged and relayed",
         "<alice> hello|",
         {kStamp + "<alice> hello\r\n"},
         kLogStamp + "[A]: <alice> hello",
         kLogStamp + "<alice> hello",
         "<botB> hello|"},
        {"ignored on this hub, any case",
         "<user5> hi|",
         {},
         "",
         kLogStamp + "<user5> hi",
         "",
         [](IntakeBench& b) { b.a.settings.ignored_nicks.assign("op\r\nUSER5\r\n"); }},
        {"ignored on all hubs",
         "<user5> hi|",
         {},
         "",
         kLogStamp + "<user5> hi",
         "",
         [](IntakeBench& b) { b.t.state.settings.ignored_nicks_all.assign("USER5"); }},
        {"ignored on another hub only",
         "<user5> hi|",
         {kStamp + "<user5> hi\r\n"},
         kLogStamp + "[A]: <user5> hi",
         kLogStamp + "<user5> hi",
         "<botB> hi|",
         [](IntakeBench& b) { b.b.settings.ignored_nicks.assign("user5"); }},
        {"an entry that is only part of the nick",
         "<user5> hi|",
         {kStamp + "<user5> hi\r\n"},
         kLogStamp + "[A]: <user5> hi",
         kLogStamp + "<user5> hi",
         "<botB> hi|",
         [](IntakeBench& b) { b.t.state.settings.ignored_nicks_all.assign("user"); }},
        {"kick notice filtered",
         "<op2> op2 is kicking user9 because: spam|",
         {},
         "",
         kLogStamp + "<op2> op2 is kicking user9 because: spam",
         "",
         [](IntakeBench& b) { b.t.state.settings.options |= option::kFilterKicks; }},
        {"kick without reason passes",
         "<op2> op2 is kicking user9|",
         {kStamp + "<op2> op2 is kicking user9\r\n"},
         kLogStamp + "[A]: <op2> op2 is kicking user9",
         kLogStamp + "<op2> op2 is kicking user9",
         "<botB> op2 is kicking user9|",
         [](IntakeBench& b) { b.t.state.settings.options |= option::kFilterKicks; }},
        {"kick filter is case-sensitive",
         "<op2> op2 Is kicking user9 because: x|",
         {kStamp + "<op2> op2 Is kicking user9 because: x\r\n"},
         kLogStamp + "[A]: <op2> op2 Is kicking user9 because: x",
         kLogStamp + "<op2> op2 Is kicking user9 because: x",
         "<botB> op2 Is kicking user9 because: x|",
         [](IntakeBench& b) { b.t.state.settings.options |= option::kFilterKicks; }},
        {"kick filter off",
         "<op2> op2 is kicking user9 because: spam|",
         {kStamp + "<op2> op2 is kicking user9 because: spam\r\n"},
         kLogStamp + "[A]: <op2> op2 is kicking user9 because: spam",
         kLogStamp + "<op2> op2 is kicking user9 because: spam",
         "<botB> op2 is kicking user9 because: spam|"},
        {"the bot's own line, any case", "<BOTa> hi|", {}, "", kLogStamp + "<BOTa> hi", ""},
        {"get bit clear: the hub's log only",
         "<alice> hi|",
         {},
         "",
         kLogStamp + "<alice> hi",
         "",
         [](IntakeBench& b) { b.a.settings.flags = hub_flag::kSaveLog; }},
        {"empty sender", "<> hi|", {}, "", kLogStamp + "<> hi", ""},
        {"without a window: relayed only",
         "<alice> hi|",
         {},
         "",
         kLogStamp + "<alice> hi",
         "<botB> hi|",
         [](IntakeBench& b) { b.t.state.settings.options = option::kSaveGlobalLog; }},
        {"without the global log",
         "<alice> hi|",
         {kStamp + "<alice> hi\r\n"},
         "",
         kLogStamp + "<alice> hi",
         "<botB> hi|",
         [](IntakeBench& b) { b.t.state.settings.options = option::kUpdateWindow; }},
        {"show everything: the worker shows and logs, the intake relays",
         "<alice> hi|",
         {},
         "",
         "",
         "<botB> hi|",
         [](IntakeBench& b) {
             // The window and global log bits stay set, which shows that kShowEverything alone
             // keeps the intake from writing to either place.
             b.t.state.settings.options =
                 option::kUpdateWindow | option::kSaveGlobalLog | option::kShowEverything;
         }},
        {"a forbidden word is left to the relay",
         "<alice> spam here|",
         {kStamp + "<alice> spam here\r\n"},
         kLogStamp + "[A]: <alice> spam here",
         kLogStamp + "<alice> spam here",
         "",
         [](IntakeBench& b) { b.t.state.settings.forbidden_words_all.assign("spam"); }},
        {"a line without '>' has no sender",
         "<alice hi|",
         {kStamp + "<alice hi\r\n"},
         kLogStamp + "[A]: <alice hi",
         kLogStamp + "<alice hi",
         "<botB> |",
         [](IntakeBench& b) { b.t.state.settings.ignored_nicks_all.assign("alice hi\r\n<alice hi"); }},
        {"2,000 bytes: 1,010 shown (then cut by the console), all logged",
         long_line + "|",
         {"[14:05] : " + long_line.substr(0, 1009) + "\r\n"},
         kLogStamp + ": " + long_line,
         kLogStamp + long_line,
         "<botB> " + std::string(400, 'x') + "|",
         [](IntakeBench& b) { b.a.prefix.assign(""); }},
    };
    run_cases(cases);
}

TEST(ChatIntake, BanScan) {
    // The scan looks for "bann" in any case and anywhere in the line, the nick included. "ban|"
    // lacks the second n, and spaces between the letters break the match.
    const struct {
        const char* line;
        bool ban;
    } cases[] = {
        {"<user7> we got banned|", true},
        {"<xBANNx> hi|", true},
        {"<user7> ban|", false},
        {"<user7> b a n n|", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        IntakeBench bench;
        bench.a.settings.flags = 0;  // noticed even on a hub that is not read
        bench.receive(c.line);
        // The state holds other bits as well, so the one bit is masked out and turned into a bool
        // before it is compared.
        EXPECT_EQ((bench.a.state.load() & hub_state::kBanSeen) != 0, c.ban);
    }
}

// `state` replaces the bench's state for A, and `lists` is a run of hub commands received before
// the line under test. An empty `learned` means that nothing may be stored, told or reported.
struct LearnCase {
    const char* name;
    std::uint32_t state;
    bool option;
    std::string lists;  // what the hub listed of its users before the line
    std::string line;
    std::string learned;  // the hub's ignored nicks afterwards
};

constexpr std::string_view kAliceInfo = "$MyINFO $ALL alice <++ V:0.7>$ $DSL\x01$$0$|";

TEST(ChatIntake, LearnsTheSecurityBot) {
    // A string_view cannot be joined with +, so the cases that add a $BotList or $Quit need this
    // string copy.
    const std::string info(kAliceInfo);
    // A sender is learned when the option is on, the nick is not empty, and either the login is
    // not complete or no chat has been seen yet. A logged-in hub's listed user is passed over,
    // whatever the case of the nick, unless the hub also lists it as an operator or a bot. A $Quit
    // takes the user off the list again.
    const LearnCase cases[] = {
        {"before the login", hub_state::kConnected, true, "", "<Hub-Security> welcome|", "Hub-Security\r\n"},
        {"first line after the login", kLoggedIn, true, "", "<Hub-Security> welcome|", "Hub-Security\r\n"},
        {"later lines are not learned", kLoggedIn | hub_state::kFirstChatSeen, true, "", "<alice> hi|", ""},
        {"every line before the login", hub_state::kConnected | hub_state::kFirstChatSeen, true, "",
         "<alice> hi|", "alice\r\n"},
        {"option off", hub_state::kConnected, false, "", "<Hub-Security> welcome|", ""},
        {"empty sender", hub_state::kConnected, true, "", "<> welcome|", ""},
        {"no sender", hub_state::kConnected, true, "", "<Hub-Security welcome|", ""},
        // A hub that greets nobody: the first to speak is a user it lists.
        {"a user its $MyINFO lists", kLoggedIn, true, info, "<alice> hi|", ""},
        {"a user its $MyINFO lists, in another case", kLoggedIn, true, info, "<ALICE> hi|", ""},
        {"a user its $NickList lists", kLoggedIn, true, "$NickList bob$$alice$$|", "<alice> hi|", ""},
        {"a listed operator", kLoggedIn, true, "$NickList alice$$|$OpList alice$$|", "<alice> hi|", "alice\r\n"},
        {"a listed bot", kLoggedIn, true, info + "$BotList alice$$|", "<alice> hi|", "alice\r\n"},
        {"a user who left", kLoggedIn, true, info + "$Quit alice|", "<alice> hi|", "alice\r\n"},
        {"another user listed", kLoggedIn, true, "$NickList bob$$|", "<Hub-Security> welcome|",
         "Hub-Security\r\n"},
    };
    for (const LearnCase& c : cases) {
        SCOPED_TRACE(c.name);
        IntakeBench bench;
        // A plain assignment also drops the kFirstChatSeen bit that the bench set, so a case has
        // that bit only if it names it.
        bench.a.state = c.state;
        if (c.option) bench.t.state.settings.options |= option::kIgnoreHubSecurity;
        // Hands over one command at a time, each with its '|'. For "$NickList alice$$|$OpList
        // alice$$|" the pieces are bytes 0 to 17 and 18 to 33. A list has to end in '|': otherwise
        // find returns npos, adding 1 wraps it to 0, and the loop starts over for ever.
        for (std::size_t at = 0; at < c.lists.size();) {
            const std::size_t end = c.lists.find('|', at) + 1;
            bench.receive(std::string_view(c.lists).substr(at, end - at));
            at = end;
        }
        bench.receive(c.line);
        EXPECT_EQ(bench.a.settings.ignored_nicks.str(), c.learned);
        // The bit is set by any chat line, even one with no sender or one from which nothing was
        // learned.
        EXPECT_NE(bench.a.state.load() & hub_state::kFirstChatSeen, 0u);
        const std::vector<std::string> console = bench.console();
        const bool told = std::any_of(console.begin(), console.end(), [](const std::string& text) {
            return text.find("as the hub's security bot") != std::string::npos;
        });
        // The notice appears exactly when a nick was stored, so a skipped sender must not produce
        // one.
        EXPECT_EQ(told, !c.learned.empty());
        // The hub editor is told, so storing it keeps the learned nick.
        const std::vector<std::string> editor_told = bench.t.window.texts(RecordingWindow::Kind::IgnoredNicksChanged);
        EXPECT_EQ(editor_told.size(), c.learned.empty() ? 0u : 1u);
        // A learned sender is ignored at once.
        if (!c.learned.empty()) {
            EXPECT_EQ(queued(bench.b), "");
        }
    }
}

// The console says which nick was learned and the command that takes it back,
// once: a nick learned already is not told again.
TEST(ChatIntake, TheConsoleTellsALearnedNickOnceWithTheCommandThatUndoesIt) {
    IntakeBench bench;
    bench.t.state.settings.options |= option::kIgnoreHubSecurity;
    // The space in the alias makes the hub's name need quoting in the printed command.
    bench.a.settings.alias.assign("Main hub");
    // Before the login every line may teach a nick, so all three senders below are candidates and
    // only the repeated one drops out.
    bench.a.state = hub_state::kConnected;
    bench.receive("<Hub-Security> welcome|");
    bench.receive("<hub-security> again|");
    // An apostrophe in the nick tests the harder side of the quoting, since it is itself a quote
    // character in many shells.
    bench.receive("<O'Brien> hello|");
    const std::vector<std::string> console = bench.console();
    std::vector<std::string> told;
    // Keeps only the text from "Learned " up to the line break, so the time and hub prefix in
    // front do not matter to the comparison.
    for (const std::string& text : console)
        if (const std::size_t at = text.find("Learned "); at != std::string::npos)
            told.push_back(text.substr(at, text.find('\r', at) - at));
    // The names are quoted as the shell of the system reads them (the forms are
    // in the quoting table).
    const auto told_for = [](const std::string& nick) {
        return "Learned " + platform::typed_word(nick) +
               " as the hub's security bot: its lines are ignored. To undo: hubweaver ignore remove --hub " +
               platform::typed_word("Main hub") + " " + platform::typed_word(nick) +
               " (or take it out of the hub's Ignored nicks)";
    };
    // Comparing the full list checks the order too, and a second notice for "hub-security" would
    // make it three entries long.
    EXPECT_EQ(told, (std::vector<std::string>{told_for("Hub-Security"), told_for("O'Brien")}));
}

// The nick lists hold Windows-1252, whatever a hub speaks.
TEST(ChatIntake, IgnoredNicksAreMatchedInWindows1252) {
    // The u with two dots is the byte FC in Windows-1252 and the pair C3 BC in UTF-8. On a UTF-8
    // hub the pair is converted to FC and matches the list; on a Windows-1252 hub the same pair
    // stands for two separate characters and does not.
    const struct {
        const char* name;
        HubEncoding encoding;
        std::string line;
        bool relayed;
    } cases[] = {
        {"a UTF-8 hub's ignored nick", HubEncoding::Utf8, "<J\xC3\xBCrgen> hi|", false},
        {"the same bytes on a Windows-1252 hub are another nick", HubEncoding::Windows1252, "<J\xC3\xBCrgen> hi|", true},
        {"a Windows-1252 hub's ignored nick", HubEncoding::Windows1252, "<J\xFCrgen> hi|", false},
        {"a UTF-8 hub's other nick", HubEncoding::Utf8, "<Jurgen> hi|", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IntakeBench bench;
        set_hub_encoding(bench.a.settings, c.encoding);
        // The entry is stored as the single byte FC in all four cases; only the hub's encoding and
        // the received bytes vary.
        bench.t.state.settings.ignored_nicks_all.assign("J\xFCrgen\r\n");
        bench.receive(c.line);
        EXPECT_EQ(queued(bench.b) == "<botB> hi|", c.relayed);
    }
}

TEST(ChatIntake, ASecurityBotOfAUtf8HubIsLearnedInWindows1252) {
    IntakeBench bench;
    set_hub_encoding(bench.a.settings, HubEncoding::Utf8);
    bench.t.state.settings.options |= option::kIgnoreHubSecurity;
    bench.a.state = hub_state::kConnected;
    // The literal is split because 'c' is a hex digit: written in one piece, the escape \xA4 would
    // swallow it.
    bench.receive("<W\xC3\xA4" "chter> welcome|");
    // The two bytes C3 A4 received from the hub are stored as the one byte E4, followed by the
    // line break that ends an entry.
    EXPECT_EQ(bench.a.settings.ignored_nicks.str(), "W\xE4" "chter\r\n");
}

TEST(ChatIntake, LearnsOnlyUntilTheFirstLineAfterTheLogin) {
    IntakeBench bench;
    bench.t.state.settings.options |= option::kIgnoreHubSecurity;
    bench.a.state = hub_state::kConnected;
    bench.receive("<Hub-Security> welcome|");
    bench.receive("<hub-security> again|");   // already there, in another case
    // Adds the login bit and keeps kFirstChatSeen, which the earlier lines set. Both together end
    // the learning, so alice stays an ordinary sender.
    bench.a.state |= hub_state::kNormalUser;  // the login completes
    bench.receive("<alice> hi|");
    EXPECT_EQ(bench.a.settings.ignored_nicks.str(), "Hub-Security\r\n");
    // The queue holds alice's line alone, so neither line of the security bot was relayed, not
    // even the one that taught its nick.
    EXPECT_EQ(queued(bench.b), "<botB> hi|");
}

const std::string kEchoLoopShown =
    "Multiple instances detected: this hub is reached through another hub record too, so this record is now "
    "unchecked and disconnected\r\n";

// Hub records A and B lead to the same hub: what the bot relays into B comes
// back on A from "botB", one bracket pair deeper each round.
TEST(ChatIntake, EchoLoopDisablesOneRecord) {
    IntakeBench bench;
    // A second send hub shows that the final notice goes to every destination. Its bot has no nick
    // set, which is why the notice there starts with "<>".
    Hub& e = bench.t.add_hub("e.hub");
    e.settings.flags = hub_flag::kSend;
    e.state = kLoggedIn;
    std::string line = "<botB> <alice> hi";
    for (int round = 1; round <= 5; ++round) {
        SCOPED_TRACE(round);
        // Emptied each round so that the check sees this round's line and not the ones before it.
        test::set_queue(bench.b, "");
        bench.receive(line + "|");
        // The relay takes off the 7 bytes of the sender "<botB> " and puts B's own "<botB> " in
        // front, so the line leaves for B just as it came in on A.
        EXPECT_EQ(queued(bench.b), "<botB> " + line.substr(7) + "|");
        // Puts 14 bytes, two more "<botB> ", in front: round 1 has one of them, round 2 three,
        // round 5 nine, and the line received after the loop eleven.
        line = "<botB> " + line.substr(0, 7) + line;
    }
    test::set_queue(bench.b, "");
    test::set_queue(e, "");
    // The sum covers the line without its '|'. Set by hand, it makes the line received next match
    // what B's record says was relayed there, and that line sets off the shutdown.
    bench.b.relay_sum = byte_sum(line);
    bench.receive(line + "|");

    const std::string notice =
        "<botB> Multiple instances detected, one instance of this hub is now disabled|";
    // The notice is all that B's queue holds, so the line that set it off was not relayed.
    EXPECT_EQ(queued(bench.b), notice);
    EXPECT_EQ(queued(e), "<> Multiple instances detected, one instance of this hub is now disabled|");
    EXPECT_EQ(bench.a.settings.flags.load() & hub_flag::kChecked, 0u);
    EXPECT_EQ(bench.a.command.load(), WorkerCommand::Connect);
    // Both counters are back at zero, so a record that is checked again starts its count afresh.
    EXPECT_EQ(bench.a.echo_depth.load(), 0);
    EXPECT_EQ(bench.a.echo_strikes.load(), 0);
    const auto calls = bench.t.window.calls();
    // back() on an empty list is undefined, so the test has to stop here if the window was never
    // called.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().kind, RecordingWindow::Kind::UncheckHubItem);
    EXPECT_EQ(calls.back().hub, &bench.a);
    // Without a hub list to look at (headless, tail), the console says why the record went quiet.
    EXPECT_NE(bench.t.window.console().find(kEchoLoopShown), std::string::npos) << bench.t.window.console();
}

TEST(ChatIntake, PrivateMessages) {
    const std::string long_sender(1200, 's');
    const std::string long_text(500, 't');
    // A private message needs the window: without it, even the hub's own log stays empty, unlike
    // main chat. In the long case "Private message from " takes 21 bytes and 988 bytes of the
    // sender follow, which with the 10-byte stamp makes 1019 again, so no text reaches the
    // console. The logs keep 1,000 bytes of the sender and the whole text.
    const std::vector<LineCase> cases = {
        {"with a sender",
         "$To: botA From: user3 $<user3> hi|",
         {kStamp + "Private message from user3: <user3> hi\r\n"},
         kLogStamp + "[A]: Private message from user3: <user3> hi",
         kLogStamp + "Private message from user3: <user3> hi",
         ""},
        {"a '$' in the sender's nick",
         "$To: botA From: us$er3 $hi|",
         {kStamp + "Private message from us$er3: hi\r\n"},
         kLogStamp + "[A]: Private message from us$er3: hi",
         kLogStamp + "Private message from us$er3: hi",
         ""},
        {"without a sender",
         "$To: botA $hello|",
         {kStamp + "Private message from hello\r\n"},
         kLogStamp + "[A]: Private message from hello",
         kLogStamp + "Private message from hello",
         ""},
        {"without text",
         "$To: botA From: user3|",
         {kStamp + "Private message from user3: \r\n"},
         kLogStamp + "[A]: Private message from user3: ",
         kLogStamp + "Private message from user3: ",
         ""},
        {"get bit clear: the hub's log only",
         "$To: botA From: user3 $hi|",
         {},
         "",
         kLogStamp + "Private message from user3: hi",
         "",
         [](IntakeBench& b) { b.a.settings.flags = hub_flag::kSaveLog; }},
        {"without a window: ignored",
         "$To: botA From: user3 $hi|",
         {},
         "",
         "",
         "",
         [](IntakeBench& b) { b.t.state.settings.options = option::kSaveGlobalLog; }},
        {"with show everything: ignored",
         "$To: botA From: user3 $hi|",
         {},
         "",
         "",
         "",
         [](IntakeBench& b) { b.t.state.settings.options |= option::kShowEverything; }},
        {"long sender and text: cut for the console, text whole in the logs",
         "$To: botA From: " + long_sender + " $" + long_text + "|",
         {"[14:05] : Private message from " + long_sender.substr(0, 1011 - 23) + "\r\n"},
         kLogStamp + ": Private message from " + long_sender.substr(0, 1000) + ": " + long_text,
         kLogStamp + "Private message from " + long_sender.substr(0, 1000) + ": " + long_text,
         "",
         [](IntakeBench& b) { b.a.prefix.assign(""); }},
    };
    run_cases(cases);  // never relayed
}

// Options and flags are given in full for each case. No case sets kSaveLog, and the hub's own log
// is not compared.
struct NickChangeCase {
    const char* name;
    std::string command;
    std::uint32_t options;
    std::uint32_t flags;
    std::vector<std::string> shown;
    std::string global_log;
    std::string relayed;
};

TEST(ChatIntake, NickChanges) {
    const std::uint32_t plain = option::kUpdateWindow | option::kSaveGlobalLog;
    const std::uint32_t everything = plain | option::kShowEverything;
    const std::string notice = "user3 is now known as user4";
    const std::string long_old(1100, 'o');
    const std::string long_new(100, 'n');
    // Unlike chat, a nick change is still shown and logged when the get bit is clear; only the
    // relay stops. For the long nicks the 13-byte stamp leaves 1006 bytes for the console: 1,000
    // of the old nick and then " is no". The log goes on to 10 bytes of the new nick.
    const std::vector<NickChangeCase> cases = {
        {"shown, logged, relayed",
         "$NickChange user3 user4|",
         plain,
         hub_flag::kGet,
         {kStamp + notice + "\r\n"},
         kLogStamp + "[A]: " + notice,
         "<botB> " + notice + "|"},
        {"with show everything: a verbose line",
         "$NickChange user3 user4|",
         everything,
         hub_flag::kGet,
         {kStamp + notice + "\r\n\r\n"},
         kLogStamp + "[A]: " + notice + "\r\n",
         "<botB> " + notice + "|"},
        {"get bit clear: not relayed",
         "$NickChange user3 user4|",
         plain,
         0,
         {kStamp + notice + "\r\n"},
         kLogStamp + "[A]: " + notice,
         ""},
        {"long nicks: 1,000 of the old, 1,010 in all",
         "$NickChange " + long_old + " " + long_new + "|",
         plain,
         0,
         {kStamp + (long_old.substr(0, 1000) + " is now known as ").substr(0, 1011 - 5) + "\r\n"},
         kLogStamp + "[A]: " + long_old.substr(0, 1000) + " is now known as " + long_new.substr(0, 10),
         ""},
    };
    for (const NickChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        IntakeBench bench;
        bench.t.state.settings.options = c.options;
        bench.a.settings.flags = c.flags;
        bench.receive(c.command);
        EXPECT_EQ(bench.console(), c.shown);
        EXPECT_EQ(bench.global_log(), c.global_log);
        EXPECT_EQ(queued(bench.b), c.relayed);
    }
}

TEST(ChatIntake, RelaysToLoggedInSendHubsOnly) {
    IntakeBench bench;
    Hub& operator_hub = bench.t.add_hub("e.hub");
    operator_hub.settings.flags = hub_flag::kSend;
    // kNormalUser is left out on purpose: kOperator next to kConnected has to count as logged in
    // as well.
    operator_hub.state = hub_state::kConnected | hub_state::kOperator;
    operator_hub.current_nick.assign("botE");
    bench.a.settings.flags |= hub_flag::kSend;  // the source's own send bit plays no part
    // Calls the relay directly, past the dispatcher, so only the choice of destinations is tested.
    relay_to_destinations(bench.t.bridge, bench.a, "<alice> hi|");
    EXPECT_EQ(queued(bench.a), "");
    EXPECT_EQ(queued(bench.b), "<botB> hi|");
    EXPECT_EQ(queued(bench.c), "");
    EXPECT_EQ(queued(bench.d), "");
    // Each destination gets the line under its own bot's nick, here botE where B got botB.
    EXPECT_EQ(queued(operator_hub), "<botE> hi|");
}

}  // namespace
}  // namespace hw
