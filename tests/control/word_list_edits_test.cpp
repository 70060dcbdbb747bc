// One entry added to or removed from a CR LF word list.

#include "control/word_list_edits.h"

#include <gtest/gtest.h>

namespace hw {
namespace {

// Entries match whole and without regard to case: "aLICE" finds the stored "Alice" and leaves its
// spelling alone, while "alice" does not match "alicia". Removing takes out both copies of "alice"
// in one call, and an unfinished last line such as "carol" stays without a line end.
TEST(WordListEdits, AddAndRemove) {
    const struct {
        const char* list;
        bool add;
        const char* entry;
        WordEdit result;
        const char* after;
    } cases[] = {
        {"", true, "alice", WordEdit::Added, "alice\r\n"},
        {"bob\r\n", true, "alice", WordEdit::Added, "bob\r\nalice\r\n"},
        {"bob", true, "alice", WordEdit::Added,
         "bob\r\nalice\r\n"},  // the editor's last line had no line end
        {"bob\r\nAlice\r\n", true, "aLICE", WordEdit::AlreadyThere, "bob\r\nAlice\r\n"},
        {"bob\r\nalice\r\ncarol", false, "ALICE", WordEdit::Removed, "bob\r\ncarol"},
        {"alice\r\nbob\r\nalice\r\n", false, "alice", WordEdit::Removed, "bob\r\n"},
        {"bob\r\n", false, "alice", WordEdit::NotThere, "bob\r\n"},
        {"alicia\r\n", false, "alice", WordEdit::NotThere, "alicia\r\n"},
    };
    for (const auto& c : cases) {
        WordListText list;
        list.assign(c.list);
        EXPECT_EQ(c.add ? add_word(list, c.entry) : remove_word(list, c.entry), c.result)
            << c.list << " " << c.entry;
        EXPECT_EQ(list.str(), c.after) << c.list << " " << c.entry;
    }
}

TEST(WordListEdits, AFullListTakesNothing) {
    WordListText list;
    list.assign(std::string(8180, 'x'));
    // This entry would need 8180 + 2 + 10 + 2 = 8194 bytes. It is refused whole, not cut to fit,
    // so the text must come out unchanged.
    EXPECT_EQ(add_word(list, "0123456789"), WordEdit::NoRoom);
    EXPECT_EQ(list.str(), std::string(8180, 'x'));
    EXPECT_EQ(add_word(list, "012345"), WordEdit::Added);  // 8180 + 2 + 6 + 2 = 8190
}

TEST(WordListEdits, RemovingLeavesNoOldBytesBehindTheText) {
    WordListText list;
    list.assign("alice\r\nbob\r\n");
    remove_word(list, "alice");
    std::uint8_t raw[kWordListCapacity];
    list.copy_raw_to(raw);
    // The explicit length 6 brings the NUL into the comparison; a plain literal would end before
    // it.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(raw), 6), std::string("bob\r\n\0", 6));
    // The text shrinks from 12 bytes to 5, so bytes 5 to 11 would still hold old text if removal
    // only moved the rest forward and ended it.
    for (std::size_t k = 5; k < kWordListCapacity; ++k) ASSERT_EQ(raw[k], 0) << k;
}

TEST(WordListEdits, EntriesAndTheirProblems) {
    // A blank line gives no entry, and a last line without a line end still counts.
    EXPECT_EQ(word_list_entries("a\r\n\r\nb\r\nc"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(word_entry_problem("alice", "nick"), "");
    EXPECT_EQ(word_entry_problem("", "nick"), "the nick is empty");
    EXPECT_EQ(word_entry_problem("two words", "word"),
              "the word 'two words' holds a space, a tab or a line break");
    EXPECT_NE(word_entry_problem(std::string(9000, 'x'), "word").find("cannot fit"), std::string::npos);
}

}  // namespace
}  // namespace hw
