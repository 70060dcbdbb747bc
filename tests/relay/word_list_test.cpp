#include "relay/word_list.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace hw {
namespace {

using namespace std::string_literals;

const std::string kDefaultList = "http\r\nwww.\r\ndchub\r\nno-ip\r\ndyndns\r\n://\r\n:411\r\n:1411\r\n";

struct MatchCase {
    const char* name;
    std::string list;
    std::string text;  // includes the terminating '|'
    bool expected;
};

const MatchCase kMatchCases[] = {
    {"empty list matches nothing", "", "<alice> dchub://x|", false},
    {"empty text matches nothing", kDefaultList, "|", false},
    {"text is cut at its first bar", "dchub", "<a> hi|dchub|", false},
    {"word anywhere in the message", kDefaultList, "<alice> join dchub://x.org|", true},
    {"substring inside a longer word", "dchub", "<a> dchubs are fun|", true},
    {"word inside the sender's nick", "dchub", "<dchubber> hello|", true},
    {"leading empty line", "\r\ndchub", "<a> dchub|", true},
    {"leading line of spaces", "   \r\ndchub", "<a> dchub|", true},
    {"leading blank line, no hit", "\r\n  \r\ndchub", "<a> hello|", false},
    {"only separators and spaces", "\r\n \r\n\n\r  \r\n", "<a> anything at all|", false},
    {"upper case text", "dchub", "<a> DCHUB|", true},
    {"mixed case text", "dchub", "<a> dChUb|", true},
    {"upper case word", "DCHUB", "<a> dchub|", true},
    {"capital A diaeresis is not small a diaeresis", "\xe4", "<a> \xc4|", false},
    {"high byte matches itself", "\xe4", "<a> x\xe4y|", true},
    {"two of three letters before the bar", "abc", "<n> xab|", false},
    {"letters with spaces between them", "abc", "<n> a b  c|", true},
    {"spaces inside the word", "a b c", "<n> xabcx|", true},
    {"trailing spaces before CR LF", "dchub   \r\nfoo", "<a> dchub|", true},
    {"tab in the text is not skipped", "ab", "<n> a\tb|", false},
    {"tab in the word counts", "a\tb", "<n> a\tb|", true},
    {"word after trailing space before bar is cut", "ab", "<n> a |", false},
    {"CR alone separates", "foo\rbar", "<n> bar|", true},
    {"LF alone separates", "foo\nbar", "<n> bar|", true},
    {"last word without separator", "foo\r\nbar", "<n> xbar|", true},
    {"NUL in the text is an ordinary byte", "ab", "<n> a\0b|"s, false},
    {"NUL in the text before a hit", "ab", "<n> \0ab|"s, true},
    {"list ends at its NUL", "foo\0bar"s, "<n> bar|", false},
    {"word with a bar never matches", "a|b", "<n> a|b|", false},
    {"text without a bar ends at the view's end", "xyz", "<n> xyz", true},
    {"default list, clean line", kDefaultList, "<alice> hello there, how are you?|", false},
    {"default list, hub port", kDefaultList, "<bob> come to myhub.org:411 now|", true},
    {"default list, www.", kDefaultList, "<bob> see W W W . example|", true},
    {"default list, no-ip with spaces", kDefaultList, "<bob> n o - i p|", true},
};

TEST(WordListMatch, ReferenceGivesTheVerdicts) {
    for (const MatchCase& c : kMatchCases) {
        EXPECT_EQ(word_list_match_reference(c.text, c.list), c.expected) << c.name;
    }
}

TEST(WordListMatch, CacheGivesTheVerdicts) {
    WordListCache cache;
    FixedText<kWordListCapacity> list;
    for (const MatchCase& c : kMatchCases) {
        list.assign(c.list);
        EXPECT_EQ(cache.matches(list, c.text), c.expected) << c.name;
    }
}

TEST(WordListMatch, AnEditTakesEffectAtTheNextTest) {
    WordListCache cache;
    FixedText<kWordListCapacity> list;
    list.assign("spam");
    EXPECT_TRUE(cache.matches(list, "<a> spam|"));
    EXPECT_FALSE(cache.matches(list, "<a> eggs|"));
    list.assign("eggs");
    EXPECT_FALSE(cache.matches(list, "<a> spam|"));
    EXPECT_TRUE(cache.matches(list, "<a> eggs|"));
    list.append("\r\nspam");
    EXPECT_TRUE(cache.matches(list, "<a> spam|"));
    list.assign("");
    EXPECT_FALSE(cache.matches(list, "<a> eggs|"));
}

TEST(WordListMatch, OneCacheServesSeveralLists) {
    WordListCache cache;
    FixedText<kWordListCapacity> all;
    FixedText<kWordListCapacity> per_hub;
    all.assign(kDefaultList);
    per_hub.assign("rude");
    EXPECT_TRUE(cache.matches(all, "<a> dchub|"));
    EXPECT_FALSE(cache.matches(per_hub, "<a> dchub|"));
    EXPECT_TRUE(cache.matches(per_hub, "<a> so RUDE|"));
    EXPECT_FALSE(cache.matches(all, "<a> so RUDE|"));
}

}  // namespace
}  // namespace hw
