/*
 * Runs a table of texts through dialog_number, where a sign or any non-digit after leading spaces
 * makes the whole result 0.
 */
#include "control/dialog_number.h"

#include <gtest/gtest.h>

namespace hw {
namespace {

TEST(DialogNumber, ReadsAsThePlatformsUnsignedReading) {
    const struct {
        const char* text;
        // Only the low 16 bits remain, without clamping: 70000 - 65536 = 4464.
        std::uint16_t value;
    } cases[] = {{"400", 400},       {"", 0},          {"abc", 0},           {"12ab", 0},
                 {"-5", 0},          {"+5", 0},        {"  30", 30},         {"   ", 0},
                 {"70000", 4464},    {"65536", 0},     {"4294967295", 65535}, {"4294967296", 0},
                 {"007", 7},         {"1\xC2\xB2", 0}};  // a superscript two is no digit
    for (const auto& [text, value] : cases) EXPECT_EQ(dialog_number(text), value) << '"' << text << '"';
}

}  // namespace
}  // namespace hw
