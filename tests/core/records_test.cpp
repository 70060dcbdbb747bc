/*
 * Checks the in-memory records and the small text tools beneath them: default settings, the linked
 * list of hubs, fixed-size text fields, and number formatting and reading. The hub list is tested
 * for order first, then with a second thread walking it while it changes. The text tests
 * concentrate on what happens when the input does not fit.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/defaults.h"
#include "core/global_state.h"
#include "core/text_helpers.h"

namespace hw {
namespace {

TEST(Defaults, GlobalSettingsHoldTheDefaults) {
    GlobalState state;
    // Set before the defaults are applied, to show that apply_defaults leaves this field as it
    // was.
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
    // The CR LF after each word counts, the last one included: 6 + 6 + 7 + 7 + 8 + 5 + 6 + 7 = 52.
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
    // The cast keeps indexes above 127 positive, so the upper half of the table is summed as well.
    for (int k = 0; k < 256; ++k) sum += s.width_of(static_cast<unsigned char>(k));
    EXPECT_EQ(sum, 1703u);
}

TEST(HubList, CreateLinkUnlinkKeepsOrderAndRecords) {
    HubList list;
    Hub* a = list.create();
    Hub* b = list.create();
    Hub* c = list.create();
    ASSERT_TRUE(a && b && c);
    EXPECT_NE(a->identity, b->identity);
    EXPECT_NE(b->identity, c->identity);
    EXPECT_EQ(a->load_state(), 0u);
    EXPECT_EQ(a->command.load(), WorkerCommand::Run);
    EXPECT_EQ(list.count(), 0u) << "a created record is not linked until its creator links it";

    list.link_at_tail(*a);
    list.link_at_tail(*b);
    list.link_at_tail(*c);
    EXPECT_EQ(list.count(), 3u);
    EXPECT_EQ(list.position_of(*c), 2);

    list.unlink(*b);  // middle
    EXPECT_EQ(list.at(0), a);
    EXPECT_EQ(list.at(1), c);
    // An unlinked record has no position, which is told apart from the head's 0 by -1.
    EXPECT_EQ(list.position_of(*b), -1);
    b->settings.nick.assign("still valid");  // an unlinked record stays allocated
    EXPECT_EQ(b->settings.nick.str(), "still valid");

    list.unlink(*a);  // head
    EXPECT_EQ(list.head(), c);
    list.unlink(*c);  // last
    EXPECT_EQ(list.head(), nullptr);
}

TEST(HubList, WalkersNeverSeeABrokenListWhileItChanges) {
    HubList list;
    std::vector<Hub*> hubs;
    for (int i = 0; i < 64; ++i) hubs.push_back(list.create());
    std::atomic<bool> done{false};
    std::thread walker([&] {
        while (!done.load()) {
            std::size_t n = 0;
            // New records have state 0, so n counts the hubs visited. More than 64 would mean that
            // the walk met a record twice.
            list.for_each([&](const Hub& hub) { n += hub.load_state() == 0 ? 1 : 0; });
            EXPECT_LE(n, 64u);
        }
    });
    // The same 64 records are linked and unlinked again and again, so the walker can be standing
    // on a record at the moment it leaves the list.
    for (int round = 0; round < 50; ++round) {
        for (Hub* hub : hubs) list.link_at_tail(*hub);
        for (Hub* hub : hubs) list.unlink(*hub);
    }
    // The walker loops until it sees this flag, so it must be set before the join or the join
    // would never return.
    done = true;
    walker.join();
}

TEST(FixedText, AssignCutsAndAppendIsBounded) {
    FixedText<8> text;
    // Eight bytes hold seven characters and the NUL, so "h" and what follows are dropped.
    text.assign("abcdefghij");
    EXPECT_EQ(text.str(), "abcdefg");
    text.assign("ab");
    const std::uint32_t before = text.version();
    text.append("cdefghij");
    EXPECT_EQ(text.str(), "abcdefg");
    // An append that is cut still changes the text, so the version has to move for readers that
    // compare it.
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

    char area[6];
    TextWriter writer(area, sizeof area);
    writer.put("ab");
    writer.put_decimal(12345);
    // The writer fills all six bytes and keeps none for a NUL; 12345 is cut to its first four
    // digits.
    EXPECT_EQ(writer.view(), "ab1234");
    EXPECT_EQ(writer.room(), 0u);

    struct Read {
        const char* text;
        std::size_t from;
        std::uint32_t value;
        std::size_t end;
    };
    // The position moves past every digit read, even when the number is too large: 4294967296 is
    // one more than 32 bits hold, so the value is 0 but the end is 10. With no digit at the start,
    // the value is also 0 and the position stays put, which tells the two apart.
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
