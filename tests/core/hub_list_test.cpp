#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "core/hub_list.h"

namespace hw {
namespace {

TEST(HubList, CreateLinkUnlinkKeepsOrderAndRecords) {
    HubList list;
    Hub* a = list.create();
    Hub* b = list.create();
    Hub* c = list.create();
    ASSERT_TRUE(a && b && c);
    EXPECT_NE(a->identity, b->identity);
    EXPECT_NE(b->identity, c->identity);
    EXPECT_EQ(a->load_state(), 0u);
    EXPECT_EQ(a->command.load(), WorkerCommand::Run);
    EXPECT_EQ(list.count(), 0u) << "a created record is not linked until its creator links it";

    list.link_at_tail(*a);
    list.link_at_tail(*b);
    list.link_at_tail(*c);
    EXPECT_EQ(list.count(), 3u);
    EXPECT_EQ(list.position_of(*c), 2);

    list.unlink(*b);  // middle
    EXPECT_EQ(list.at(0), a);
    EXPECT_EQ(list.at(1), c);
    EXPECT_EQ(list.position_of(*b), -1);
    b->settings.nick.assign("still valid");  // an unlinked record stays allocated until reclaimed
    EXPECT_EQ(b->settings.nick.str(), "still valid");

    list.unlink(*a);  // head
    EXPECT_EQ(list.head(), c);
    list.unlink(*c);  // last
    EXPECT_EQ(list.head(), nullptr);
    EXPECT_EQ(list.allocated(), 3u);
    EXPECT_EQ(list.reclaim(), 0u);
    EXPECT_EQ(list.allocated(), 0u);
}

// A retired record is freed only when no walk runs and nothing holds it; a
// record still in the list, or just created, is never freed.
TEST(HubList, RetiredRecordIsFreedOnceNoWalkAndNoHolderCanReachIt) {
    HubList list;
    Hub* kept = list.create();
    Hub* created = list.create();
    Hub* gone = list.create();
    list.link_at_tail(*kept);
    list.link_at_tail(*gone);

    std::optional<HubHold> hold(*gone);  // a worker, or a queued window call
    list.unlink(*gone);
    EXPECT_EQ(list.reclaim(), 1u) << "held";
    hold.reset();
    EXPECT_EQ(list.reclaim(), 0u);
    EXPECT_EQ(list.allocated(), 2u);

    Hub* met = list.create();
    list.link_at_tail(*met);
    std::size_t waiting_during_walk = 0;
    list.for_each([&](Hub& hub) {
        if (&hub != met) return;
        list.unlink(*met);
        waiting_during_walk = list.reclaim();
    });
    EXPECT_EQ(waiting_during_walk, 1u) << "a walk that met it runs";
    EXPECT_EQ(list.allocated(), 3u);
    std::size_t waiting_during_later_walk = 0;
    list.for_each([&](Hub&) { waiting_during_later_walk = list.reclaim(); });
    EXPECT_EQ(waiting_during_later_walk, 0u) << "a walk that began after it left cannot meet it";

    EXPECT_EQ(list.allocated(), 2u);
    EXPECT_EQ(list.head(), kept);
    list.link_at_tail(*created);
    EXPECT_EQ(list.count(), 2u);
}

// Walks that overlap and never pause (workers relaying all the time, each walk
// long) still let a record that left be freed: the walks begun before it left
// end, and reclaim() never needs a moment without any walk.
TEST(HubList, ARecordThatLeftIsFreedThoughWalksNeverPause) {
    HubList list;
    Hub* staying = list.create();
    Hub* leaving = list.create();
    list.link_at_tail(*staying);
    list.link_at_tail(*leaving);
    std::atomic<bool> done{false};
    std::atomic<int> walking{0};
    std::vector<std::thread> walkers;
    for (int w = 0; w < 3; ++w) {
        walkers.emplace_back([&, w] {
            std::this_thread::sleep_for(std::chrono::milliseconds(7 * w));  // staggered
            walking.fetch_add(1);
            while (!done.load())
                list.for_each([](Hub&) { std::this_thread::sleep_for(std::chrono::milliseconds(10)); });
        });
    }
    while (walking.load() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    list.unlink(*leaving);
    int reclaims = 0;
    for (; reclaims < 300 && list.allocated() > 1; ++reclaims) {
        list.reclaim();  // as the editing thread's second comes, but more often
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    done = true;
    for (std::thread& walker : walkers) walker.join();
    EXPECT_EQ(list.allocated(), 1u) << "still retired after " << reclaims << " reclaims";
    EXPECT_EQ(list.head(), staying);
}

// relink() takes the records it is given in their new order and retires the rest.
TEST(HubList, RelinkTakesTheGivenOrderAndRetiresTheRest) {
    HubList list;
    std::vector<Hub*> hubs;
    for (int k = 0; k < 4; ++k) {
        hubs.push_back(list.create());
        list.link_at_tail(*hubs.back());
    }
    Hub* fresh = list.create();
    list.relink({hubs[3], fresh, hubs[0]});
    EXPECT_EQ(list.at(0), hubs[3]);
    EXPECT_EQ(list.at(1), fresh);
    EXPECT_EQ(list.at(2), hubs[0]);
    EXPECT_EQ(list.count(), 3u);
    EXPECT_EQ(list.reclaim(), 0u);
    EXPECT_EQ(list.allocated(), 3u) << "hubs 1 and 2 left the list and were freed";
    list.clear();
    EXPECT_EQ(list.head(), nullptr);
    EXPECT_EQ(list.reclaim(), 0u);
    EXPECT_EQ(list.allocated(), 0u);
}

// Workers walk the list (as the relay does, between waits on their sockets)
// and keep records past their walk (as a worker its hub, a queued window call
// the hub it names), while the editing thread adds, removes and frees hubs.
// Clean under ThreadSanitizer and AddressSanitizer; at the end only the linked
// records are left.
TEST(HubList, WalkersAndHoldersNeverMeetAFreedRecordWhileHubsComeAndGo) {
    HubList list;
    std::atomic<bool> done{false};
    std::vector<std::thread> workers;
    for (int w = 0; w < 3; ++w) {
        workers.emplace_back([&] {
            std::vector<HubHold> held;
            while (!done.load()) {
                list.for_each([&](Hub& hub) {
                    hub.lines_relayed.fetch_add(1);
                    (void)hub.settings.nick.str();
                    if (held.size() < 4 && hub.identity % 7 == 0) held.emplace_back(hub);
                });
                if (!held.empty() && held.size() % 2 == 0) held.clear();
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
        });
    }
    std::vector<Hub*> linked;
    std::size_t most_allocated = 0;
    for (int round = 0; round < 1000; ++round) {
        Hub* hub = list.create();
        ASSERT_NE(hub, nullptr);
        hub->settings.nick.assign("bot");
        list.link_at_tail(*hub);
        linked.push_back(hub);
        if (linked.size() > 8) {
            list.unlink(*linked.front());
            linked.erase(linked.begin());
        }
        if (round % 50 == 0) {  // reordered, as an import does
            std::reverse(linked.begin(), linked.end());
            list.relink(linked);
        }
        if (round % 20 == 0) list.reclaim();  // as the window's or the bridge's second comes
        most_allocated = std::max(most_allocated, list.allocated());
    }
    done = true;
    for (std::thread& worker : workers) worker.join();
    EXPECT_EQ(list.reclaim(), 0u);
    EXPECT_EQ(list.allocated(), linked.size());
    EXPECT_LT(most_allocated, 500u) << "records that left the list were freed as hubs came and went";
}

}  // namespace
}  // namespace hw
