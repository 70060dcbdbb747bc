/*
 * Checks the values apply_defaults writes into a fresh GlobalState, the length and version rules
 * of FixedText, and the helpers that write and read numbers. Each test builds its own objects, so
 * none depends on another having run. Expected values are literals, so changing a default means
 * changing it here too.
 */
#include <gtest/gtest.h>


#include "core/defaults.h"
#include "core/global_state.h"
#include "core/text_helpers.h"

namespace hw {
namespace {

TEST(Defaults, GlobalSettingsHoldTheDefaults) {
    GlobalState state;
    // Set before the defaults are applied, so the later check proves that apply_defaults leaves
    // this field alone.
    state.settings.reserved.assign("kept");
    apply_defaults(state);
    const GlobalSettings& s = state.settings;
    EXPECT_EQ(s.options.load(), 245u);
    EXPECT_EQ(s.reconnect_seconds.load(), 30);
    EXPECT_EQ(s.ban_options.load(), 1);
    EXPECT_EQ(s.prefix_size.load(), 80);
    EXPECT_EQ(s.measure_flags.load(), 7);
    EXPECT_EQ(s.message_length.load(), 400);
    EXPECT_EQ(s.max_lines.load(), 4);
    EXPECT_EQ(s.flood_count.load(), 1);
    EXPECT_EQ(s.flood_period.load(), 1);
    EXPECT_EQ(s.message_format.str(), "%[halias]: <%[nick]> %[msg]");
    EXPECT_EQ(s.ignored_nicks_all.str(), "");
    // Eight words of 36 characters in all, plus a two-byte CR LF after each, the last included: 36
    // + 16 = 52.
    EXPECT_EQ(s.forbidden_words_all.str().size(), 52u);
    EXPECT_EQ(s.forbidden_words_all.str(), "http\r\nwww.\r\ndchub\r\nno-ip\r\ndyndns\r\n://\r\n:411\r\n:1411\r\n");
    EXPECT_EQ(s.reserved.str(), "kept");
    EXPECT_EQ(state.font_face_name.str(), "Microsoft Sans Serif");
    EXPECT_EQ(state.hubs.head(), nullptr);

    // A few widths named in the table, then the whole table's sum as a checksum.
    EXPECT_EQ(s.width_of(' '), 4);
    EXPECT_EQ(s.width_of('%'), 11);
    EXPECT_EQ(s.width_of('W'), 14);
    EXPECT_EQ(s.width_of('m'), 12);
    EXPECT_EQ(s.width_of(198), 13);
    EXPECT_EQ(s.width_of(255), 8);
    unsigned sum = 0;
    // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
    // loop.
    for (int k = 0; k < 256; ++k) sum += s.width_of(static_cast<unsigned char>(k));
    EXPECT_EQ(sum, 1703u);
}

TEST(FixedText, AssignCutsAndAppendIsBounded) {
    // The capacity counts the closing NUL, so 8 bytes hold at most 7 characters.
    FixedText<8> text;
    text.assign("abcdefghij");
    EXPECT_EQ(text.str(), "abcdefg");
    text.assign("ab");
    const std::uint32_t before = text.version();
    // Only five of these eight characters fit after "ab"; a cut append still changes the version.
    text.append("cdefghij");
    EXPECT_EQ(text.str(), "abcdefg");
    EXPECT_NE(text.version(), before);
    char copy[8];
    EXPECT_EQ(text.copy_to(copy), 7u);
    EXPECT_STREQ(copy, "abcdefg");

    const std::uint8_t no_nul[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
    text.assign_raw(no_nul, 8);
    EXPECT_EQ(text.str(), "xxxxxxx") << "a field without its NUL reads as cut before its last byte";
}

TEST(TextHelpers, NumbersAndBoundedWrites) {
    struct Case {
        std::uint32_t value;
        const char* decimal;
        const char* hex;
    };
    const Case cases[] = {{0, "0", "00000000"},
                          {7, "7", "00000007"},
                          {4096, "4096", "00001000"},
                          {0xDEADBEEF, "3735928559", "DEADBEEF"},
                          {0xFFFFFFFF, "4294967295", "FFFFFFFF"}};
    for (const Case& c : cases) {
        EXPECT_EQ(decimal_text(c.value), c.decimal);
        EXPECT_EQ(hex8_text(c.value), c.hex);
    }

    // The six bytes fill up completely with no NUL, and the number loses its last digit: 12345
    // leaves 1234.
    char area[6];
    TextWriter writer(area, sizeof area);
    writer.put("ab");
    writer.put_decimal(12345);
    EXPECT_EQ(writer.view(), "ab1234");
    EXPECT_EQ(writer.room(), 0u);

    struct Read {
        const char* text;
        std::size_t from;
        std::uint32_t value;
        std::size_t end;
    };
    // Overflow and missing digits both give 0, but the position tells them apart: 4294967296, one
    // past the 32-bit maximum, moves it to 10, while "x" leaves it at 0.
    const Read reads[] = {{"411", 0, 411, 3},       {"host:1411x", 5, 1411, 9}, {"x", 0, 0, 0},
                          {"", 0, 0, 0},            {"4294967296", 0, 0, 10},   {"70000", 0, 70000, 5}};
    for (const Read& r : reads) {
        std::size_t pos = r.from;
        EXPECT_EQ(read_decimal(r.text, pos), r.value) << r.text;
        EXPECT_EQ(pos, r.end) << r.text;
    }
}

}  // namespace
}  // namespace hw
