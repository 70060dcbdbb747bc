// A word shown for the user to type, as a command prompt (cmd, where single
// quotes are plain text) and PowerShell read it back.

#include <gtest/gtest.h>

#include "platform/command_line_quoting.h"

namespace hw {
namespace {

TEST(TypedWord, IsQuotedForACommandPrompt) {
    EXPECT_EQ(platform::typed_word("O'Brien"), platform::prompt_quoted("O'Brien"));
}

}  // namespace
}  // namespace hw
