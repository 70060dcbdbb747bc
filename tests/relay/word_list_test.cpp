/*
 * Checks that three ways of matching a chat text against a word list agree: a plain reference
 * function, a compiled list, and a cache that is asked with the editable list itself. A
 * hand-written table fixes the expected verdicts first; the random tests then take the reference
 * as judge of the compiled form. The cache tests add edits that must be noticed, several lists in
 * one cache, and workers matching while another thread edits.
 */
#include "relay/word_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "relay/compiled_word_list.h"

namespace hw {
namespace {

using namespace std::string_literals;

const std::string kDefaultList = "http\r\nwww.\r\ndchub\r\nno-ip\r\ndyndns\r\n://\r\n:411\r\n:1411\r\n";

// The strings are std::string rather than pointers so that a row can hold a NUL. Such a row needs
// the s suffix, since a plain literal would end at its first NUL.
struct MatchCase {
    const char* name;
    std::string list;
    std::string text;  // includes the terminating '|'
    bool expected;
};

// Spaces are skipped on both sides, so the word "a b c" is found in "xabcx" and "abc" in "a b  c",
// while a tab counts as a byte. Case folds for ASCII letters but not for \xe4 and \xc4. The text
// ends at its first bar, so for "<n> a|b|" just "<n> a" is searched and the word "a|b" is not
// found.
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

// Bytes as a reader can see them in a failure message.
std::string visible(std::string_view bytes) {
    std::string out;
    for (char c : bytes) {
        // Without the cast a negative char would widen to a negative int and print as more than
        // two hex digits.
        const auto byte = static_cast<unsigned char>(c);
        // A space is escaped because runs of spaces matter here and are hard to count in a
        // message. A backslash is escaped so that it cannot look like the start of an escape: "a\"
        // comes out as "a\x5c".
        if (byte >= 0x21 && byte < 0x7f && byte != '\\') {
            out.push_back(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", byte);
            out += hex;
        }
    }
    return out;
}

// The random tests trust the reference, so a failure here makes their verdicts meaningless too.
TEST(WordListMatch, ReferenceGivesTheVerdicts) {
    for (const MatchCase& c : kMatchCases) {
        EXPECT_EQ(word_list_match_reference(c.text, c.list), c.expected) << c.name;
    }
}

TEST(WordListMatch, CompiledListGivesTheVerdicts) {
    for (const MatchCase& c : kMatchCases) {
        EXPECT_EQ(CompiledWordList(c.list).matches(c.text), c.expected) << c.name;
    }
}

// One cache and one list object serve all the rows, so each row is also an edit: a verdict left
// over from the row before would show up here.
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
    // The leading separator makes "spam" a second word. Without it the list would hold the single
    // word "eggsspam", which the next text does not contain.
    list.append("\r\nspam");
    EXPECT_TRUE(cache.matches(list, "<a> spam|"));
    list.assign("");
    EXPECT_FALSE(cache.matches(list, "<a> eggs|"));
}

// The last call returns to the first list after the other one was used, so an answer kept for the
// wrong list would be caught in either direction.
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

// Random bytes drawn from a small alphabet, so that words and texts meet often.
std::string random_bytes(std::mt19937& random, std::string_view alphabet, std::size_t min_length,
                         std::size_t max_length) {
    // The parentheses choose the constructor that takes a length and a fill byte. A length of 0 is
    // allowed and gives an empty string.
    std::string out(std::uniform_int_distribution<std::size_t>(min_length, max_length)(random), ' ');
    // The alphabet must not be empty, or its size minus one would wrap around.
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    for (char& c : out) c = alphabet[pick(random)];
    return out;
}

TEST(WordListMatch, CompiledListAgreesWithTheReferenceOnRandomCases) {
    // Letters in both cases, spaces, tabs, Latin-1 letters, separators in every
    // mix, NUL (ends a list, ordinary in a text) and '|' (ends a text).
    const std::string list_bytes = "aaabbbABc    \r\r\n\n\t\xe4\xc4|\0"s;
    // Repeated bytes act as weights: a small a fills 3 of the 20 places, c fills 1. The s suffix
    // keeps the final NUL, which a plain literal would lose on its way into a std::string.
    const std::string text_bytes = "aaabbbABc    \r\n\t\xe4\xc4|\0"s;
    constexpr int kLists = 100'000;
    constexpr int kTextsPerList = 10;
    // A fixed seed repeats the same cases on each run of a build, so a failure can be reproduced.
    std::mt19937 random(20240611);
    int hits = 0;
    for (int l = 0; l < kLists; ++l) {
        const std::string list = random_bytes(random, list_bytes, 0, 24);
        const CompiledWordList compiled(list);
        for (int t = 0; t < kTextsPerList; ++t) {
            const std::string text = random_bytes(random, text_bytes, 0, 24) + "|";
            const bool expected = word_list_match_reference(text, list);
            hits += expected ? 1 : 0;
            // FAIL leaves the test at the first mismatch, so a broken matcher reports one case
            // instead of flooding the output with up to a million.
            if (compiled.matches(text) != expected) {
                FAIL() << "list \"" << visible(list) << "\" text \"" << visible(text) << "\": reference says "
                       << expected;
            }
        }
    }
    // Guards against a generator that makes one verdict all but certain.
    const int cases = kLists * kTextsPerList;
    // With 1,000,000 cases, the hits must lie strictly between 100,000 and 900,000.
    EXPECT_GT(hits, cases / 10);
    EXPECT_LT(hits, cases - cases / 10);
}

// A word as a sender might disguise it, or (cut) one byte short of a match.
std::string disguised(std::mt19937& random, const std::string& word) {
    std::string out;
    switch (std::uniform_int_distribution<int>(0, 3)(random)) {
    case 0:
        return word;
    case 1:
        for (char c : word) out += std::string(1, c) + " ";
        return out;
    case 2:
        for (char c : word) out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c);
        return out;
    default:
        return word.substr(0, word.size() - 1);
    }
}

TEST(WordListMatch, CompiledListAgreesWithTheReferenceOnFullLists) {
    // Lists filled to the last byte with words over a wide alphabet: many
    // states, many columns, long chains of failure steps. Texts carry words of
    // the list, disguised or cut short, so both verdicts come up.
    std::mt19937 random(7);
    // No bar, NUL, CR or LF is in here, so nothing splits a word or ends a text before its
    // appended bar.
    const std::string alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.:/-\xe4\xf6\xfc ";
    int hits = 0;
    int cases = 0;
    for (int round = 0; round < 4; ++round) {
        std::vector<std::string> words;
        std::string list;
        while (list.size() < kWordListCapacity - 1) {
            words.push_back(random_bytes(random, alphabet, 4, 9));
            list += words.back() + "\r\n";
        }
        // The loop stops at or above this size, so the resize can only cut, never pad with NULs.
        list.resize(kWordListCapacity - 1);
        words.pop_back();  // the last one may be cut
        const CompiledWordList compiled(list);
        for (int t = 0; t < 40; ++t) {
            const std::string& word = words[std::uniform_int_distribution<std::size_t>(0, words.size() - 1)(random)];
            const std::string text = random_bytes(random, alphabet, 0, 40) + disguised(random, word) +
                                     random_bytes(random, alphabet, 0, 40) + "|";
            const bool expected = word_list_match_reference(text, list);
            hits += expected ? 1 : 0;
            ++cases;
            EXPECT_EQ(compiled.matches(text), expected) << "text " << visible(text);
        }
    }
    // Four rounds of 40 texts make 160 cases, so more than 16 and fewer than 144 must be hits.
    EXPECT_GT(hits, cases / 10);
    EXPECT_LT(hits, cases - cases / 10);
}

TEST(WordListMatch, ManyWorkersShareOneCacheWhileTheListIsEdited) {
    WordListCache cache;
    FixedText<kWordListCapacity> edited;
    edited.assign("alpha\r\nbeta");
    // Lists that no one edits, each with its own word, met for the first time by
    // every worker at once.
    std::vector<std::unique_ptr<FixedText<kWordListCapacity>>> fixed;
    // Growing the vector moves the pointers alone; each list stays at its address.
    for (int i = 0; i < 40; ++i) {
        fixed.push_back(std::make_unique<FixedText<kWordListCapacity>>());
        fixed.back()->assign("word" + std::to_string(i));
    }

    std::atomic<bool> wrong{false};
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([&, w] {
            for (int round = 0; round < 2'000; ++round) {
                // As 7 and 40 share no factor, a worker visits all 40 lists in 40 rounds. The
                // offset w * 13 keeps the workers on different lists in the same round: 0, 13, 26
                // and 39 in round 0.
                const int i = (round * 7 + w * 13) % 40;
                // The neighbour's word must not occur in this text. "word1" would be found in
                // "word12", but the next number never causes that, even where 39 wraps to 0.
                const std::string own = "<n> x word" + std::to_string(i) + "|";
                // Every version of the edited list holds alpha and beta and none holds zeta.
                if (!cache.matches(edited, "<n> al pha|") || cache.matches(edited, "<n> zeta|") ||
                    !cache.matches(*fixed[static_cast<std::size_t>(i)], own) ||
                    cache.matches(*fixed[static_cast<std::size_t>((i + 1) % 40)], own)) {
                    wrong = true;
                }
            }
        });
    }
    std::thread editor([&] {
        // The versions differ in length, order and case, so a verdict from a half-replaced list
        // could show as a missing alpha.
        const char* versions[] = {"beta\r\nALPHA  ", "gamma\r\nalpha\r\nbeta", "alpha\r\nbeta"};
        for (int round = 0; round < 3'000; ++round) edited.assign(versions[round % 3]);
    });
    // The threads use this test's locals by reference, so they must end before the flag is read
    // and the locals go.
    editor.join();
    for (std::thread& worker : workers) worker.join();
    EXPECT_FALSE(wrong.load());

    // A compiled form left over from the race would still find alpha here.
    edited.assign("zeta");
    EXPECT_TRUE(cache.matches(edited, "<n> zeta|"));
    EXPECT_FALSE(cache.matches(edited, "<n> alpha|"));
}

}  // namespace
}  // namespace hw
