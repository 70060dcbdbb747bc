#include "protocol/echo_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "core/global_state.h"

namespace hw {
namespace {

std::uint8_t byte_sum(std::string_view line) {
    std::uint8_t sum = 0;
    for (char byte : line) sum = static_cast<std::uint8_t>(sum + static_cast<std::uint8_t>(byte));
    return sum;
}

// A line from "bot" with `pairs` bracket pairs, as an echo loop would grow it.
std::string nested_line(int pairs) {
    std::string line = "<bot>";
    for (int i = 1; i < pairs; ++i) line += " <bot>";
    return line + " hello";
}

class EchoLoopTest : public ::testing::Test {
protected:
    EchoLoopTest() {
        for (Hub** hub : {&a_, &b_}) {
            *hub = state_.hubs.create();
            state_.hubs.link_at_tail(**hub);
            (*hub)->settings.flags.fetch_or(hub_flag::kChecked);
        }
        b_->current_nick.assign("bot");
    }
    bool check(const std::string& line) { return echo_loop_found(state_, *a_, line, "bot"); }

    GlobalState state_;
    Hub* a_ = nullptr;
    Hub* b_ = nullptr;
};

TEST_F(EchoLoopTest, SixthRiseWithATwinIsALoop) {
    for (int pairs = 1; pairs <= 5; ++pairs) {
        SCOPED_TRACE(pairs);
        EXPECT_FALSE(check(nested_line(pairs)));
        EXPECT_EQ(a_->echo_strikes.load(), pairs);
        EXPECT_EQ(a_->echo_depth.load(), pairs);
    }
    const std::string sixth = nested_line(6);
    b_->relay_sum = byte_sum(sixth);
    EXPECT_TRUE(check(sixth));
    // The record gave way: unchecked, and no hub keeps counting toward a loop.
    EXPECT_FALSE(a_->settings.has_flag(hub_flag::kChecked));
    EXPECT_TRUE(b_->settings.has_flag(hub_flag::kChecked));
    for (const Hub* hub : {a_, b_}) {
        EXPECT_EQ(hub->echo_depth.load(), 0);
        EXPECT_EQ(hub->echo_strikes.load(), 0);
    }
}

// Each record of a doubled hub is the other's twin. Their workers see the sixth
// rise at the same moment; exactly one of them gives way, however they interleave.
TEST_F(EchoLoopTest, TwinsDecidingAtOnceDisableOnlyOne) {
    a_->current_nick.assign("bot");
    const std::string sixth = nested_line(6);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        for (Hub* hub : {a_, b_}) {
            hub->settings.flags.fetch_or(hub_flag::kChecked);
            hub->relay_sum = byte_sum(sixth);
            hub->echo_depth = 5;
            hub->echo_strikes = 5;
        }
        std::atomic<int> ready{0};
        std::atomic<int> gave_way{0};
        const auto decide = [&](Hub& hub) {
            ready.fetch_add(1);
            while (ready.load() < 2) {
            }
            if (echo_loop_found(state_, hub, sixth, "bot")) gave_way.fetch_add(1);
        };
        std::thread first(decide, std::ref(*a_));
        std::thread second(decide, std::ref(*b_));
        first.join();
        second.join();
        ASSERT_EQ(gave_way.load(), 1);
        EXPECT_NE(a_->settings.has_flag(hub_flag::kChecked), b_->settings.has_flag(hub_flag::kChecked));
    }
}

TEST_F(EchoLoopTest, NoTwinKeepsCountingAndSearchingAgain) {
    for (int pairs = 1; pairs <= 6; ++pairs) EXPECT_FALSE(check(nested_line(pairs)));
    EXPECT_EQ(a_->echo_strikes.load(), 6);
    // The twin must have the same sum and the sender's nick, case included.
    const std::string seventh = nested_line(7);
    b_->relay_sum = byte_sum(seventh);
    b_->current_nick.assign("BOT");
    EXPECT_FALSE(check(seventh));
    b_->current_nick.assign("bot");
    const std::string eighth = nested_line(8);
    b_->relay_sum = byte_sum(eighth);
    EXPECT_TRUE(check(eighth));
}

TEST_F(EchoLoopTest, ALineThatDoesNotRiseResetsBothCounters) {
    for (int pairs = 1; pairs <= 5; ++pairs) check(nested_line(pairs));
    EXPECT_FALSE(check(nested_line(5)));
    EXPECT_EQ(a_->echo_depth.load(), 0);
    EXPECT_EQ(a_->echo_strikes.load(), 0);
}

TEST_F(EchoLoopTest, CountsPairsAndSumOverTheFirst1010Bytes) {
    // Pairs: "<" opens, ">" closes an open one; stray ">" and repeated "<" count once.
    EXPECT_FALSE(echo_loop_found(state_, *a_, "><<a>>", "a"));
    EXPECT_EQ(a_->echo_depth.load(), 1);
    // Brackets beyond the first 1010 bytes do not count.
    EXPECT_FALSE(echo_loop_found(state_, *a_, std::string(1010, 'x') + "<a><b><c>", "a"));
    EXPECT_EQ(a_->echo_depth.load(), 0);
}

TEST_F(EchoLoopTest, ALineWithoutSenderFindsNoTwin) {
    for (int pairs = 1; pairs <= 5; ++pairs) check(nested_line(pairs));
    const std::string sixth = nested_line(6);
    b_->relay_sum = byte_sum(sixth);
    EXPECT_FALSE(echo_loop_found(state_, *a_, sixth, std::nullopt));
}

}  // namespace
}  // namespace hw
