/*
 * Checks that a learned nick is added to a word list as a line of its own, and that this stays
 * whole while another thread replaces the list. The table test covers line breaks, duplicates and
 * the length limit on one thread. The second test runs an editor, a learner and a reader on one
 * shared list; the editor's done flag ends the other two.
 */
#include "protocol/learned_nicks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace hw {
namespace {

struct LearnCase {
    const char* name;
    std::string list;
    std::string nick;
    std::string expected;
};

TEST(LearnedNicks, AppendsTheNickAsANewLine) {
    // Leaves room for three bytes, so "abcdef" is cut to "abc". The line breaks around it do not
    // count against the limit: the list ends 4 bytes above it. A list already at the limit does
    // not even get a line break.
    const std::string near_full(kLearnedListLimit - 3, 'x');
    const std::string full(kLearnedListLimit, 'x');
    const LearnCase cases[] = {
        {"empty list", "", "Hub-Security", "Hub-Security\r\n"},
        {"list ending in a line break", "op1\r\n", "Hub-Security", "op1\r\nHub-Security\r\n"},
        {"list without a final line break", "op1", "Hub-Security", "op1\r\nHub-Security\r\n"},
        {"already there in another case", "op1\r\nHUB-security\r\n", "Hub-Security",
         "op1\r\nHUB-security\r\n"},
        {"long nick is cut at the limit", near_full, "abcdef", near_full + "\r\nabc\r\n"},
        {"a full list gets nothing", full, "abc", full},
    };
    for (const LearnCase& c : cases) {
        SCOPED_TRACE(c.name);
        FixedText<kWordListCapacity> list;
        list.assign(c.list);
        learn_nick(list, c.nick);
        EXPECT_EQ(list.str(), c.expected);
    }
}

// The hub editor replaces the list while a worker learns nicks into it: every
// state the list passes through is the editor's text, or that text with learned
// lines behind it, never a mix of the two writes.
TEST(LearnedNicks, NeverInterleavesWithTheEditorsWrite) {
    FixedText<kWordListCapacity> list;
    const std::string edited_a = "alpha\r\nbeta\r\n";
    // Differs from edited_a in its first byte and is 3,002 bytes long against 13, so a mixture of
    // the two writes shows up as a wrong start or a broken tail.
    const std::string edited_b = std::string(3000, 'e') + "\r\n";
    list.assign(edited_a);
    std::atomic<bool> done{false};

    std::thread editor([&] {
        for (int i = 0; i < 2000; ++i) list.assign(i % 2 == 0 ? edited_b : edited_a);
        // Set after the last write. Both other loops run until they see it, so without it their
        // joins would not return.
        done = true;
    });
    std::thread learner([&] {
        // Fifty different names, and a nick already in the list is not added again, so the learned
        // part stays small however often the loop runs.
        int i = 0;
        while (!done) learn_nick(list, "bot" + std::to_string(i++ % 50));
    });
    std::thread reader([&] {
        while (!done) {
            const std::string seen = list.str();
            const bool from_a = seen.starts_with(edited_a);
            const bool from_b = seen.starts_with(edited_b);
            // A failed ASSERT returns from this lambda and ends the reader alone; the other
            // threads still finish and can be joined.
            ASSERT_TRUE(from_a || from_b) << seen.substr(0, 40);
            const std::string learned = seen.substr(from_a ? edited_a.size() : edited_b.size());
            // Learned lines are whole: "bot", digits, CR LF.
            std::size_t pos = 0;
            while (pos < learned.size()) {
                const std::size_t end = learned.find("\r\n", pos);
                // A nick without its closing line break is an append caught halfway.
                ASSERT_NE(end, std::string::npos) << learned;
                ASSERT_TRUE(learned.compare(pos, 3, "bot") == 0) << learned;
                pos = end + 2;
            }
        }
    });
    editor.join();
    learner.join();
    reader.join();
}

}  // namespace
}  // namespace hw
