/*
 * Checks two nick comparisons: one nick against another, and one nick against the entries of a
 * list separated by CR and LF. Both ignore letter case through the same simple folding, and the
 * list search accepts whole entries only.
 */
#include "protocol/nick_folding.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace hw {
namespace {

struct FoldCase {
    const char* name;
    std::string_view a;
    std::string_view b;
    bool equal;
};

// Setting bit five (0x20) in both bytes joins more than letters: '@' (40) becomes '`' (60) and '['
// (5B) becomes '{' (7B), so these pairs count as equal.
TEST(NickFolding, ComparesWithBitFiveSet) {
    const FoldCase cases[] = {
        {"same", "bot", "bot", true},
        {"letter case", "BoT", "bOt", true},
        {"at and backquote", "a@b", "a`b", true},
        {"brackets", "[x]^\\", "{x}~|", true},
        {"control byte and its upper twin", std::string_view("\x01", 1), std::string_view("\x21", 1), true},
        {"longer", "bot", "bot2", false},
        {"shorter", "bo", "bot", false},
        {"different letter", "bot", "bit", false},
        {"empty pair", "", "", true},
    };
    for (const FoldCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(same_nick_folded(c.a, c.b), c.equal);
        // Swapped, because the result must not depend on which nick comes first.
        EXPECT_EQ(same_nick_folded(c.b, c.a), c.equal);
    }
}

struct ListCase {
    const char* name;
    std::string_view list;
    std::string_view nick;
    bool found;
};

// A final line break leaves an empty entry behind it, which an empty nick matches.
TEST(NickFolding, FindsWholeEntriesOfTheList) {
    const ListCase cases[] = {
        {"entry in other case", "op1\r\nUSER5\r\n", "user5", true},
        {"prefix of an entry", "user5\r\n", "user", false},
        {"entry is a prefix of the nick", "user\r\n", "user5", false},
        {"runs of CR and LF", "a\r\r\n\n\nb", "b", true},
        {"last entry without line break", "a\r\nlast", "LAST", true},
        {"empty list", "", "x", false},
        {"blank entry only for an empty nick", "a\r\n", "", true},
        {"nick with spaces", "Hub Security\r\n", "hub security", true},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nick_in_list(c.list, c.nick), c.found);
    }
}

}  // namespace
}  // namespace hw
