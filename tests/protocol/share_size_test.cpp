#include "protocol/share_size.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/fake_clock.h"

namespace hw {
namespace {

TEST(ShareSize, TwelveDigitsNeverStartingWithZero) {
    test::FakeClock clock;
    ShareGeneratorWords words;
    std::set<std::string> seen;
    for (int i = 0; i < 2000; ++i) {
        clock.advance_ms(static_cast<std::uint64_t>(i % 7));
        const std::array<char, 12> digits = share_digits(words, clock);
        const std::string text(digits.begin(), digits.end());
        SCOPED_TRACE(text);
        ASSERT_NE(text[0], '0');
        for (char digit : text) ASSERT_TRUE(digit >= '0' && digit <= '9');
        seen.insert(text);
    }
    // The generator keeps moving even while the clock stands still.
    EXPECT_GT(seen.size(), 1900u);
}

TEST(ShareSize, GeneratorStepFollowsItsDefinition) {
    // From zero words and tick 0: n = ~0, s2 = ~0, s1 rotates to 0, its low half
    // becomes 0xFFFF, and then adds n and the table word at position 0x1FFF.
    ShareGeneratorWords words;
    const std::uint32_t first = next_share_value(words, 0);
    EXPECT_EQ(words.s2, 0xFFFFFFFFu);
    EXPECT_EQ(first, words.s1 ^ words.s2);
    // The same start gives the same sequence: the table is fixed.
    ShareGeneratorWords again;
    EXPECT_EQ(next_share_value(again, 0), first);
    EXPECT_EQ(next_share_value(again, 1234), next_share_value(words, 1234));
}

}  // namespace
}  // namespace hw
