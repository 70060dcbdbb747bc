#include "protocol/echo_loop.h"

#include <gtest/gtest.h>

#include <string>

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
