// The hub list's edits without the window: store, find, rename, delete.

#include "control/hub_operations.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/defaults.h"
#include "core/global_state.h"
#include "hubs/hub_workers.h"
#include "support/live_bridge.h"
#include "support/scripted_hub.h"
#include "support/test_bridge.h"
#include "support/wait_until.h"

namespace hw {
namespace {

// Starts from the editor's defaults and replaces just the nick and the flag bits, so everything
// else a test sees in a stored hub, such as the prefix text, is a default.
HubEditorFields fields_with(std::string nick, std::uint32_t flag_bits) {
    HubEditorFields fields = default_editor_fields();
    fields.nick = std::move(nick);
    fields.flag_bits = flag_bits;
    return fields;
}

TEST(StoreHub, NewHubIsCheckedLinkedAndNamedAfterItsAddress) {
    test::DefaultBridge b;
    const StoredHub stored = store_hub(b.state, "dchub://hub.example.org:411", fields_with("bot", 0x23));
    ASSERT_NE(stored.hub, nullptr);
    EXPECT_TRUE(stored.is_new);
    EXPECT_EQ(b.state.hubs.head(), stored.hub);
    EXPECT_EQ(stored.hub->settings.alias.str(), "dchub://hub.exam");
    // The editor's bits do not include the check box, which store_hub sets itself for a new hub.
    EXPECT_EQ(stored.hub->settings.flags.load(), hub_flag::kChecked | 0x23);
    EXPECT_EQ(stored.hub->settings.nick.str(), "bot");
    EXPECT_EQ(stored.hub->settings.prefix_text.str(), "+me ");
    EXPECT_FALSE(stored.hub->prefix.empty());  // computed before the hub became reachable
}

TEST(StoreHub, AnAddressInOtherLetterCaseUpdatesTheStoredHub) {
    test::DefaultBridge b;
    Hub* first = store_hub(b.state, "Hub.Example[1]", fields_with("one", 0x01)).hub;
    // A new hub starts checked, so it is unchecked here to show that a second store leaves the box
    // as the user had it.
    set_hub_checked(*first, false);
    // Addresses are compared with more than letters folded: [ and ] also equal { and }, which
    // differ from them in ASCII by the same 0x20 as a capital from its small letter.
    const StoredHub again = store_hub(b.state, "hub.EXAMPLE{1}", fields_with("two", 0x3E));
    EXPECT_EQ(again.hub, first);
    EXPECT_FALSE(again.is_new);
    EXPECT_EQ(b.state.hubs.count(), 1u);
    EXPECT_EQ(first->settings.address.str(), "Hub.Example[1]");  // keeps its case
    EXPECT_EQ(first->settings.nick.str(), "two");
    // 0x01 from the first store is gone. Had the bits been merged, the result would be 0x3F.
    EXPECT_EQ(first->settings.flags.load(), 0x3Eu);  // editor bits replaced, the unchecked box kept
}

TEST(StoreHub, AnEmptyAddressStoresNothing) {
    test::DefaultBridge b;
    // The result has a null hub in this case, so callers must check it before use.
    EXPECT_EQ(store_hub(b.state, "", default_editor_fields()).hub, nullptr);
    EXPECT_EQ(b.state.hubs.count(), 0u);
}

// An ADC hub's text is UTF-8: it is stored and shown so whatever the editor
// or a hand-edited record held; any other hub takes the encoding chosen.
TEST(StoreHub, AnAdcHubsEncodingIsUtf8) {
    constexpr std::uint32_t kUnknownEncoding = 0x7700;
    const struct {
        const char* address;
        HubEncoding chosen;
        HubEncoding stored;
        HubEncoding shown_for_unknown;  // the record held an encoding value this program does not know
    } cases[] = {
        {"adc://hub.example:1511", HubEncoding::Windows1251, HubEncoding::Utf8, HubEncoding::Utf8},
        {" ADCS://hub.example:1511/?kp=SHA256/Q", HubEncoding::Koi8R, HubEncoding::Utf8, HubEncoding::Utf8},
        {"adc://hub.example", HubEncoding::Windows1252, HubEncoding::Utf8, HubEncoding::Utf8},  // no port yet
        {"dchub://hub.example:411", HubEncoding::Koi8R, HubEncoding::Koi8R, HubEncoding::Windows1252},
        {"nmdcs://hub.example:411", HubEncoding::Windows1250, HubEncoding::Windows1250,
         HubEncoding::Windows1252},
        {"adc.example:411", HubEncoding::Windows1251, HubEncoding::Windows1251, HubEncoding::Windows1252},
        {"irc://irc.example/#chat", HubEncoding::Koi8R, HubEncoding::Koi8R, HubEncoding::Windows1252},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        test::DefaultBridge b;
        HubEditorFields fields = default_editor_fields();
        fields.encoding = c.chosen;
        Hub* hub = store_hub(b.state, c.address, fields).hub;
        ASSERT_NE(hub, nullptr);
        EXPECT_EQ(hub_encoding(hub->settings), c.stored);
        EXPECT_EQ(hub_text_encoding(hub->settings), c.stored);
        EXPECT_EQ(encoding_problem(c.address, c.chosen).empty(), c.chosen == c.stored);

        hub->settings.flags.store((hub->settings.flags.load() & ~kEncodingMask) | kUnknownEncoding);
        EXPECT_EQ(hub_text_encoding(hub->settings), c.shown_for_unknown);
        EXPECT_EQ(editor_fields_of(*hub).encoding, c.shown_for_unknown);
        store_hub_fields(b.state, *hub, fields);
        EXPECT_EQ(hub_encoding(hub->settings), c.stored);
        EXPECT_EQ(hub->settings.flags.load() & ~kEncodingMask, hub_flag::kChecked | fields.flag_bits);
    }
    EXPECT_EQ(encoding_problem("adc://hub.example:1511", HubEncoding::Koi8R),
              "an ADC hub's encoding is UTF-8 and cannot be changed");
}

// Every way in (the hub editor, the commands, import) asks these, so a nick
// cannot carry an NMDC command and a name cannot name two hubs.
TEST(HubTexts, NicksAndAliasesThatCannotBeStored) {
    const std::string nick_problem_text = "nick must not hold a space, '$', '|' or a control character";
    const struct {
        std::string nick;
        bool refused;
    } nicks[] = {{"", false},         {"b\xF8t[x]", false}, {"a b", true},     {"x|$To: op", true},
                 {"x$", true},        {"tab\t", true},      {"esc\x1B", true}, {"del\x7F", true}};
    for (const auto& c : nicks) EXPECT_EQ(nick_problem(c.nick), c.refused ? nick_problem_text : "") << c.nick;
    const struct {
        std::string alias;
        bool refused;
    } aliases[] = {{"", false}, {"Main \xA7 hub", false}, {"two\r\nlines", true}, {"\x1B]0;title\x07", true}};
    for (const auto& c : aliases)
        EXPECT_EQ(alias_problem(c.alias), c.refused ? "alias must be one line without control characters" : "")
            << c.alias;
}

TEST(HubTexts, NamesClashWithAnotherHubsAddressOrAlias) {
    const struct {
        const char* address;
        const char* alias;
        const char* problem;
    } cases[] = {
        {"new.example", "New", ""},
        {"new.example", "", ""},  // an empty alias names nothing
        {"", "", ""},
        {"ONE.example", "x", "the hub 'One' has the address 'ONE.example' already"},
        {"one", "x", "the hub 'One' has the alias 'one'"},
        {"new.example", "one", "the alias 'one' names the hub 'One' already"},
        {"new.example", "one.EXAMPLE", "the alias 'one.EXAMPLE' names the hub 'One' already"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(names_clash(c.address, c.alias, "one.example", "One"), c.problem) << c.address << " " << c.alias;
    EXPECT_EQ(names_clash("a", "b", "", ""), "");
}

// Two hubs of one host differ only after their first 16 bytes: the new one's
// alias is told apart rather than refused.
TEST(StoreHub, ANewHubsAliasNamesNoOtherHub) {
    test::DefaultBridge b;
    const char* addresses[] = {"adcs://hub.example.org:1511", "adcs://hub.example.org:1512",
                               "adcs://hub.example.org:1513"};
    for (const char* address : addresses) store_hub(b.state, address, default_editor_fields());
    ASSERT_EQ(b.state.hubs.count(), 3u);
    EXPECT_EQ(b.state.hubs.at(0)->settings.alias.str(), "adcs://hub.examp");
    EXPECT_EQ(b.state.hubs.at(1)->settings.alias.str(), "adcs://hub.examp (2)");
    EXPECT_EQ(b.state.hubs.at(2)->settings.alias.str(), "adcs://hub.examp (3)");
    EXPECT_EQ(names_clash_in_list(b.state, b.state.hubs.at(2), {}, "adcs://HUB.examp (3)"), "");
    EXPECT_EQ(names_clash_in_list(b.state, nullptr, {}, "adcs://HUB.examp (3)"),
              "the alias 'adcs://HUB.examp (3)' names the hub 'adcs://hub.examp (3)' already");
}

// Blanks before an address are skipped by its reader, and bytes after its port
// are ignored, so an address that the list takes may hold control characters:
// the alias it gives still is one that every way in takes.
TEST(StoreHub, ANewHubsAliasHoldsNoControlCharacter) {
    const struct {
        std::string address;
        std::string alias;
    } cases[] = {
        {"hub.example:411", "hub.example:411"},
        {"dchub://a-long-hub-name.example", "dchub://a-long-h"},
        {"\t\t  hub.example", "hub.example"},
        {std::string(28, '\t') + "0009", "0009"},
        {"h:411\x01\x1B[2J", "h:411[2J"},
        {" \t", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(alias_of_address(c.address), c.alias) << c.address;
        test::DefaultBridge b;
        const Hub* hub = store_hub(b.state, c.address, default_editor_fields()).hub;
        if (hub != nullptr) {
            EXPECT_EQ(alias_problem(hub->settings.alias.str()), "") << c.address;
        }
    }
}

TEST(FindHubs, ByAliasOrAddressFoldedAsAddresses) {
    test::DefaultBridge b;
    Hub* a = store_hub(b.state, "a.example", default_editor_fields()).hub;
    Hub* c = store_hub(b.state, "c.example", default_editor_fields()).hub;
    // After the two renames "a.example" is the address of one hub and the alias of the other.
    // Looking it up must give both, in list order, so a caller has to be ready for more than one
    // match. An empty name matches nothing.
    rename_hub(b.state, *a, "Main");
    rename_hub(b.state, *c, "a.example");  // an alias that is another hub's address
    const struct {
        const char* name;
        std::vector<Hub*> expected;
    } cases[] = {
        {"main", {a}}, {"MAIN", {a}}, {"C.Example", {c}}, {"a.example", {a, c}}, {"none", {}}, {"", {}},
    };
    for (const auto& c_ : cases) EXPECT_EQ(find_hubs_named(b.state, c_.name), c_.expected) << c_.name;
}

TEST(RenameHub, ThePrefixFollowsTheAlias) {
    test::DefaultBridge b;
    Hub* hub = store_hub(b.state, "a.example", default_editor_fields()).hub;
    // Set after the hub was stored, so the prefix is still the one computed under the default
    // flags. The rename has to compute it anew to arrive at a bare "Lobby".
    b.state.settings.measure_flags = 0;  // bytes, not fixed
    rename_hub(b.state, *hub, "Lobby");
    EXPECT_EQ(hub->prefix.str(), "Lobby");
}

TEST(DeleteHub, UnlinksTheHubAndKeepsTheOthersInOrder) {
    test::DefaultBridge b;
    Hub* one = store_hub(b.state, "one", default_editor_fields()).hub;
    Hub* two = store_hub(b.state, "two", default_editor_fields()).hub;
    Hub* three = store_hub(b.state, "three", default_editor_fields()).hub;
    delete_hub(b.state, *two);
    EXPECT_EQ(b.state.hubs.at(0), one);
    EXPECT_EQ(b.state.hubs.at(1), three);
    EXPECT_EQ(b.state.hubs.count(), 2u);
    EXPECT_EQ(two->settings.address.str(), "two");  // the record lives on until it is reclaimed
    EXPECT_EQ(b.state.hubs.reclaim(), 0u);
    EXPECT_EQ(b.state.hubs.allocated(), 2u);
}

// The hub open in the editor is unselected when it is deleted, so nothing can
// reach it through the selection once it is freed.
TEST(DeleteHub, UnselectsOnlyTheDeletedHub) {
    test::DefaultBridge b;
    Hub* one = store_hub(b.state, "one", default_editor_fields()).hub;
    Hub* two = store_hub(b.state, "two", default_editor_fields()).hub;
    b.state.selected_hub = one;
    delete_hub(b.state, *two);
    EXPECT_EQ(b.state.selected_hub.load(), one);
    delete_hub(b.state, *one);
    EXPECT_EQ(b.state.selected_hub.load(), nullptr);
}

// Hubs added and deleted again and again: the records that left are freed, so
// memory stays flat.
TEST(DeleteHub, AddingAndDeletingHubsAgainAndAgainKeepsMemoryFlat) {
    test::DefaultBridge b;
    store_hub(b.state, "stays", default_editor_fields());
    for (int round = 0; round < 3000; ++round) {
        Hub* hub = store_hub(b.state, "hub" + std::to_string(round), default_editor_fields()).hub;
        ASSERT_NE(hub, nullptr);
        delete_hub(b.state, *hub);
        if (round % 10 == 9) b.state.hubs.reclaim();  // as the window's or the bridge's second comes
    }
    EXPECT_LE(b.state.hubs.allocated(), 11u);
    EXPECT_EQ(b.state.hubs.reclaim(), 0u);
    EXPECT_EQ(b.state.hubs.allocated(), 1u);
}

// The list takes kMostHubs hubs; then a new one is refused, saying why, while
// each hub of the list can still be changed.
TEST(StoreHub, AFullListTakesNoNewHubButChangesItsOwn) {
    test::DefaultBridge b;
    for (std::size_t k = 0; k < kMostHubs; ++k) {
        EXPECT_EQ(hub_count_problem(b.state), "");
        ASSERT_NE(store_hub(b.state, "hub" + std::to_string(k), default_editor_fields()).hub, nullptr);
    }
    EXPECT_EQ(hub_count_problem(b.state), "the list holds 1000 hubs, the most a bridge holds: delete one first");
    EXPECT_EQ(store_hub(b.state, "one.more", default_editor_fields()).hub, nullptr);
    EXPECT_EQ(b.state.hubs.count(), kMostHubs);
    const StoredHub changed = store_hub(b.state, "hub7", fields_with("bot", 0x01));
    EXPECT_FALSE(changed.is_new);
    ASSERT_NE(changed.hub, nullptr);
    EXPECT_EQ(changed.hub->settings.nick.str(), "bot");
    delete_hub(b.state, *changed.hub);
    EXPECT_EQ(hub_count_problem(b.state), "");
    EXPECT_EQ(hub_count_problem(kMostHubs), "");
    EXPECT_EQ(hub_count_problem(kMostHubs + 1), "1001 hubs are more than a bridge holds (1000)");
}

// A deleted hub no longer relays or reconnects: its worker ends and its connection closes.
TEST(DeleteHub, EndsTheWorkerOfAConnectedHub) {
    test::ScriptedHub scripted;
    // Declared after the scripted hub and therefore destroyed before it, so the bridge is gone by
    // the time its peer goes away.
    test::LiveBridge live;
    Hub& hub = live.add_hub(scripted.address(), hub_flag::kChecked | hub_flag::kGet);
    live.workers.toggle_connection(hub);
    // Deleting must wait for the login, or the test could pass without a connected worker ever
    // being stopped.
    ASSERT_TRUE(live.wait_for_state(hub, hub_state::kNormalUser));
    delete_hub(live.state, hub);
    // delete_hub need not have finished the worker when it returns. The worker and the far end of
    // the connection finish in their own time, so both are polled.
    EXPECT_TRUE(test::wait_until([&] { return !hub.worker_running.load(); }));
    EXPECT_TRUE(test::wait_until([&] { return !scripted.is_open(0); }));
    EXPECT_EQ(hub.load_state(), hub_state::kNotConnected);
    EXPECT_EQ(live.state.logged_in_count.load(), 0u);
    // The hub was deleted with its check box set, and a second connection here would mean that the
    // worker had tried again.
    EXPECT_EQ(scripted.connection_count(), 1u);  // still checked, yet no reconnect
}

TEST(DeleteHub, EndsTheWorkerOfAHubWaitingToReconnect) {
    test::LiveBridge live;
    // Nothing listens on the port of a closed scripted hub: every attempt is refused.
    std::string address;
    {
        // The address is copied out before the scripted hub is destroyed at the end of this block,
        // which closes its port.
        test::ScriptedHub gone;
        address = gone.address();
    }
    Hub& hub = live.add_hub(address, hub_flag::kChecked);
    live.workers.toggle_connection(hub);
    // Wait shows that an attempt has failed and the worker is pausing before the next. Deleting at
    // this point tests that the stop request reaches a worker that has no connection to close.
    ASSERT_TRUE(test::wait_until([&] { return hub.command.load() == WorkerCommand::Wait; }));
    delete_hub(live.state, hub);
    EXPECT_TRUE(test::wait_until([&] { return !hub.worker_running.load(); }));
    EXPECT_EQ(hub.load_state(), hub_state::kNotConnected);
}

// A deleted hub's record is held by its worker until the worker has ended, and
// freed after; hubs whose workers connect, wait or end while others are deleted
// never meet a freed record (ThreadSanitizer and AddressSanitizer builds).
TEST(DeleteHub, WorkersHoldTheirHubUntilTheyEndAndThenItIsFreed) {
    test::ScriptedHub scripted;
    test::LiveBridge live;
    live.state.settings.reconnect_seconds = 0;
    std::string refused_address;  // nothing listens there: every attempt is refused
    {
        test::ScriptedHub gone;
        refused_address = gone.address();
    }
    Hub& first = live.add_aliased_hub(scripted.address(), hub_flag::kChecked | hub_flag::kGet, "first");
    live.workers.toggle_connection(first);
    ASSERT_TRUE(live.wait_for_state(first, hub_state::kNormalUser));
    EXPECT_EQ(first.holders.load(), 1u);  // its worker's hold
    delete_hub(live.state, first);
    ASSERT_TRUE(test::wait_until([&] { return live.state.hubs.reclaim() == 0; }));
    EXPECT_EQ(live.state.hubs.allocated(), 0u);

    for (int round = 0; round < 40; ++round) {
        Hub& hub = live.add_aliased_hub(round % 2 == 0 ? scripted.address() : refused_address,
                                        hub_flag::kChecked | hub_flag::kGet | hub_flag::kSend,
                                        "hub" + std::to_string(round));
        live.workers.toggle_connection(hub);
        if (round % 4 == 0) live.wait_for_state(hub, hub_state::kNormalUser, std::chrono::seconds(2));
        if (round >= 3) delete_hub(live.state, *live.state.hubs.head());
        live.state.hubs.reclaim();
    }
    EXPECT_TRUE(live.stop_workers());
    EXPECT_EQ(live.state.hubs.reclaim(), 0u);
    EXPECT_EQ(live.state.hubs.allocated(), 3u);
}

// A start after a stop is a fresh start: the stop request does not linger.
TEST(DeleteHub, AStartAfterAStopConnects) {
    test::ScriptedHub scripted;
    test::LiveBridge live;
    Hub& hub = live.add_hub(scripted.address(), hub_flag::kChecked);
    live.workers.toggle_connection(hub);
    ASSERT_TRUE(live.wait_for_state(hub, hub_state::kNormalUser));
    request_worker_stop(hub);
    // The old worker must be gone before the next toggle, so that the toggle starts a new one and
    // does not meet the one still ending.
    ASSERT_TRUE(test::wait_until([&] { return !hub.worker_running.load(); }));
    live.workers.toggle_connection(hub);
    // The count runs from the start of the test, so 2 means the first connection and one new one.
    EXPECT_TRUE(scripted.wait_for_connections(2));
    EXPECT_TRUE(live.wait_for_state(hub, hub_state::kNormalUser));
}

}  // namespace
}  // namespace hw
