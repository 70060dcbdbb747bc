// Login transcripts over real sockets: a hub worker logs in to a scripted hub,
// which records every byte the bot sends.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <thread>

#include "hubs/hub_worker.h"
#include "nmdc/lock_to_key.h"
#include "platform/clock.h"
#include "platform/socket.h"
#include "support/login_texts.h"
#include "support/scripted_hub.h"
#include "support/test_bridge.h"
#include "support/wait_until.h"

namespace hw {
namespace {

using test::HubScript;
using test::ScriptedHub;

// The part between "$Lock " and " Pk=" has to be the text that key_reply() computes its key from.
constexpr std::string_view kGreetingLock = "$Lock EXTENDEDPROTOCOLABCABC Pk=scripted|";
using test::kSupportsLine;
using test::matches_with_share;
const std::string kHelloReply(test::kHelloReply);
const std::string kMyInfo = test::my_info("bot");
const std::string kInInfo = test::in_info("bot");

// The expected key comes from lock_to_key itself, so these tests check the conversation and not
// the key's bytes.
std::string key_reply() {
    std::array<char, 256> key{};
    // The key may contain zero bytes in principle, so its length is taken from the result and not
    // from a terminator.
    const std::size_t length = *lock_to_key("EXTENDEDPROTOCOLABCABC", key.data(), key.size());
    return "$Key " + std::string(key.data(), length) + "|";
}

// One checked hub record with nick "bot", its worker running on a real clock
// and real sockets until the end of the test, when the user disconnects it.
struct LiveHub {
    explicit LiveHub(const ScriptedHub& scripted) : hub(t.add_hub(scripted.address())) {
        // No pause before a new attempt, so the test with a rejected nick reaches its second
        // connection quickly.
        t.state.settings.reconnect_seconds = 0;
        t.state.selected_hub = &hub;
        hub.settings.flags = hub_flag::kChecked | hub_flag::kGet;
        hub.settings.nick.assign("bot");
        hub.settings.password.assign("secret");
        // Command and running flag are set before the thread starts, so the worker finds the
        // request to connect at its first look.
        hub.command = WorkerCommand::Connect;
        hub.worker_running = true;
        // The thread holds a pointer to this object and uses its members, so the object must stay
        // in place until the join.
        worker = std::thread([this] {
            HubWorker running(bridge, hub, network);
            running.run();
        });
    }
    ~LiveHub() {
        // The command that starts a connection is also the one that ends it, so the destructor
        // lets the login finish before giving it.
        test::wait_until([this] { return is_logged_in(hub.load_state()); });
        hub.command = WorkerCommand::Connect;
        // Wakes the worker if it is waiting on its socket, so that it notices the command.
        hub.wake.notify();
        // The join has to come before the members are destroyed, as the worker uses them until it
        // returns.
        worker.join();
    }
    bool logged_in() const {
        return test::wait_until([this] { return is_logged_in(hub.load_state()); });
    }

    test::DefaultBridge t;
    platform::SystemClock clock;
    Bridge bridge{t.state, t.window, clock, t.logs, t.word_lists, t.conversion};
    platform::SystemNetwork network;
    Hub& hub;
    std::thread worker;
};

TEST(LoginTranscript, ExtendedLockToClientInformation) {
    ScriptedHub scripted(test::login_script("Scripted"));
    LiveHub live(scripted);
    ASSERT_TRUE(live.logged_in());
    // The bot counts as logged in once its reply is queued, which can be before the hub has read
    // it. Waiting for the closing "$|" makes sure that the whole transcript is there to compare.
    ASSERT_TRUE(scripted.wait_for_received(0, "$MyINFO"));
    ASSERT_TRUE(scripted.wait_for_received(0, "$|"));
    EXPECT_TRUE(matches_with_share(scripted.received(0), std::string(kSupportsLine) + key_reply() +
                                                             "$ValidateNick bot|" + kHelloReply + kMyInfo));
    EXPECT_EQ(live.hub.settings.hub_name.str(), "Scripted");
    EXPECT_EQ(live.t.state.logged_in_count.load(), 1u);
}

TEST(LoginTranscript, PasswordThenInformationInTheInForm) {
    HubScript script;
    // $Supports comes with the greeting, before any $Hello, so the bot already knows about IN when
    // it chooses the form of its information.
    script.greeting = std::string(kGreetingLock) + "$Supports NoHello IN|";
    // Each answer waits for the bot's previous step: nick, then password, then $Hello. A wrong
    // password gets no answer, and the login would not complete.
    script.respond = [](std::size_t, std::string_view command) -> std::string {
        if (command.starts_with("$ValidateNick ")) return "$GetPass|";
        if (command == "$MyPass secret|") return "$Hello bot|";
        return "";
    };
    ScriptedHub scripted(script);
    LiveHub live(scripted);
    ASSERT_TRUE(live.logged_in());
    ASSERT_TRUE(scripted.wait_for_received(0, "s9$|"));
    EXPECT_TRUE(matches_with_share(scripted.received(0), std::string(kSupportsLine) + key_reply() +
                                                             "$ValidateNick bot|$MyPass secret|" +
                                                             kHelloReply + kInInfo));
}

TEST(LoginTranscript, RejectedNickDropsAndReconnects) {
    HubScript script;
    script.greeting = std::string(kGreetingLock);
    // Connections are numbered from 0: the first has its nick refused, the second is let in.
    script.respond = [](std::size_t connection, std::string_view command) -> std::string {
        if (!command.starts_with("$ValidateNick ")) return "";
        return connection == 0 ? "$ValidateDenide bot|" : "$Hello bot|";
    };
    ScriptedHub scripted(script);
    LiveHub live(scripted);
    ASSERT_TRUE(scripted.wait_for_connections(2));
    ASSERT_TRUE(live.logged_in());
    ASSERT_TRUE(scripted.wait_for_received(1, "$|"));
    // No client information was sent on the refused connection, so there are no share digits and a
    // plain comparison will do.
    EXPECT_EQ(scripted.received(0), std::string(kSupportsLine) + key_reply() + "$ValidateNick bot|");
    EXPECT_TRUE(matches_with_share(scripted.received(1), std::string(kSupportsLine) + key_reply() +
                                                             "$ValidateNick bot|" + kHelloReply + kMyInfo));
    EXPECT_EQ(live.t.state.logged_in_count.load(), 1u);
}

}  // namespace
}  // namespace hw
