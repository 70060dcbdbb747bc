// A word shown for the user to type, as a POSIX shell reads it back.

#include <gtest/gtest.h>

#include "platform/command_line_quoting.h"

namespace hw {
namespace {

TEST(TypedWord, IsQuotedForAPosixShell) {
    EXPECT_EQ(platform::typed_word("O'Brien"), platform::posix_shell_quoted("O'Brien"));
}

}  // namespace
}  // namespace hw
