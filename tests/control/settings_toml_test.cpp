// The settings as TOML: export then import gives the same settings file byte
// for byte; a bad file is refused whole, every problem with its line.

#include "control/settings_toml.h"

#include <gtest/gtest.h>

#include "core/defaults.h"
#include "core/settings_file.h"
#include "support/test_bridge.h"

namespace hw {
namespace {

// A file of `count` hubs, each with its own address.
std::string hubs_file(std::size_t count) {
    std::string toml;
    for (std::size_t k = 0; k < count; ++k) toml += "[[hub]]\naddress = 'hub" + std::to_string(k) + ".example'\n";
    return toml;
}

// The encoded bytes are the measure of equality in these tests: two states count as the same when
// they would be saved as the same file, so a field lost in the TOML shows without being compared
// by name.
std::vector<std::uint8_t> file_of(const GlobalState& state) {
    return encode_settings_file(state);
}

// Settings with something unusual in every field the file holds.
void fill_unusual(GlobalState& state) {
    apply_defaults(state);
    GlobalSettings& s = state.settings;
    s.options = 0xFFFFFF35;  // bits no setting names, and most that are named
    s.ban_options = 0x81;
    s.measure_flags = 0x8012;
    s.max_lines = 65535;
    s.message_length = 0;
    s.width_table[0] = 65535;
    s.width_table[255] = 1;
    std::uint8_t style[256] = {1, 2, 3, 0, 0xFF};
    s.font_style.assign_raw(style, sizeof style);
    std::uint8_t reserved[256] = {};
    reserved[255] = 7;
    s.reserved.assign_raw(reserved, sizeof reserved);
    s.message_format.assign("\x80 \"quoted\" 'single' \\ %[msg]\t\x81\xFF");
    s.ignored_nicks_all.assign("alice\r\nb\xE9la");    // no line end after the last
    s.forbidden_words_all.assign("\r\n\r\nx\ny\r\n");  // empty lines and a lone LF
    const std::string addresses[] = {"dchub://one.example:411", "two.example", "three",
                               "adcs://four.example:5/?kp=SHA256/" + std::string(52, 'Q')};
    for (int k = 0; k < 4; ++k) {
        Hub& hub = *state.hubs.create();
        HubSettings& h = hub.settings;
        h.address.assign(addresses[k]);
        h.alias.assign(k == 1 ? "" : k == 3 ? "Hub \xE9" : "Hub \xA7" + std::to_string(k));
        // A text that starts with a line break keeps it.
        h.hub_name.assign(k == 3 ? "\nName \x01" : "Name \x01");
        h.nick.assign("bot" + std::to_string(k));
        h.password.assign(k == 2 ? "" : "s3cret\"'");
        h.prefix_text.assign("+me ");
        // A known encoding (Windows-1250), one this program does not know (0x77), an ADC hub's UTF-8.
        h.flags = k == 0   ? 0x7F
                  : k == 1 ? 0x0300 | hub_flag::kGet
                  : k == 2 ? 0x00807700
                           : 0x0100 | hub_flag::kSend;
        h.ignored_nicks.assign(k == 0 ? "x\r\n" : "");
        h.forbidden_words.assign(k == 2 ? "w1\r\nw2" : "");
        state.hubs.link_at_tail(hub);
    }
}

TEST(SettingsToml, ExportThenImportGivesTheSameFile) {
    for (const bool unusual : {false, true}) {
        GlobalState original;
        if (unusual)
            fill_unusual(original);
        else
            apply_defaults(original);
        // true puts the passwords into the text. Without them a fresh state could not match the
        // original.
        const std::string toml = settings_to_toml(original, true);
        ImportedSettings imported;
        ASSERT_EQ(settings_from_toml(toml, imported), std::vector<std::string>{}) << toml;
        // The import goes into a new state, so whatever matches the original must have come
        // through the TOML.
        GlobalState fresh;
        apply_defaults(fresh);
        apply_imported_settings(fresh, imported);
        EXPECT_EQ(file_of(fresh), file_of(original)) << toml;
        // A second export must repeat the text exactly, so exporting and importing over and over
        // changes nothing.
        EXPECT_EQ(settings_to_toml(fresh, true), toml);
    }
}

// A hub without an alias takes one from its address; an export of it imports
// again, whatever blanks or control characters the address holds.
TEST(SettingsToml, AnAliasTakenFromTheAddressExportsAndImportsAgain) {
    // The addresses as TOML writes them.
    for (const char* address : {"'hub.example'", "\"\\t\\t\\t\\t\\t\\t\\t\\t\\t\\t\\t\\t\\t\\t\\t\\t0009\"",
                                 "\"h:411\\u0001\""}) {
        ImportedSettings imported;
        ASSERT_EQ(settings_from_toml(std::string("[[hub]]\naddress = ") + address + "\n", imported),
                  std::vector<std::string>{})
            << address;
        GlobalState state;
        apply_defaults(state);
        apply_imported_settings(state, imported);
        ImportedSettings again;
        EXPECT_EQ(settings_from_toml(settings_to_toml(state, true), again), std::vector<std::string>{}) << address;
    }
}

// An ADC hub's text is UTF-8: it is exported so whatever a hand-edited record
// holds, and imported so when the file names no encoding.
TEST(SettingsToml, TheEncodingIsWrittenByNameAndReadInAnyCase) {
    GlobalState state;
    fill_unusual(state);
    set_hub_encoding(state.hubs.at(3)->settings, HubEncoding::Windows1251);  // the ADC hub
    const std::string toml = settings_to_toml(state, false);
    EXPECT_NE(toml.find("encoding = \"Windows-1250\""), std::string::npos) << toml;
    EXPECT_NE(toml.find("kept-flag-bits = 8419072"), std::string::npos) << toml;  // the unknown one, kept
    EXPECT_NE(toml.find("encoding = \"UTF-8\""), std::string::npos) << toml;
    EXPECT_EQ(toml.find("encoding = \"Windows-1251\""), std::string::npos) << toml;
    const struct {
        std::string toml;
        std::uint32_t flags;
    } imports[] = {
        {"[[hub]]\naddress = 'a'\nencoding = 'uTf-8'\nget = true\n", 0x0100u | hub_flag::kGet},
        {"[[hub]]\naddress = 'adc://h:5'\nget = true\n", 0x0100u | hub_flag::kGet},
        {"[[hub]]\naddress = 'adcs://h:5'\nget = true\nkept-flag-bits = 512\n", 0x0100u | hub_flag::kGet},
        {"[[hub]]\naddress = 'irc://h/#c'\nget = true\n", 0x0100u | hub_flag::kGet},  // UTF-8 unless named
        {"[[hub]]\naddress = 'ircs://h/#c?key=k'\nencoding = 'windows-1251'\nget = true\n",
         0x0200u | hub_flag::kGet},
    };
    for (const auto& c : imports) {
        ImportedSettings imported;
        ASSERT_EQ(settings_from_toml(c.toml, imported), std::vector<std::string>{}) << c.toml;
        GlobalState fresh;
        apply_defaults(fresh);
        apply_imported_settings(fresh, imported);
        ASSERT_EQ(fresh.hubs.count(), 1u);
        EXPECT_EQ(fresh.hubs.head()->settings.flags.load(), c.flags) << c.toml;
    }
}

TEST(SettingsToml, PasswordsStayOutUnlessAskedAndAreKeptOnImport) {
    GlobalState state;
    fill_unusual(state);
    const std::vector<std::uint8_t> before = file_of(state);
    const std::string toml = settings_to_toml(state, false);
    EXPECT_EQ(toml.find("s3cret"), std::string::npos);
    // Looks for the key as well, so a hub with an empty password may not leave an entry either.
    EXPECT_EQ(toml.find("password ="), std::string::npos);
    ImportedSettings imported;
    ASSERT_EQ(settings_from_toml(toml, imported), std::vector<std::string>{});
    Hub* first = state.hubs.head();
    // Imported over the state it came from. Hubs are matched by address, and where the text has no
    // password the stored one stays, so the saved file must not change by a byte.
    apply_imported_settings(state, imported);
    EXPECT_EQ(file_of(state), before);
    EXPECT_EQ(state.hubs.head(), first);  // the same record, so its connection stays
}

TEST(SettingsToml, ImportFollowsTheFilesHubsAndOrder) {
    test::DefaultBridge b;
    Hub& one = b.add_hub("one.example");
    Hub& two = b.add_hub("two.example");
    // A new hub comes first, a known one second and in other letter case, and "two.example" is
    // left out: one addition, one update with a move, and one deletion in a single import.
    const std::string toml =
        "[[hub]]\naddress = 'new.example'\n"
        "[[hub]]\naddress = 'ONE.example'\nnick = 'n'\nchecked = true\nget = true\n";
    ImportedSettings imported;
    ASSERT_EQ(settings_from_toml(toml, imported), std::vector<std::string>{});
    // Only hubs that were not there before are returned; the updated one is not among them.
    const std::vector<Hub*> added = apply_imported_settings(b.state, imported);
    ASSERT_EQ(b.state.hubs.count(), 2u);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(b.state.hubs.at(0), added.front());
    EXPECT_EQ(added.front()->settings.alias.str(), "new.example");  // named after its address
    // The old record itself has moved to its new place; it was not replaced by a copy.
    EXPECT_EQ(b.state.hubs.at(1), &one);
    // The address takes the spelling of the import. store_hub does it the other way round and
    // keeps the stored one.
    EXPECT_EQ(one.settings.address.str(), "ONE.example");
    EXPECT_EQ(one.settings.flags.load(), hub_flag::kChecked | hub_flag::kGet);
    EXPECT_EQ(b.state.hubs.position_of(two), -1);     // not in the file: deleted
    EXPECT_EQ(b.state.settings.max_lines.load(), 4);  // a missing setting takes its default
}

TEST(SettingsToml, EveryProblemWithItsLineAndNothingImported) {
    const struct {
        std::string toml;
        std::vector<std::string> problems;
    } cases[] = {
        {"[settings]\nlines = 70000\n", {"line 2: lines must be a whole number 0..65535"}},
        {"[settings]\nlines = '4'\n", {"line 2: lines must be a whole number 0..65535"}},
        {"[settings]\nprefix-size-unit = 'inches'\n",
         {"line 2: prefix-size-unit must be bytes or pixels, not 'inches'"}},
        {"[settings]\nmessage-format = '" + std::string(256, 'x') + "'\n",
         {"line 2: message-format is 256 bytes long; at most 255 fit"}},
        {"[settings]\ncolour = 'red'\n", {"line 2: unknown key 'colour' in [settings]"}},
        {"[settings]\nwidth-table = [1, 2]\n", {"line 2: width-table must be an array of 256 whole numbers"}},
        {"[settings]\nignored-nicks = 'alice'\n", {"line 2: ignored-nicks must be an array of texts"}},
        {"[settings]\nmessage-format = '\xE2\x82\xAC \xE2\x98\x83'\n",
         {"line 2: message-format holds a character that Windows-1252 cannot hold"}},
        {"[[hub]]\nalias = 'x'\n", {"line 1: [[hub]] 1 has no 'address'"}},
        {"[[hub]]\naddress = 'a'\nnick = '" + std::string(50, 'n') + "'\nget = 1\nport = 411\n",
         {"line 3: nick is 50 bytes long; at most 49 fit", "line 4: get must be true or false",
          "line 5: unknown key 'port' in [[hub]] 1"}},
        {"[[hub]]\naddress = 'a'\nkept-flag-bits = 1\n",
         {"line 3: kept-flag-bits must leave the named bits clear"}},
        {"[[hub]]\naddress = 'a'\nencoding = 'Latin-9'\n",
         {"line 3: encoding 'Latin-9' is not one of Windows-1252, UTF-8, Windows-1251, Windows-1250, "
          "ISO-8859-2, KOI8-R"}},
        {"[[hub]]\naddress = 'a'\nencoding = 1\n", {"line 3: encoding must be a text"}},
        {"[[hub]]\naddress = 'adcs://h:5'\nencoding = 'koi8-r'\n",
         {"line 3: an ADC hub's encoding is UTF-8 and cannot be changed"}},
        {"[[hub]]\naddress = 'a'\nencoding = 'utf-8'\nkept-flag-bits = 256\n",
         {"line 4: kept-flag-bits must leave the named bits clear"}},
        // The hub texts the hub editor and the commands refuse.
        {"[[hub]]\naddress = 'a'\nnick = 'x|$To: op From: x $<x> hi|'\n",
         {"line 3: nick must not hold a space, '$', '|' or a control character"}},
        {"[[hub]]\naddress = 'a'\nnick = 'two words'\nalias = \"x\\u001B]0;owned\\u0007\"\n",
         {"line 4: alias must be one line without control characters",
          "line 3: nick must not hold a space, '$', '|' or a control character"}},
        {"[[hub]]\naddress = 'a'\nalias = \"one\\r\\ntwo\"\n",
         {"line 3: alias must be one line without control characters"}},
        {"[[hub]]\naddress = 'adc://h'\n", {"line 2: The address has no port: ADC hubs have no default one"}},
        {"[[hub]]\naddress = 'h:105949'\n", {"line 2: The address's port is above 65535"}},
        {"[[hub]]\naddress = 'nmdcs://h:5/?kp=SHA256/AB'\n",
         {"line 2: The address's key print 'SHA256/AB' is not SHA256/ and 52 base32 letters"}},
        {"[[hub]]\naddress = ''\n", {"line 2: The address is empty"}},
        {"[[hub]]\naddress = 'a'\n[[hub]]\naddress = 'A'\nalias = 'b'\n",
         {"line 3: the hub 'a' has the address 'A' already"}},
        {"[[hub]]\naddress = 'a'\nalias = 'Main'\n[[hub]]\naddress = 'b'\nalias = 'main'\n",
         {"line 4: the alias 'main' names the hub 'Main' already"}},
        {"lines = 4\n", {"line 1: unknown key 'lines' in the file"}},
        {"[[hub]]\naddress = 'irc://h:6667'\n",
         {"line 2: The address names no channel: write irc://host[:port]/#channel"}},
        // What an export that failed leaves would wipe every setting.
        {"", {"the file holds no [settings] and no [[hub]]: there is nothing to import"}},
        {"# Hubweaver settings\n\n", {"the file holds no [settings] and no [[hub]]: there is nothing to import"}},
        {"[settings\n", {}},  // a syntax error: one problem with its line, whatever toml++ calls it
        {hubs_file(kMostHubs + 1), {"line 1: 1001 hubs are more than a bridge holds (1000)"}},
    };
    for (const auto& c : cases) {
        ImportedSettings imported;
        const std::vector<std::string> problems = settings_from_toml(c.toml, imported);
        if (c.problems.empty()) {
            ASSERT_EQ(problems.size(), 1u) << c.toml;
            EXPECT_EQ(problems.front().rfind("line 1: ", 0), 0u) << problems.front();
        } else {
            EXPECT_EQ(problems, c.problems) << c.toml;
        }
        EXPECT_TRUE(imported.global_block.empty()) << c.toml;
    }
}

// A file of as many hubs as a bridge holds is taken whole.
TEST(SettingsToml, AFileOfTheMostHubsIsImported) {
    test::DefaultBridge b;
    ImportedSettings imported;
    ASSERT_EQ(settings_from_toml(hubs_file(kMostHubs), imported), std::vector<std::string>{});
    apply_imported_settings(b.state, imported);
    EXPECT_EQ(b.state.hubs.count(), kMostHubs);
}

// Only what the file says outright is lost: a hub it does not hold, a password
// it gives as empty. A hub it gives no password keeps its own.
TEST(SettingsToml, AnImportSaysWhatItWouldLose) {
    const struct {
        std::string toml;
        std::vector<std::string> removed, dropped;
        std::string password;  // One's after the import
    } cases[] = {
        {"[[hub]]\naddress = 'ONE.example'\n[[hub]]\naddress = 'two.example'\n", {}, {}, "s3cret"},
        {"[[hub]]\naddress = 'one.example'\npassword = 'new'\n[[hub]]\naddress = 'two.example'\n", {}, {}, "new"},
        {"[[hub]]\naddress = 'two.example'\npassword = ''\n[[hub]]\naddress = 'one.example'\n", {}, {}, "s3cret"},
        {"[[hub]]\naddress = 'one.example'\npassword = ''\n[[hub]]\naddress = 'two.example'\n", {}, {"One"}, ""},
        {"[[hub]]\naddress = 'one.example'\n", {"Two"}, {}, "s3cret"},
        {"[settings]\n", {"One", "Two"}, {}, "s3cret"},  // removed from the list, not changed
    };
    for (const auto& c : cases) {
        test::DefaultBridge b;
        Hub& one = b.add_hub("one.example");
        one.settings.alias.assign("One");
        one.settings.password.assign("s3cret");
        b.add_hub("two.example").settings.alias.assign("Two");  // no password to lose
        ImportedSettings imported;
        ASSERT_EQ(settings_from_toml(c.toml, imported), std::vector<std::string>{}) << c.toml;
        const ImportLosses losses = import_losses(b.state, imported);
        EXPECT_EQ(losses.removed_hubs, c.removed) << c.toml;
        EXPECT_EQ(losses.dropped_passwords, c.dropped) << c.toml;
        apply_imported_settings(b.state, imported);
        EXPECT_EQ(one.settings.password.str(), c.password) << c.toml;
    }
}

}  // namespace
}  // namespace hw
