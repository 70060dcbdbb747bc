/*
 * Checks how a hub's prefix text is computed from the message format, the hub's own fields and the
 * size settings. Each test fills a GlobalState with the defaults, changes a few settings, calls
 * compute_hub_prefix or compute_all_hub_prefixes and compares hub.prefix with the expected text.
 * The table test covers the choice of the source text, cutting and padding. The last test reads a
 * prefix in one thread while another recomputes it.
 */
#include "relay/hub_prefix.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "core/defaults.h"

namespace hw {
namespace {

// With these bits prefix_size is a width in pixels, summed from width_table, and short text is
// padded on the left.
constexpr std::uint16_t kPixelsFixedLeft = measure::kPrefixInPixels | measure::kFixedPrefix | measure::kLeftPadding;
// Without the pixel bit prefix_size counts bytes, and a space counts as one whatever its width in
// the table.
constexpr std::uint16_t kBytesFixedLeft = measure::kFixedPrefix | measure::kLeftPadding;

struct PrefixCase {
    const char* name;
    std::string format;
    std::string alias;
    std::string hub_name;
    std::string address;
    std::uint16_t prefix_size;
    std::uint16_t measure_flags;
    std::uint16_t space_width;
    std::string expected;
};

std::string spaces(std::size_t n) { return std::string(n, ' '); }

TEST(HubPrefix, ChoosesCutsAndPadsTheSourceText) {
    const std::string halias = "%[halias]: <%[nick]> %[msg]";
    const std::string twelve(12, 'a');  // 8 pixels each
    // In pixels the total stays below prefix_size: nine 'a' make 72, a tenth would make exactly 80
    // and is cut, then one space gives 76 and a second would reach 80. In bytes the size may be
    // filled: "Main" and 6 spaces make 10.
    const PrefixCase cases[] = {
        // "Dana" is 10 + 8 + 8 + 8 = 34 pixels; 11 spaces of 4 bring it to 78 of 80.
        {"34-pixel alias, defaults", halias, "Dana", "", "host", 80, kPixelsFixedLeft, 4, spaces(11) + "Dana"},
        {"nine of twelve 8-pixel bytes, one space", halias, twelve, "", "host", 80, kPixelsFixedLeft, 4,
         " " + std::string(9, 'a')},
        {"bytes, right padding", halias, "Main", "", "host", 10, measure::kFixedPrefix, 4, "Main" + spaces(6)},
        {"bytes, cut", halias, "Mainhub", "", "host", 3, 0, 4, "Mai"},
        {"bytes: at most 400 spaces", halias, "abc", "", "host", 1000, kBytesFixedLeft, 4, spaces(400) + "abc"},
        {"pixels: space width 0 gives 400 spaces", halias, "abc", "", "host", 80, kPixelsFixedLeft, 0,
         spaces(400) + "abc"},
        {"a byte that exactly fills the room is cut", halias, "aaa", "", "host", 16, kPixelsFixedLeft, 4, " a"},
        {"size 0, Fixed", halias, "Main", "", "host", 0, kPixelsFixedLeft, 4, ""},
        {"size 0 in bytes, Fixed", halias, "Main", "", "host", 0, kBytesFixedLeft, 4, ""},
        {"Fixed off, left", halias, "Dana", "", "host", 80, measure::kPrefixInPixels | measure::kLeftPadding, 4, "Dana"},
        {"Fixed off, right", halias, "Main", "", "host", 10, 0, 4, "Main"},
        {"empty alias gives the address", halias, "", "Name", "host:411", 80, 0, 4, "host:411"},
        {"keyword in capitals", "%[HALIAS] %[msg]", "Main", "Name", "host", 80, 0, 4, "Main"},
        {"hname", "%[hname] %[msg]", "Main", "Name", "host", 80, 0, 4, "Name"},
        {"empty hname gives the address", "%[hname] %[msg]", "Main", "", "host", 80, 0, 4, "host"},
        {"first haddr wins over a later halias", "%[haddr] %[halias]", "Main", "Name", "host", 80, 0, 4, "host"},
        {"a %[ that is no hub keyword is passed over", "%[x] %[hnamE]", "Main", "Name", "host", 80, 0, 4, "Name"},
        {"a hub keyword inside another name still counts", "%[%[hname]", "Main", "Name", "host", 80, 0, 4, "Name"},
        {"no hub keyword: the identity", "<%[nick]> %[msg]", "Main", "Name", "host", 80, 0, 4, "hub_id_001A2B3C"},
        {"identity, cut like any text", "%[msg]", "Main", "Name", "host", 10, 0, 4, "hub_id_001"},
        {"alias and address empty: the identity", halias, "", "Name", "", 80, 0, 4, "hub_id_001A2B3C"},
    };
    for (const PrefixCase& c : cases) {
        SCOPED_TRACE(c.name);
        GlobalState state;
        // The defaults come first, so that the case's own values, assigned below, are the ones in
        // force.
        apply_defaults(state);
        GlobalSettings& settings = state.settings;
        settings.message_format.assign(c.format);
        settings.prefix_size = c.prefix_size;
        settings.measure_flags = c.measure_flags;
        // Replaces the width of the space alone; the letters keep their default widths, so 'a'
        // stays 8 pixels.
        settings.width_table[' '] = c.space_width;
        Hub hub;
        // Shows up in the expected texts as eight hex digits with the leading zeros kept:
        // hub_id_001A2B3C, of which a size of 10 leaves hub_id_001.
        hub.identity = 0x001A2B3C;
        hub.settings.alias.assign(c.alias);
        hub.settings.hub_name.assign(c.hub_name);
        hub.settings.address.assign(c.address);

        compute_hub_prefix(settings, hub);

        EXPECT_EQ(hub.prefix.str(), c.expected);
    }
}

TEST(HubPrefix, LongestPrefixFitsWhole) {
    GlobalState state;
    apply_defaults(state);
    state.settings.message_format.assign("%[hname]");
    state.settings.prefix_size = 1000;
    state.settings.measure_flags = kBytesFixedLeft;
    Hub hub;
    // The size of 1000 leaves 745 bytes free beside the 255 of the name, but padding ends at 400
    // spaces, so the prefix is 655 bytes long and must keep the whole name.
    const std::string name(255, 'n');
    hub.settings.hub_name.assign(name);

    compute_hub_prefix(state.settings, hub);

    EXPECT_EQ(hub.prefix.str(), spaces(400) + name);
}

TEST(HubPrefix, AllHubsInTheList) {
    GlobalState state;
    apply_defaults(state);
    state.settings.measure_flags = 0;
    Hub* first = state.hubs.create();
    Hub* second = state.hubs.create();
    first->settings.alias.assign("One");
    // This hub gets no alias, so its prefix falls back to the address.
    second->settings.address.assign("two.example");
    state.hubs.link_at_tail(*first);
    state.hubs.link_at_tail(*second);

    compute_all_hub_prefixes(state);

    EXPECT_EQ(first->prefix.str(), "One");
    EXPECT_EQ(second->prefix.str(), "two.example");
}

// A worker reads the prefix while the window thread recomputes it: every read
// is the old or the new text whole.
TEST(HubPrefix, ReaderSeesTheOldOrTheNewPrefix) {
    GlobalState state;
    apply_defaults(state);
    state.settings.measure_flags = 0;  // bytes, no padding: the prefix is the field itself
    Hub hub;
    hub.settings.alias.assign("alias-text");
    hub.settings.hub_name.assign("the-hub-name");
    // The reader below accepts just two texts, so the prefix must hold one of them before the
    // first read.
    compute_hub_prefix(state.settings, hub);

    std::atomic<bool> done{false};
    std::thread window_thread([&] {
        for (int round = 0; round < 2000; ++round) {
            // The two formats pick hub_name and alias by turns, so each round puts a text of
            // another length in place, 12 bytes against 10. A mixture of the two would match
            // neither.
            state.settings.message_format.assign(round % 2 == 0 ? "%[hname]" : "%[halias]");
            compute_hub_prefix(state.settings, hub);
        }
        done = true;
    });
    while (!done) {
        const std::string seen = hub.prefix.str();
        ASSERT_TRUE(seen == "alias-text" || seen == "the-hub-name") << seen;
    }
    window_thread.join();
}

}  // namespace
}  // namespace hw
