// Global settings by name: reading values, refusing bad ones with the option's
// name and the reason, storing them and recomputing prefixes where they feed them.

#include "control/global_options.h"

#include <gtest/gtest.h>

#include "support/test_bridge.h"

namespace hw {
namespace {

TEST(GlobalOptions, ParsesOrRefusesWithTheNameAndTheReason) {
    // The number rows sit at the edges: 65535 is the last value accepted and 65536 the first
    // refused. A sign, an empty text or a trailing letter is refused, and 99999999999, which does
    // not fit 32 bits, must not wrap into the range. Choice words are matched by exact case, and
    // an on/off option does not take 1 for on.
    const struct {
        const char* name;
        const char* text;
        // For a choice this is the number its word stands for: bytes is 0 and pixels 1, off is 0.
        std::uint32_t number;  // when accepted
        const char* problem;   // empty when accepted
    } cases[] = {
        {"lines", "0", 0, ""},
        {"lines", "65535", 65535, ""},
        {"lines", "65536", 0, "lines must be 0..65535, not '65536'"},
        {"lines", "-1", 0, "lines must be 0..65535, not '-1'"},
        {"lines", "", 0, "lines must be 0..65535, not ''"},
        {"lines", "4x", 0, "lines must be 0..65535, not '4x'"},
        {"reconnect-seconds", "99999999999", 0, "reconnect-seconds must be 0..65535, not '99999999999'"},
        {"prefix-size-unit", "pixels", 1, ""},
        {"prefix-size-unit", "bytes", 0, ""},
        {"prefix-size-unit", "Pixels", 0, "prefix-size-unit must be bytes or pixels, not 'Pixels'"},
        {"prefix-padding", "left", 1, ""},
        {"flood-period-unit", "minutes", 1, ""},
        {"filter-kicks", "off", 0, ""},
        {"filter-kicks", "1", 0, "filter-kicks must be off or on, not '1'"},
    };
    for (const auto& c : cases) {
        const GlobalOption* option = find_global_option(c.name);
        // An unknown name gives null, so this has to stop the test before the pointer is used
        // below.
        ASSERT_NE(option, nullptr) << c.name;
        OptionValue value;
        EXPECT_EQ(parse_option_value(*option, c.text, value), c.problem) << c.name << " " << c.text;
        // A refused text says nothing about the number, so it is compared only for accepted rows.
        if (*c.problem == '\0') {
            EXPECT_EQ(value.number, c.number) << c.name << " " << c.text;
        }
    }
}

TEST(GlobalOptions, MessageFormatLongerThanItsFieldIsRefused) {
    const GlobalOption& format = *find_global_option("message-format");
    OptionValue value;
    // 255 bytes is the longest format accepted. One byte more is refused with both lengths in the
    // message, and not cut to fit.
    EXPECT_EQ(parse_option_value(format, std::string(255, 'x'), value), "");
    EXPECT_EQ(parse_option_value(format, std::string(256, 'x'), value),
              "message-format is 256 bytes long; at most 255 fit");
}

TEST(GlobalOptions, DefaultsReadAsTheOptionsPageShowsThem) {
    test::DefaultBridge b;
    std::string shown;
    // The texts are joined in the order of global_options(), so the expected string fixes the
    // order and the spelling of the options as well as their defaults. Adding, moving or renaming
    // an option changes it.
    for (const GlobalOption& option : global_options())
        shown += std::string(option.name) + "=" + option_value_text(b.state.settings, option) + "\n";
    EXPECT_EQ(shown,
              "message-format=%[halias]: <%[nick]> %[msg]\n"
              "message-length=400\nmessage-length-unit=bytes\nlines=4\n"
              "prefix-size=80\nprefix-size-unit=pixels\nprefix-fixed=on\nprefix-padding=left\n"
              "reconnect-seconds=30\nflood-count=1\nflood-period=1\nflood-period-unit=seconds\n"
              "ignore-hub-security=on\nfilter-kicks=on\nskip-if-banned=on\n"
              "update-window=on\nshow-everything=off\nsave-global-log=on\nraw=off\n");
    EXPECT_EQ(find_global_option("no-such-option"), nullptr);
}

TEST(GlobalOptions, StoringRecomputesThePrefixesOnlyWhereTheyDependOnIt) {
    test::DefaultBridge b;
    // With no measure flag set, a prefix is counted in bytes and not padded to a fixed width, so
    // the expected texts below are plain cuts.
    b.state.settings.measure_flags = 0;  // bytes, not fixed
    Hub& hub = b.add_hub("hub.example");
    hub.settings.alias.assign("Lobby");
    // Each step works on the result of the one before. The format brings in the address, a size of
    // 3 cuts "hub.example" to "hub", and the message length leaves that alone.
    const struct {
        const char* name;
        const char* value;
        const char* prefix;  // after the store
    } steps[] = {
        {"message-format", "%[haddr] %[msg]", "hub.example"},
        {"prefix-size", "3", "hub"},
        {"message-length", "10", "hub"},
    };
    for (const auto& step : steps) {
        OptionValue value;
        ASSERT_EQ(parse_option_value(*find_global_option(step.name), step.value, value), "");
        store_option(b.state, *find_global_option(step.name), value);
        EXPECT_EQ(hub.prefix.str(), step.prefix) << step.name;
    }
    // The address is changed behind the prefix's back, which leaves the prefix out of date on
    // purpose. A store that recomputes it would now show "oth", so "hub" after storing lines
    // proves that nothing was recomputed.
    hub.settings.address.assign("other.example");
    OptionValue ten;
    ASSERT_EQ(parse_option_value(*find_global_option("lines"), "10", ten), "");
    store_option(b.state, *find_global_option("lines"), ten);
    EXPECT_EQ(hub.prefix.str(), "hub");  // the line limit does not feed the prefix
    EXPECT_EQ(b.state.settings.max_lines.load(), 10);
    // A number of 0 means off. The flag was already clear, but storing it recomputes the prefix,
    // which picks up the first 3 bytes of "other.example".
    store_option(b.state, *find_global_option("prefix-fixed"), OptionValue{0, {}});
    EXPECT_EQ(hub.prefix.str(), "oth");
}

TEST(GlobalOptions, ChoicesSetAndClearTheirBitOnly) {
    test::DefaultBridge b;
    const std::uint32_t options = b.state.settings.options.load();
    // The value before the store is the yardstick: the one named bit must go and the others must
    // stay as they were.
    store_option(b.state, *find_global_option("filter-kicks"), OptionValue{0, {}});
    EXPECT_EQ(b.state.settings.options.load(), options & ~option::kFilterKicks);
    store_option(b.state, *find_global_option("skip-if-banned"), OptionValue{0, {}});
    EXPECT_EQ(b.state.settings.ban_options.load(), 0);
    store_option(b.state, *find_global_option("flood-period-unit"), OptionValue{1, {}});
    // The 7 was there before from the defaults and must survive; only the bit for minutes is
    // added.
    EXPECT_EQ(b.state.settings.measure_flags.load(), 7 | measure::kFloodInMinutes);
}

}  // namespace
}  // namespace hw
