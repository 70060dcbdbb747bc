// Login transcripts: commands fed to handle_command one by one, checked by the
// exact bytes queued for the hub, the hub's state and the window calls.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/hub_encoding.h"
#include "core/send_buffer.h"
#include "nmdc/command_dispatch.h"
#include "nmdc/listed_users.h"
#include "support/login_texts.h"
#include "support/send_queue.h"
#include "support/test_bridge.h"

namespace hw {
namespace {

using test::RecordingWindow;

using test::kSupportsLine;
using test::matches_with_share;
// Kept as a std::string so that the expected queues below can be joined with + between string
// literals.
const std::string kHelloReply(test::kHelloReply);
const std::string kMyInfo = test::my_info("bot");
const std::string kInInfo = test::in_info("bot");

// The published key of the lock EXTENDEDPROTOCOLABCABCABCABCABCABC; no byte needs escaping.
std::string published_key() {
    // Two hex digits stand for one byte, so the 68 digits give 34 bytes, as many as the lock has:
    // a key is as long as its lock until bytes are escaped.
    const std::string hex = "14d1c011b0a010104120d1b1b1c0c030d03010203010203010203010203010203010";
    std::string key;
    // The digits are read in pairs: "d1" becomes 209, and the cast to char keeps its bit pattern
    // 0xD1. The key holds raw bytes above 127, which is why it is written in hex and not as text.
    for (std::size_t i = 0; i < hex.size(); i += 2)
        key += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return key;
}

// One row of the table: the nick set for the hub and the commands to feed, in order, then what
// must be seen after the last of them. Nothing is checked between commands, so a row that cares
// about an order, such as $Supports before or after $Hello, shows it through the final queue.
struct LoginCase {
    const char* name;
    std::string nick;
    std::vector<std::string> commands;
    std::string queue;    // '#' for a share digit
    std::uint32_t state;  // the state afterwards (starting from Connected)
    // The nick in use, as opposed to the one in the settings. In these rows $Lock or $ClientNick
    // sets it and $Hello does not: after "$Hello other|" it is still "bot". It stays empty where
    // neither command came.
    std::string current_nick;
    std::uint32_t logged_in_count;
    // The texts in the order they were reported. A repeated login reports its text again although
    // the count does not rise.
    std::vector<std::string> status;  // status texts (the hub is the selected one)
};

// One connected hub, the selected one, with "Upd&ate window" on.
struct LoginBench {
    LoginBench() : hub_(t_.add_hub("host:411")) {
        t_.state.settings.options = option::kUpdateWindow;
        t_.state.selected_hub = &hub_;
        hub_.state = hub_state::kConnected;
    }
    void feed(const std::vector<std::string>& commands) {
        for (const std::string& command : commands) handle_command(t_.bridge, hub_, users_, command);
    }

    test::TestBridge t_;
    Hub& hub_;
    ListedUsers users_;
};

constexpr std::uint32_t kConnected = hub_state::kConnected;
constexpr std::uint32_t kNormal = hub_state::kConnected | hub_state::kNormalUser;
// An $OpList that names the nick replaces the normal-user bit with the operator bit, so this value
// lacks the former. A $Hello that comes after the operator list adds the normal-user bit again,
// and the row for that order expects both.
constexpr std::uint32_t kOperator = hub_state::kConnected | hub_state::kOperator;

TEST(Login, Transcripts) {
    const std::string key = published_key();
    const std::vector<LoginCase> cases = {
        {"extended lock: extensions, key, nick in one piece",
         "bot",
         {"$Lock EXTENDEDPROTOCOLABCABCABCABCABCABC Pk=version0.674|"},
         std::string(kSupportsLine) + "$Key " + key + "|$ValidateNick bot|",
         kConnected,
         "bot",
         0,
         {}},
        {"lock without Pk runs to the end",
         "bot",
         {"$Lock abc|"},
         "$Key V0\x10|$ValidateNick bot|",
         kConnected,
         "bot",
         0,
         {}},
        {"2-byte lock gets no key",
         "bot",
         {"$Lock ab Pk=x|"},
         "$ValidateNick bot|",
         kConnected,
         "bot",
         0,
         {}},
        {"$Loc alone has an empty lock",
         "bot",
         {"$Loc|$Lock abc|"},
         "$ValidateNick bot|",
         kConnected,
         "bot",
         0,
         {}},
        {"empty nick logs in as Hubweaver",
         "",
         {"$Lock ab|"},
         "$ValidateNick Hubweaver|",
         kConnected,
         "Hubweaver",
         0,
         {}},
        {"lower-case lock, quit, asterisk: nothing",
         "bot",
         {"$lock abc|", "$Quit x|", "*x|", "|"},
         "",
         kConnected,
         "",
         0,
         {}},
        {"hello: version, nick list, $MyINFO",
         "bot",
         {"$Lock ab|", "$Hello bot|"},
         "$ValidateNick bot|" + kHelloReply + kMyInfo,
         kNormal,
         "bot",
         1,
         {"Connected, normal user"}},
        {"hello after supports with IN: $IN",
         "bot",
         {"$Lock ab|", "$Supports NoHello IN|", "$Hello bot|"},
         "$ValidateNick bot|" + kHelloReply + kInInfo,
         kNormal | hub_state::kSupportsIn,
         "bot",
         1,
         {"Connected, normal user"}},
        {"supports after hello: $MyINFO",
         "bot",
         {"$Lock ab|", "$Hello bot|", "$Supports IN|"},
         "$ValidateNick bot|" + kHelloReply + kMyInfo,
         kNormal | hub_state::kSupportsIn,
         "bot",
         1,
         {"Connected, normal user"}},
        {"two hellos count once, answer twice",
         "bot",
         {"$Lock ab|", "$Hello bot|", "$Hello other|"},
         "$ValidateNick bot|" + kHelloReply + kMyInfo + kHelloReply + kMyInfo,
         kNormal,
         "bot",
         1,
         {"Connected, normal user", "Connected, normal user"}},
        {"operator list with the nick in another case",
         "bot",
         {"$Lock ab|", "$Hello bot|", "$OpList op1$$BOT$$|"},
         "$ValidateNick bot|" + kHelloReply + kMyInfo,
         kOperator,
         "bot",
         1,
         {"Connected, normal user", "Connected, operator"}},
        {"second operator list changes nothing",
         "bot",
         {"$Lock ab|", "$Hello bot|", "$OpList bot$$|", "$OpList op1$$bot|"},
         "$ValidateNick bot|" + kHelloReply + kMyInfo,
         kOperator,
         "bot",
         1,
         {"Connected, normal user", "Connected, operator", "Connected, operator"}},
        {"operator list before hello logs in",
         "bot",
         {"$Lock ab|", "$OpList bot|"},
         "$ValidateNick bot|",
         kOperator,
         "bot",
         1,
         {"Connected, operator"}},
        {"operator lists without the nick",
         "bot",
         {"$Lock ab|", "$Hello bot|", "$OpList bot2$$bo$$|", "$OpList |"},
         "$ValidateNick bot|" + kHelloReply + kMyInfo,
         kNormal,
         "bot",
         1,
         {"Connected, normal user"}},
        {"hello after operator keeps the count",
         "bot",
         {"$Lock ab|", "$OpList bot$$|", "$Hello bot|"},
         "$ValidateNick bot|" + kHelloReply + kMyInfo,
         kOperator | hub_state::kNormalUser,
         "bot",
         1,
         {"Connected, operator", "Connected, normal user"}},
        {"hub assigns a nick",
         "bot",
         {"$Lock ab|", "$ClientNick bot_2|", "$Hello bot_2|"},
         "$ValidateNick bot|" + kHelloReply + test::my_info("bot_2"),
         kNormal,
         "bot_2",
         1,
         {"Connected, normal user, as bot_2"}},  // the status says which nick the hub gave
        {"60-byte client nick keeps 49",
         "bot",
         {"$ClientNick " + std::string(60, 'n') + "|"},
         "",
         kConnected,
         std::string(49, 'n'),
         0,
         {}},
        {"ban notice", "bot", {"$BannedUser|"}, "", kConnected | hub_state::kBanSeen, "", 0, {}},
    };
    for (const LoginCase& c : cases) {
        SCOPED_TRACE(c.name);
        LoginBench fresh;
        fresh.hub_.settings.nick.assign(c.nick);
        fresh.feed(c.commands);
        EXPECT_TRUE(matches_with_share(test::queued(fresh.hub_), c.queue));
        EXPECT_EQ(fresh.hub_.state.load(), c.state);
        EXPECT_EQ(fresh.hub_.current_nick.str(), c.current_nick);
        EXPECT_EQ(fresh.t_.state.logged_in_count.load(), c.logged_in_count);
        EXPECT_EQ(fresh.t_.window.texts(RecordingWindow::Kind::StatusText), c.status);
        EXPECT_EQ(fresh.hub_.command.load(), WorkerCommand::Run);
    }
}

// The nick and the password are typed in Windows-1252; the hub reads them in
// its own encoding, and the bot's own lines carry the nick as the hub knows it.
TEST(Login, NickPasswordAndHubNameInTheHubsEncoding) {
    struct EncodingCase {
        HubEncoding encoding;
        std::string nick_sent;
        std::string password_sent;
        std::string hub_name_kept;  // Windows-1252, as the window shows it
        std::string hub_name_sent;
    };
    const EncodingCase cases[] = {
        {HubEncoding::Windows1252, "Bj\xF8rn", "p\xE4ss", "Caf\xE9", "Caf\xE9"},
        {HubEncoding::Utf8, "Bj\xC3\xB8rn", "p\xC3\xA4ss", "Caf\xE9 ?", "Caf\xC3\xA9 \xD0\x96"},
        {HubEncoding::Windows1251, "Bj?rn", "p?ss", "?", "\xC6"},
    };
    for (const EncodingCase& c : cases) {
        SCOPED_TRACE(encoding_info(c.encoding).name);
        LoginBench b;
        set_hub_encoding(b.hub_.settings, c.encoding);
        b.hub_.settings.nick.assign("Bj\xF8rn");
        b.hub_.settings.password.assign("p\xE4ss");
        b.feed({"$Lock ab|", "$GetPass|", "$HubName " + c.hub_name_sent + "|"});
        EXPECT_EQ(test::queued(b.hub_), "$ValidateNick " + c.nick_sent + "|$MyPass " + c.password_sent + "|");
        EXPECT_EQ(b.hub_.current_nick.str(), c.nick_sent);
        EXPECT_EQ(b.hub_.settings.hub_name.str(), c.hub_name_kept);
    }
    // A long name is cut in Windows-1252, never inside a character.
    LoginBench b;
    set_hub_encoding(b.hub_.settings, HubEncoding::Utf8);
    std::string long_name;
    for (int i = 0; i < 300; ++i) long_name += "\xC3\xA9";
    b.feed({"$HubName " + long_name + "|"});
    EXPECT_EQ(b.hub_.settings.hub_name.str(), std::string(255, '\xE9'));
}

// IN has to stand as a word of its own in capitals: "INFO" and "NoIN" contain the letters but do
// not count, nor does "in".
TEST(Login, SupportsTokens) {
    struct SupportsCase {
        const char* command;
        bool in;
    };
    // Extra spaces between the words or before the bar do not hide a word, and an empty list is
    // accepted and sets nothing.
    const SupportsCase cases[] = {
        {"$Supports NoHello IN|", true},  {"$Supports  NoHello  IN |", true}, {"$Supports IN|", true},
        {"$Supports INFO|", false},       {"$Supports NoIN|", false},         {"$Supports |", false},
        {"$Supports NoHello in|", false},
    };
    for (const SupportsCase& c : cases) {
        SCOPED_TRACE(c.command);
        LoginBench b;
        b.feed({c.command});
        // Masked to the one bit, because the state also holds the connected bit that the bench
        // set.
        EXPECT_EQ((b.hub_.state.load() & hub_state::kSupportsIn) != 0, c.in);
    }
}

TEST(Login, HelloShowsLogsAndCountsTheLogin) {
    LoginBench b;
    // The update-window bit is repeated here because the assignment drops what the bench had set.
    b.t_.state.settings.options = option::kUpdateWindow | option::kSaveGlobalLog;
    b.hub_.prefix.assign("[A]");
    // A second hub that takes no part in the login. Its three counters start at values other than
    // 0, so that the reset done by the first hub's $Hello can be seen.
    Hub& other = b.t_.add_hub("other:411");
    other.echo_depth = 3;
    other.echo_strikes = 2;
    other.relay_sum = 77;
    b.feed({"$Hello bot|"});
    // The console line carries the time to the minute and ends with a line break. The log record
    // below has date and seconds and begins with its line break, so an empty log file starts with
    // a blank line.
    EXPECT_EQ(b.t_.window.texts(RecordingWindow::Kind::ConsoleText),
              std::vector<std::string>{"[14:05] [A]: Connected\r\n"});
    EXPECT_EQ(b.t_.window.title(), "[ 1 ] Hubweaver");
    EXPECT_EQ(test::read_file_bytes(b.t_.folder.file("2012-03-09/hubweaver.log")),
              "\r\n[2012-03-09 14:05:07] [A]: Connected");
    // A completed login starts every hub's echo-loop count afresh.
    EXPECT_EQ(other.echo_depth.load(), 0);
    EXPECT_EQ(other.echo_strikes.load(), 0);
    EXPECT_EQ(other.relay_sum.load(), 0);
}

// With kShowEverything set, the "Connected" line is left out of both the console and the log,
// although logging is on. The status text and the title are still updated.
TEST(Login, HelloWithShowEverythingNeitherShowsNorLogsConnected) {
    LoginBench b;
    b.t_.state.settings.options = option::kUpdateWindow | option::kShowEverything | option::kSaveGlobalLog;
    b.t_.state.selected_hub = nullptr;  // the status is still reported; the window decides
    b.feed({"$Hello bot|"});
    EXPECT_TRUE(b.t_.window.texts(RecordingWindow::Kind::ConsoleText).empty());
    EXPECT_EQ(b.t_.window.texts(RecordingWindow::Kind::StatusText),
              std::vector<std::string>{"Connected, normal user"});
    EXPECT_EQ(b.t_.window.title(), "[ 1 ] Hubweaver");
    // The test looks for the day's folder itself, so a log file of any name inside it would be
    // noticed too.
    EXPECT_FALSE(std::filesystem::exists(b.t_.folder.path() / "2012-03-09"));
}

// A redirect says nothing here: the worker says where it goes.
TEST(Login, ARedirectDropsTheConnection) {
    LoginBench b;
    b.feed({"$ForceMove other.hub:411|"});
    EXPECT_EQ(b.hub_.command.load(), WorkerCommand::Drop);
    EXPECT_EQ(test::queued(b.hub_), "");
    EXPECT_TRUE(b.t_.window.calls().empty());
}

// A refused nick drops the connection and says which nick, in the console's
// UTF-8 from the hub's encoding: the hub names no reason, and the user must act.
TEST(Login, ARefusedNickDropsTheConnectionAndSaysSo) {
    const struct {
        HubEncoding encoding;
        std::string nick;  // as the hub's encoding writes it
        std::string shown;
    } cases[] = {
        {HubEncoding::Windows1252, "Bj\xF8rn", "Bj\xC3\xB8rn"},
        {HubEncoding::Utf8, "Bj\xC3\xB8rn", "Bj\xC3\xB8rn"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        LoginBench b;
        set_hub_encoding(b.hub_.settings, c.encoding);
        b.hub_.current_nick.assign(c.nick);
        b.feed({"$ValidateDenide " + c.nick + "|"});
        EXPECT_EQ(b.hub_.command.load(), WorkerCommand::Drop);
        EXPECT_EQ(test::queued(b.hub_), "");
        const std::vector<std::string> lines = b.t_.window.texts(RecordingWindow::Kind::ConsoleText);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines[0].ends_with("The hub refused the nick " + c.shown +
                                       ": it is in use or not allowed there\r\n"))
            << lines[0];
    }
}

// An empty password is still answered, with "$MyPass |", since the hub waits for a reply.
TEST(Login, PasswordAnswers) {
    for (const std::string password : {"secret", ""}) {
        SCOPED_TRACE(password);
        LoginBench b;
        b.hub_.settings.password.assign(password);
        b.feed({"$GetPass|"});
        EXPECT_EQ(test::queued(b.hub_), "$MyPass " + password + "|");
        EXPECT_TRUE(b.t_.window.calls().empty());
    }
}

// The connection the hub closes after refusing the password ends as a wrong password.
TEST(Login, ARefusedPasswordIsNoted) {
    LoginBench b;
    b.feed({"$GetPass|", "$BadPass|"});
    EXPECT_NE(b.hub_.load_state() & hub_state::kBadPasswordSeen, 0u);
}

// The name begins after the command word with leading spaces skipped, and a space is not required:
// "$HubNameX|" gives "X". Longer names are cut to 255 bytes. The prefix has to follow the new name
// at once.
TEST(Login, HubNameIsStoredAndThePrefixRecomputed) {
    struct NameCase {
        const char* name;
        std::string command;
        std::string hub_name;
    };
    const std::string long_name(300, 'h');
    const NameCase cases[] = {
        {"spaces after the command word", "$HubName    My hub|", "My hub"},
        {"300-byte name keeps 255", "$HubName " + long_name + "|", long_name.substr(0, 255)},
        {"no space", "$HubNameX|", "X"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        LoginBench b;
        // The name stands in front of the nick in this format, which makes it the prefix. The ": "
        // after it is not expected in the prefix.
        b.t_.state.settings.message_format.assign("%[hname]: <%[nick]> %[msg]");
        // Well above the 255 bytes a name can have, so that the prefix size does not shorten the
        // long name a second time.
        b.t_.state.settings.prefix_size = 1000;
        b.feed({c.command});
        EXPECT_EQ(b.hub_.settings.hub_name.str(), c.hub_name);
        EXPECT_EQ(b.hub_.prefix.str(), c.hub_name);
    }
}

// Two hubs log in at the same moment: hub B is counted and its title shown while
// hub A's title update is still on its way. The last title shows both.
TEST(Login, TitleShowsTheCountAsItIsWhenBuilt) {
    test::TestBridge t;
    Hub& a = t.add_hub("a:411");
    Hub& b = t.add_hub("b:411");
    for (Hub* hub : {&a, &b}) {
        hub->state = hub_state::kConnected;
        hub->current_nick.assign("bot");
    }
    bool b_logged_in = false;
    ListedUsers users;
    t.window.during_call = [&](RecordingWindow::Kind kind) {
        if (kind != RecordingWindow::Kind::UpdateTitle || b_logged_in) return;
        b_logged_in = true;
        handle_command(t.bridge, b, users, "$Hello bot|");
    };
    handle_command(t.bridge, a, users, "$Hello bot|");
    EXPECT_TRUE(b_logged_in);
    EXPECT_EQ(t.state.logged_in_count.load(), 2u);
    EXPECT_EQ(t.window.title(), "[ 2 ] Hubweaver");
}

// A reply that does not fit behind what is queued is not queued at all, and the
// connection is dropped, since the hub waits for it: the state, the logged-in
// count and the status text stay as they were.
TEST(Login, RepliesThatDoNotFit) {
    struct FitCase {
        const char* name;
        // Size of the filler put in the queue first; the rows choose it so that the reply ends
        // exactly at kSendQueueLimit or one byte beyond.
        std::size_t queued_before;
        std::string command;
        bool fits;
        std::uint32_t state_after;
        std::vector<std::string> status;
    };
    // Every key byte of this lock but the first is 0 and escapes to 10 bytes: 991 bytes of key.
    const std::string zero_key_lock = "$Lock " + std::string(100, 'a') + " Pk=x|";
    // The 991 are 1 byte for the first key byte and 99 * 10 for the escaped zeros. With the 24
    // bytes of "$Key |$ValidateNick bot|" the reply has 1015 bytes. Key and nick count as one
    // reply, so the nick is not sent alone when the key does not fit.
    const std::size_t key_reply = std::string("$Key |$ValidateNick bot|").size() + 991;
    const std::size_t hello_reply = kHelloReply.size() + kMyInfo.size();
    // "$MyPass pass|" has 13 bytes: with 13 places left it is queued, with 12 it is refused. The
    // lock of 5000 bytes is refused even though the queue is empty.
    const FitCase cases[] = {
        {"key fits exactly", kSendQueueLimit - key_reply, zero_key_lock, true, kConnected, {}},
        {"key one byte short", kSendQueueLimit - key_reply + 1, zero_key_lock, false, kConnected, {}},
        {"lock of thousands of bytes", 0, "$Lock " + std::string(5000, 'z') + "|", false, kConnected, {}},
        {"client information fits exactly", kSendQueueLimit - hello_reply, "$Hello bot|", true, kNormal,
         {"Connected, normal user"}},
        {"client information one byte short", kSendQueueLimit - hello_reply + 1, "$Hello bot|", false,
         kConnected, {}},
        {"password fits exactly", kSendQueueLimit - 13, "$GetPass|", true, kConnected, {}},
        {"password one byte short", kSendQueueLimit - 12, "$GetPass|", false, kConnected, {}},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.name);
        LoginBench b;
        b.hub_.settings.nick.assign("bot");
        // Set here because the $Hello rows run without a $Lock before them, and the expected size
        // was worked out for the nick "bot".
        b.hub_.current_nick.assign("bot");
        b.hub_.settings.password.assign("pass");
        const std::string before = c.queued_before == 0 ? "" : test::filler_command(c.queued_before);
        test::set_queue(b.hub_, before);
        b.feed({c.command});
        const std::string after = test::queued(b.hub_);
        EXPECT_EQ(after.size() > before.size(), c.fits);
        // What was queued earlier must stay byte for byte, whether or not the reply was added.
        EXPECT_EQ(after.substr(0, before.size()), before);
        EXPECT_LE(after.size(), kSendQueueLimit);
        EXPECT_EQ(b.hub_.command.load(), c.fits ? WorkerCommand::Run : WorkerCommand::Drop);
        EXPECT_EQ(b.hub_.state.load(), c.state_after);
        // Only the row in which the client information fits completes a login; a refused $Hello
        // must not be counted.
        EXPECT_EQ(b.t_.state.logged_in_count.load(), c.state_after == kNormal ? 1u : 0u);
        EXPECT_EQ(b.t_.window.texts(RecordingWindow::Kind::StatusText), c.status);
    }
}

}  // namespace
}  // namespace hw
