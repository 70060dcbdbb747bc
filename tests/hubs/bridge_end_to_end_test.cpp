// The bridge end to end: real workers, the real protocol handler and relay,
// loopback sockets, scripted hubs.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "relay/hub_prefix.h"
#include "support/live_bridge.h"
#include "support/scripted_hub.h"
#include "support/wait_until.h"

namespace hw {
namespace {

constexpr std::uint32_t kChecked = hub_flag::kChecked;
constexpr std::uint32_t kGet = hub_flag::kGet;
constexpr std::uint32_t kSend = hub_flag::kSend;

// The chat commands ("<" ... "|") among the bytes a hub received from the bot.
std::vector<std::string> chat_commands(const std::string& received) {
    // Text after the last bar is an unfinished command and is left out: "$Key x|<bot> hi|<bo"
    // gives only "<bot> hi|". Login commands start with "$", so tests can compare the result with
    // the exact list of relayed lines.
    std::vector<std::string> chat;
    std::size_t start = 0;
    for (std::size_t bar = received.find('|'); bar != std::string::npos; bar = received.find('|', start)) {
        if (received[start] == '<') chat.push_back(received.substr(start, bar + 1 - start));
        start = bar + 1;
    }
    return chat;
}

class BridgeEndToEnd : public ::testing::Test {
protected:
    // No flood limit unless a test sets one: relayed lines leave at once.
    BridgeEndToEnd() { live_.state.settings.flood_period = 0; }

    // A hub record for `scripted` with its own alias (no forbidden word in it).
    Hub& add(test::ScriptedHub& scripted, std::uint32_t flags, const std::string& alias) {
        // kChecked is added for every record, so a test names only its relay flags.
        Hub& hub = live_.add_hub(scripted.address(), flags | kChecked);
        hub.settings.alias.assign(alias);
        // Comes after the alias is set, and before any call of relayed(), which reads the prefix
        // from the record.
        compute_hub_prefix(live_.state.settings, hub);
        return hub;
    }
    void log_in_all() {
        live_.workers.connect_all_checked();
        // A failed ASSERT leaves only the lambda: the failure is recorded, the other hubs are
        // still waited for and the test body goes on.
        live_.state.hubs.for_each([&](Hub& hub) { ASSERT_TRUE(live_.wait_for_state(hub, hub_state::kNormalUser)); });
    }
    // The line as the bot speaks it on a destination: "<bot> ", the source's
    // prefix and the default MessageFormat's rest.
    static std::string relayed(const Hub& source, const std::string& nick, const std::string& message) {
        return "<bot> " + source.prefix.str() + ": <" + nick + "> " + message + "|";
    }

    // Outlives the scripted hubs, which are locals of the test bodies, so workers may still run
    // when those are gone. Tests keep a Hub& across later add_hub calls, so records must not move.
    test::LiveBridge live_;
};

TEST_F(BridgeEndToEnd, LogsInAndRelaysAChatLineAsTheBot) {
    test::ScriptedHub scripted_a(test::login_script("A"));
    test::ScriptedHub scripted_b(test::login_script("B"));
    // The flags make the relay one-way: A is only a source and B only a destination.
    Hub& a = add(scripted_a, kGet, "HubA");
    add(scripted_b, kSend, "HubB");
    log_in_all();
    EXPECT_EQ(live_.state.logged_in_count.load(), 2u);
    EXPECT_TRUE(scripted_b.received(0).starts_with("$Supports UserCommand NoGetINFO NoHello UserIP2 TTHSearch")) << scripted_b.received(0);
    EXPECT_NE(scripted_b.received(0).find("$ValidateNick bot|"), std::string::npos);

    scripted_a.broadcast("<alice> hello|");
    ASSERT_TRUE(scripted_b.wait_for_received(0, "hello|"));
    EXPECT_EQ(chat_commands(scripted_b.received(0)), std::vector<std::string>{relayed(a, "alice", "hello")});
    EXPECT_TRUE(chat_commands(scripted_a.received(0)).empty());  // nothing goes back to the source
}

TEST_F(BridgeEndToEnd, FilteredLinesAreNotRelayed) {
    test::ScriptedHub scripted_a(test::login_script("A"));
    test::ScriptedHub scripted_b(test::login_script("B"));
    Hub& a = add(scripted_a, kGet, "HubA");
    add(scripted_b, kSend, "HubB");
    // The entry is lower case while the line below comes from "Mallory", so the match has to
    // ignore case.
    live_.state.settings.ignored_nicks_all.assign("mallory\r\n");
    log_in_all();
    const char* filtered[] = {
        "<Mallory> an ignored nick|",
        "<op> op is kicking eve because: spam|",
        "<alice> see http://example.invalid|",
        "<bot> the bot's own line|",
        "<> an empty nick|",
    };
    for (const char* line : filtered) scripted_a.broadcast(line);
    // The marker replaces a sleep. A's lines are handled in order on one connection, so once the
    // marker reaches B, the lines before it have already been judged, and the exact comparison
    // shows that none got through.
    scripted_a.broadcast("<alice> marker|");
    ASSERT_TRUE(scripted_b.wait_for_received(0, "marker|"));
    EXPECT_EQ(chat_commands(scripted_b.received(0)), std::vector<std::string>{relayed(a, "alice", "marker")});
}

TEST_F(BridgeEndToEnd, BurstMergesIntoOneCommandUnderTheFloodLimit) {
    test::ScriptedHub scripted_a(test::login_script("A"));
    test::ScriptedHub scripted_b(test::login_script("B"));
    Hub& a = add(scripted_a, kGet, "HubA");
    add(scripted_b, kSend, "HubB");
    // Replaces the fixture's 0, and is set before the workers start.
    live_.state.settings.flood_period = 1;  // 1 message in 1 second, the default
    log_in_all();
    scripted_a.broadcast("<alice> one|");
    // "one" must have left before the next broadcast. It starts the flood interval, and if it were
    // still queued it could merge with the other three and leave one command instead of two.
    ASSERT_TRUE(scripted_b.wait_for_received(0, "one|"));
    scripted_a.broadcast("<alice> two|<bob> three|<carol> four|");
    ASSERT_TRUE(scripted_b.wait_for_received(0, "four|"));
    const std::vector<std::string> chat = chat_commands(scripted_b.received(0));
    ASSERT_EQ(chat.size(), 2u);
    EXPECT_EQ(chat[0], relayed(a, "alice", "one"));
    const std::string merged = chat[1];
    EXPECT_TRUE(merged.starts_with("<bot> ")) << merged;
    // Looks only for each nick and text, so the test doesn't depend on how the merged lines are
    // joined or prefixed.
    for (const char* part : {"<alice> two", "<bob> three", "<carol> four"}) {
        EXPECT_NE(merged.find(part), std::string::npos) << part << " in " << merged;
    }
}

TEST_F(BridgeEndToEnd, HubReachedThroughTwoRecordsLosesOneOfThem) {
    test::ScriptedHub source(test::login_script("S"));
    test::ScriptedHub doubled(test::login_script("X"));  // sends each chat line to both records
    add(source, kGet, "Src");
    // Two nicks, or each record would take the other's lines for its own.
    Hub& first = add(doubled, kGet | kSend | hub_flag::kCanFlood, "X1");
    // Set before log_in_all, because the login announces the nick to the hub.
    first.settings.nick.assign("bot1");
    Hub& second = add(doubled, kGet | kSend | hub_flag::kCanFlood, "X2");
    second.settings.nick.assign("bot2");
    log_in_all();
    // One line is enough: each record speaks it on X, and X sends both copies to both records, so
    // each sees the other's copy come back.
    source.broadcast("<alice> round and round|");
    ASSERT_TRUE(test::wait_until([&] { return !first.worker_running.load() || !second.worker_running.load(); }));
    // Which record gives way depends on thread timing, so the test finds it by its stopped worker
    // rather than expecting a fixed one.
    Hub& disabled = first.worker_running.load() ? second : first;
    Hub& kept = &disabled == &first ? second : first;
    EXPECT_FALSE(disabled.settings.has_flag(kChecked));
    EXPECT_EQ(disabled.load_state(), hub_state::kNotConnected);
    EXPECT_TRUE(kept.settings.has_flag(kChecked));
    // The notice goes to the other record's connection, whichever connected first.
    EXPECT_TRUE(test::wait_until([&] {
        const std::string notice = "Multiple instances detected, one instance of this hub is now disabled|";
        return (doubled.received(0) + doubled.received(1)).find(notice) != std::string::npos;
    }));
    const auto unchecked = live_.window.texts(test::RecordingWindow::Kind::UncheckHubItem);
    EXPECT_EQ(unchecked.size(), 1u);
}

TEST_F(BridgeEndToEnd, BanWithSkipIfBannedEndsInBanned) {
    test::ScriptedHub scripted(test::login_script("A"));
    Hub& hub = add(scripted, 0, "HubA");
    log_in_all();
    scripted.send(0, "$BadPass|$Banned for an hour|");
    scripted.close(0);
    // The state, the count and the number of connections are final only after the worker has
    // ended. A single connection then shows that the ban led to no reconnect.
    ASSERT_TRUE(test::wait_until([&] { return !hub.worker_running.load(); }));
    EXPECT_EQ(hub.load_state(), hub_state::kBanned);
    EXPECT_EQ(live_.state.logged_in_count.load(), 0u);
    EXPECT_EQ(scripted.connection_count(), 1u);
}

TEST_F(BridgeEndToEnd, HubClosingTheConnectionReconnectsAndLogsInAgain) {
    test::ScriptedHub scripted(test::login_script("A"));
    Hub& hub = add(scripted, 0, "HubA");
    live_.state.settings.reconnect_seconds = 0;
    log_in_all();
    scripted.close(0);
    // The second connection has to be awaited first. Just after the close the record may still
    // show the old login's kNormalUser, and waiting for the state alone could succeed on that.
    ASSERT_TRUE(scripted.wait_for_connections(2));
    ASSERT_TRUE(live_.wait_for_state(hub, hub_state::kNormalUser));
    // One and not two: the lost login must have been subtracted before the new one was added.
    EXPECT_EQ(live_.state.logged_in_count.load(), 1u);
}

TEST_F(BridgeEndToEnd, RejectedNickDropsAndReconnects) {
    test::ScriptedHub scripted(test::HubScript{
        "$Lock EXTENDEDPROTOCOLABCABC Pk=scripted|",
        [](std::size_t connection, std::string_view command) -> std::string {
            if (!command.starts_with("$ValidateNick ")) return {};
            // Only connection 0 is refused. The reconnect gets index 1 and is greeted, which ends
            // the cycle of rejection and reconnect.
            return connection == 0 ? "$ValidateDenide bot|" : "$Hello bot|";
        },
        false});
    Hub& hub = add(scripted, 0, "HubA");
    live_.state.settings.reconnect_seconds = 0;
    live_.workers.toggle_connection(hub);
    ASSERT_TRUE(scripted.wait_for_connections(2));
    // The test never calls close(0), so the rejected connection has to be dropped from the bot's
    // side.
    EXPECT_TRUE(test::wait_until([&] { return !scripted.is_open(0); }));
    EXPECT_TRUE(live_.wait_for_state(hub, hub_state::kNormalUser));
}

TEST_F(BridgeEndToEnd, SeveralHubsRelayIntoEachOtherAtOnce) {
    constexpr int kHubs = 3;
    constexpr int kLines = 40;
    // Room for every line in a merged command, so none is dropped.
    live_.state.settings.max_lines = 1000;
    // Each hub receives 2 x 40 = 80 lines of some 15 bytes plus prefix and line end, so even all
    // of them merged stay far below 16000.
    live_.state.settings.message_length = 16000;
    std::vector<std::unique_ptr<test::ScriptedHub>> scripted;
    for (int i = 0; i < kHubs; ++i) {
        test::HubScript script = test::login_script("H" + std::to_string(i));
        // Held by pointer, so growth of the vector doesn't move a hub that is already in use.
        scripted.push_back(std::make_unique<test::ScriptedHub>(std::move(script)));
        add(*scripted.back(), kGet | kSend | hub_flag::kCanFlood, "H" + std::to_string(i));
    }
    log_in_all();
    std::vector<std::thread> talkers;
    for (int i = 0; i < kHubs; ++i) {
        // i is captured by value because the loop changes it while the thread runs. The hubs can
        // be captured by reference, since the threads are joined before the vector goes away.
        talkers.emplace_back([&, i] {
            for (int n = 0; n < kLines; ++n) {
                scripted[i]->broadcast("<user" + std::to_string(i) + "> line " + std::to_string(n) + "|");
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    for (std::thread& talker : talkers) talker.join();
    for (int i = 0; i < kHubs; ++i) {
        for (int j = 0; j < kHubs; ++j) {
            if (i == j) continue;
            SCOPED_TRACE(std::to_string(j) + " into " + std::to_string(i));
            // A line ends a merged command ("|") or stands inside one (CR LF).
            const std::string last = "<user" + std::to_string(j) + "> line " + std::to_string(kLines - 1);
            ASSERT_TRUE(scripted[i]->wait_for_received(0, last));
            const std::string received = scripted[i]->received(0);
            for (int n = 0; n < kLines; ++n) {
                const std::string line = "<user" + std::to_string(j) + "> line " + std::to_string(n);
                EXPECT_TRUE(received.find(line + "|") != std::string::npos ||
                            received.find(line + "\r\n") != std::string::npos)
                    << line;
            }
        }
    }
}

}  // namespace
}  // namespace hw
