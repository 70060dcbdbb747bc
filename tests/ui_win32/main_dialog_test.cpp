// The Windows window opened for real under Wine and driven by window messages:
// its controls as the dialog template places them, the pages, the hub editor,
// the options, sending from the Chat page, the workers' posted calls, and leaving.

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cwchar>
#include <cwctype>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "control/global_options.h"
#include "core/hub_list.h"
#include "core/settings_file.h"
#include "platform/utf16_windows.h"
#include "protocol/learned_nicks.h"
#include "support/send_queue.h"
#include "test_dialog.h"
#include "ui_win32/control_ids.h"
#include "ui_win32/font_metrics.h"
#include "ui_win32/wide_text.h"
#include "ui_win32/win32_window_operations.h"
#include "ui_win32/window_bridge.h"

namespace hw::test {
namespace {

namespace id = ui_win32::id;

// One row of the expected layout. The RECT is not yet a true rectangle: right and bottom hold a
// width and a height until the layout test has mapped them to pixels and added left and top.
struct ControlPlace {
    int id;
    // Compared character for character with what the system reports, so it must be spelled as the
    // class is registered, "SysListView32" and "Static" for instance.
    const wchar_t* window_class;
    const char* caption;  // null: not compared (edits, combo boxes)
    RECT units;           // left, top, width, height in dialog units
};

// Every control of the dialog with its class, caption and place in dialog units.
const ControlPlace kControls[] = {
        {200, L"SysListView32", "", {2, 1, 64, 214}},
        {201, L"SysListView32", "", {70, 9, 71, 206}},
        {20, L"Static", "%[halias], click to edit", {69, 1, 73, 8}},
        {10, L"Static", "Hub a&ddress:", {146, 2, 59, 10}},
        {100, L"Edit", nullptr, {211, 2, 136, 12}},
        {11, L"Static", "&Nick:", {149, 18, 27, 10}},
        {101, L"Edit", nullptr, {184, 18, 63, 12}},
        {12, L"Static", "&Password:", {252, 18, 40, 10}},
        {102, L"Edit", nullptr, {296, 18, 51, 12}},
        {400, L"Button", "&Get messages from this hub", {161, 37, 112, 10}},
        {401, L"Button", "S&end messages to this hub", {161, 49, 112, 10}},
        {402, L"Button", "Save chat to &log", {161, 62, 112, 9}},
        {403, L"Button", "The bot can &flood the hub", {161, 74, 112, 10}},
        {404, L"Button", "The bot can sp&am the hub", {161, 86, 112, 10}},
        {405, L"Button", "&Prefix all messages here with:", {161, 98, 112, 10}},
        {103, L"Edit", nullptr, {277, 98, 70, 13}},
        {15, L"Static", "Encoding:", {279, 37, 68, 9}},
        {106, L"ComboBox", nullptr, {277, 48, 70, 80}},
        {50, L"Button", "&Ignored nicks", {149, 116, 97, 64}},
        {104, L"Edit", nullptr, {154, 128, 87, 47}},
        {51, L"Button", "&Forbidden words in this hub", {251, 116, 98, 64}},
        {105, L"Edit", nullptr, {255, 128, 87, 47}},
        {13, L"Static", "Status:", {148, 185, 51, 9}},
        {14, L"Static", "", {204, 185, 144, 9}},
        {500, L"Button", "C&onnect / Disconnect", {150, 199, 89, 16}},
        {501, L"Button", "Add / &Update", {244, 199, 57, 16}},
        {502, L"Button", "Dele&te", {305, 199, 44, 16}},
        {1000, L"Edit", nullptr, {70, 2, 278, 184}},
        {1001, L"Edit", nullptr, {70, 188, 192, 13}},
        {1300, L"ComboBox", nullptr, {266, 188, 60, 135}},
        {1400, L"Button", "&Raw", {328, 188, 20, 12}},
        {1900, L"Button", "Send", {362, 188, 49, 11}},
        {1401, L"Button", "Upd&ate window", {71, 205, 66, 11}},
        {1402, L"Button", "C&lean", {143, 205, 38, 11}},
        {1403, L"Button", "Sho&w everything", {187, 205, 71, 11}},
        {1404, L"Button", "Save to &hubweaver.log", {265, 205, 84, 11}},
        {2050, L"Button", "Ignored nicks (all hubs)", {72, 2, 136, 96}},
        {2100, L"Edit", nullptr, {77, 15, 125, 58}},
        {2405, L"Button", "Automatically ignore Hub-Security", {78, 76, 124, 8}},
        {2051, L"Button", "Forbidden words (all hubs)", {214, 2, 136, 96}},
        {2101, L"Edit", nullptr, {219, 15, 125, 58}},
        {2400, L"Button", "Filter kicks", {221, 76, 124, 8}},
        {2016, L"Static", "Auto-reconnect every", {70, 104, 76, 9}},
        {2108, L"Edit", nullptr, {149, 104, 38, 12}},
        {2017, L"Static", "seconds", {194, 104, 37, 9}},
        {2404, L"Button", "Skip if banned", {237, 104, 112, 11}},
        {2010, L"Static", "Message format:", {70, 118, 76, 9}},
        {2102, L"Edit", nullptr, {149, 118, 183, 12}},
        {2000, L"Button", "?", {338, 118, 11, 14}},
        {2011, L"Static", "Hub prefix size:", {70, 134, 76, 8}},
        {2103, L"Edit", nullptr, {149, 134, 38, 12}},
        {2300, L"ComboBox", nullptr, {191, 134, 51, 40}},
        {2403, L"Button", "Fixed", {247, 134, 34, 11}},
        {2500, L"Button", "Left padding", {288, 134, 60, 9}},
        {2501, L"Button", "Right padding", {288, 150, 60, 8}},
        {2012, L"Static", "Message length:", {70, 161, 76, 9}},
        {2104, L"Edit", nullptr, {149, 161, 38, 12}},
        {2301, L"ComboBox", nullptr, {191, 161, 51, 41}},
        {2018, L"Static", "Lines:", {250, 161, 40, 9}},
        {2110, L"Edit", nullptr, {311, 161, 38, 12}},
        {2013, L"Static", "Don't send more than", {70, 178, 76, 9}},
        {2105, L"Edit", nullptr, {149, 178, 38, 12}},
        {2014, L"Static", "messages in", {193, 178, 52, 9}},
        {2106, L"Edit", nullptr, {250, 178, 39, 12}},
        {2302, L"ComboBox", nullptr, {293, 178, 56, 40}},
        {2015, L"Static", "Pixels are counted relative to this font:", {73, 202, 142, 9}},
        {2107, L"Edit", nullptr, {218, 202, 102, 12}},
        {2001, L"Button", "...", {326, 202, 24, 14}},
        {1, L"Button", "&Connect to all checked", {11, 231, 92, 15}},
        {3, L"Button", "&Save settings", {111, 231, 70, 15}},
        {2, L"Button", "E&xit", {188, 231, 49, 15}},
        {4, L"Button", "Tra&y", {244, 231, 44, 15}},
        {5, L"Button", "A&bout", {295, 231, 46, 15}},
};

// The buffer starts zeroed, so a failed query gives an empty string, which matches no row of the
// table. A name longer than 63 characters would be cut.
std::wstring class_of(HWND window) {
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    return name;
}

// Walks the table and looks up each control by its id. The trace puts that id into a failure
// message, since the same few checks run for the whole table.
TEST(MainDialog, EveryControlHasItsClassCaptionAndPlaceInDialogUnits) {
    TestDialog window;
    for (const ControlPlace& place : kControls) {
        SCOPED_TRACE(place.id);
        const HWND control = window.control(place.id);
        // A missing control ends the test here rather than being counted as one more failure,
        // because the calls below need a window to ask.
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(class_of(control), place.window_class);
        // Null and "" mean different things: a null caption skips the comparison, while "" demands
        // an empty text, as for the status field 14 and the two lists. The class test also keeps
        // typed or selected text out of the comparison.
        if (place.caption != nullptr && class_of(control) != L"Edit" && class_of(control) != L"ComboBox") {
            EXPECT_EQ(window.text(place.id), place.caption);
        }
        // The system maps the place and the size each on its own, as the template gives them.
        RECT expected = place.units;
        ::MapDialogRect(window.handle(), &expected);
        // Adding comes after mapping because each value is rounded on its own. With a horizontal
        // base unit of 6, left 149 maps to 223.5, rounded to 224, and width 27 to 40.5, rounded to
        // 41, so the right edge is 265. Mapping the sum 176 instead would give 264 and fail by a
        // pixel.
        expected.right += expected.left;
        expected.bottom += expected.top;
        // GetWindowRect answers in screen coordinates. Passing the RECT on as two points moves
        // both corners into the dialog's client coordinates, the ones the template's places are
        // relative to.
        RECT actual{};
        ::GetWindowRect(control, &actual);
        ::MapWindowPoints(HWND_DESKTOP, window.handle(), reinterpret_cast<POINT*>(&actual), 2);
        EXPECT_EQ(actual.left, expected.left);
        EXPECT_EQ(actual.top, expected.top);
        EXPECT_EQ(actual.right, expected.right);
        // A drop-down list's height is its list's: the box itself is one line.
        if (class_of(control) != L"ComboBox") {
            EXPECT_EQ(actual.bottom, expected.bottom);
        }
    }
    // The dialog's own size is checked as its client area, without caption bar and borders. Both
    // rectangles start at 0,0, so right and bottom are the width and height.
    RECT client{0, 0, 352, 252};
    ::MapDialogRect(window.handle(), &client);
    RECT shown{};
    ::GetClientRect(window.handle(), &shown);
    EXPECT_EQ(shown.right, client.right);
    EXPECT_EQ(shown.bottom, client.bottom);
}

// Checks styles that decide behaviour rather than looks, such as hidden password characters, a
// read-only console or Enter making a new line in the nick and word lists.
TEST(MainDialog, ControlsHaveTheStylesTheirBehaviourNeeds) {
    TestDialog window;
    const struct {
        int id;
        LONG style;
    } styles[] = {{id::kPassword, ES_PASSWORD},
                  {id::kConsole, ES_MULTILINE | ES_READONLY | WS_VSCROLL},
                  {id::kIgnoredNicks, ES_MULTILINE | ES_WANTRETURN},
                  {id::kForbiddenWordsAll, ES_MULTILINE | ES_WANTRETURN},
                  {id::kFontFace, ES_READONLY},
                  {id::kRaw, BS_PUSHLIKE | BS_AUTOCHECKBOX},
                  {id::kUpdateWindow, BS_PUSHLIKE | BS_AUTOCHECKBOX},
                  {id::kSend, BS_DEFPUSHBUTTON},
                  {id::kHubList, LVS_EDITLABELS | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOCOLUMNHEADER},
                  {id::kPageSelector, LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOCOLUMNHEADER},
                  {id::kAliasLabel, SS_NOTIFY},
                  {id::kStatus, SS_NOPREFIX},
                  {id::kLeftPadding, WS_GROUP | BS_AUTORADIOBUTTON}};
    for (const auto& [control, style] : styles) {
        SCOPED_TRACE(control);
        // Only the bits asked for are compared, so a control may carry further styles, such as
        // WS_VISIBLE or WS_TABSTOP, without failing.
        EXPECT_EQ(::GetWindowLongW(window.control(control), GWL_STYLE) & style, style);
    }
    // Enter in the input line goes to the dialog, which sends.
    EXPECT_EQ(::GetWindowLongW(window.control(id::kChatInput), GWL_STYLE) & ES_WANTRETURN, 0);
    // A list view keeps these extended styles itself, apart from the window's GWL_EXSTYLE bits, so
    // they have to be asked for with the list's own macro.
    const DWORD list_styles = ListView_GetExtendedListViewStyle(window.control(id::kHubList));
    EXPECT_EQ(list_styles & 0x102C, 0x102Cu);  // check boxes, hot tracking, full row, cold underline
    // The answer carries the default button's id in the low word and DC_HASDEFID in the high word.
    // This is the other half of the check on the input line: the dialog turns Enter there into a
    // press of the default button, which has to be Send.
    EXPECT_EQ(::SendMessageW(window.handle(), DM_GETDEFID, 0, 0), MAKELRESULT(id::kSend, DC_HASDEFID));
}

// The window is opened without a setup callback, so no hub is added and no setting is changed
// before these values are read. Changing a default in the program means changing it here too.
TEST(MainDialog, OpensOnTheChatPageWithTheDefaultSettingsShown) {
    TestDialog window;
    wchar_t title[64] = {};
    ::GetWindowTextW(window.handle(), title, 64);
    EXPECT_STREQ(title, L"Hubweaver");
    EXPECT_EQ(window.dialog().current_page(), ui_win32::Page::Chat);
    EXPECT_TRUE(window.visible(id::kConsole));
    EXPECT_FALSE(window.visible(id::kHubList));
    EXPECT_FALSE(window.visible(id::kMessageFormat));
    EXPECT_EQ(window.text(id::kHubSelector), "<< ALL >>");
    EXPECT_TRUE(window.checked(id::kUpdateWindow));
    EXPECT_TRUE(window.checked(id::kSaveGlobalLog));
    EXPECT_FALSE(window.checked(id::kRaw));
    EXPECT_FALSE(window.checked(id::kShowEverything));
    // The Options page as the defaults make it.
    EXPECT_TRUE(window.checked(id::kIgnoreHubSecurity));
    EXPECT_TRUE(window.checked(id::kFilterKicks));
    EXPECT_TRUE(window.checked(id::kSkipIfBanned));
    EXPECT_TRUE(window.checked(id::kFixedPrefix));
    EXPECT_TRUE(window.checked(id::kLeftPadding));
    EXPECT_EQ(window.text(id::kReconnectSeconds), "30");
    EXPECT_EQ(window.text(id::kPrefixSize), "80");
    EXPECT_EQ(window.text(id::kPrefixUnit), "pixels");
    EXPECT_EQ(window.text(id::kMessageLength), "400");
    EXPECT_EQ(window.text(id::kLengthUnit), "bytes");
    EXPECT_EQ(window.text(id::kMaxLines), "4");
    EXPECT_EQ(window.text(id::kFloodUnit), "seconds");
    EXPECT_EQ(window.text(id::kMessageFormat), "%[halias]: <%[nick]> %[msg]");
    EXPECT_EQ(window.text(id::kFontFace), "Microsoft Sans Serif");
    // The hub editor's defaults.
    EXPECT_TRUE(window.checked(id::kGetBox));
    EXPECT_TRUE(window.checked(id::kSendBox));
    EXPECT_EQ(window.text(id::kPrefixText), "+me ");
    // The default prefix can be read in the edit, yet the edit is disabled and cannot be typed in.
    EXPECT_FALSE(::IsWindowEnabled(window.control(id::kPrefixText)));
}

// The rows are visited in the order 0, 2, 1. The window opens on Chat, row 1, so with this order
// each step is a real change of page, and the walk ends on Chat for the check after the loop.
TEST(MainDialog, SelectingAPageShowsItsControlsAndLosingTheSelectionKeepsIt) {
    TestDialog window;
    const struct {
        int row;
        ui_win32::Page page;
        int shown;
        int hidden[2];
    } cases[] = {{0, ui_win32::Page::Hubs, id::kHubList, {id::kConsole, id::kMessageFormat}},
                 {2, ui_win32::Page::Options, id::kMessageFormat, {id::kConsole, id::kHubList}},
                 {1, ui_win32::Page::Chat, id::kConsole, {id::kHubList, id::kMessageFormat}}};
    for (const auto& step : cases) {
        SCOPED_TRACE(step.row);
        window.select_item(id::kPageSelector, step.row);
        EXPECT_EQ(window.dialog().current_page(), step.page);
        EXPECT_TRUE(window.visible(step.shown));
        for (const int hidden : step.hidden) EXPECT_FALSE(window.visible(hidden));
        // Exit belongs to no page, so a page change must not hide it along with the page's own
        // controls.
        EXPECT_TRUE(window.visible(id::kExit));
    }
    // Index -1 applies the change to all rows, which leaves none selected. The dialog is told that
    // a row lost its selection but of no new one, and it must stay on the page it shows rather
    // than hide everything.
    ListView_SetItemState(window.control(id::kPageSelector), -1, 0, LVIS_SELECTED);
    window.serve();
    EXPECT_EQ(window.dialog().current_page(), ui_win32::Page::Chat);
    EXPECT_TRUE(window.visible(id::kConsole));
}

// The five buttons along the bottom keep their Alt keys on every page: no label,
// box or button of a page takes one of their letters, or Alt+C on the Hubs page
// would move to that control rather than connect the checked hubs.
TEST(MainDialog, NoPageTakesTheAltKeyOfABottomButton) {
    // Counts, page by page, how many visible controls claim each Alt letter.
    TestDialog window;
    for (const int row : {0, 1, 2}) {
        SCOPED_TRACE(row);
        window.select_item(id::kPageSelector, row);
        // Keyed by the lower-case letter. Indexing creates a missing entry as 0, so a letter that
        // no control claims is compared as 0 below and not skipped.
        std::map<wchar_t, int> controls_of_letter;
        for (HWND child = ::GetWindow(window.handle(), GW_CHILD); child != nullptr;
             child = ::GetWindow(child, GW_HWNDNEXT)) {
            wchar_t kind[16] = {};
            ::GetClassNameW(child, kind, 16);
            // Controls of the other pages are still children of the dialog but hidden, and they
            // take no Alt key then. Edits, lists and combo boxes are passed over because an "&" in
            // their text is plain text. Group boxes are of class Button and so are counted.
            if (!::IsWindowVisible(child) || (std::wcscmp(kind, L"Static") != 0 && std::wcscmp(kind, L"Button") != 0))
                continue;
            wchar_t caption[128] = {};
            ::GetWindowTextW(child, caption, 128);
            // The letter after the first "&" is the Alt key: "E&xit" counts for x and "Tra&y" for
            // y. A caption that ends in "&" has no letter and is passed over.
            if (const wchar_t* mark = std::wcschr(caption, L'&'); mark != nullptr && mark[1] != L'\0')
                ++controls_of_letter[static_cast<wchar_t>(std::towlower(mark[1]))];
        }
        // Exactly one is required, since 0 would mean the bottom button had lost its letter and 2
        // that a page control shares it. "C&onnect / Disconnect" on the Hubs page, for example,
        // takes o and leaves c to "&Connect to all checked".
        for (const wchar_t letter : {L'c', L's', L'x', L'y', L'b'})
            EXPECT_EQ(controls_of_letter[letter], 1) << static_cast<char>(letter);
    }
}

// One record is followed through adding, updating, a refused change and deletion. Each step relies
// on the state the one before it left, so their order matters.
TEST(MainDialog, AddUpdateAndDeleteAHubFromTheEditor) {
    TestDialog window;
    window.select_item(id::kPageSelector, 0);
    window.set_text(id::kAddress, "Hub.Example:4111");
    window.set_text(id::kNick, "bot");
    window.set_text(id::kIgnoredNicks, "Spammer\r\nOther");
    window.click(id::kAddOrUpdate);
    ASSERT_EQ(window.state().hubs.count(), 1u);
    Hub* hub = window.state().hubs.head();
    EXPECT_EQ(hub->settings.address.str(), "Hub.Example:4111");
    EXPECT_EQ(hub->settings.nick.str(), "bot");
    EXPECT_EQ(hub->settings.ignored_nicks.str(), "Spammer\r\nOther");
    // Get and Send come from the editor's boxes, which are ticked by default, and a new hub starts
    // out checked. The comparison is exact, so any further flag would fail it.
    EXPECT_EQ(hub->settings.flags.load(), hub_flag::kGet | hub_flag::kSend | hub_flag::kChecked);
    const HWND list = window.control(id::kHubList);
    ASSERT_EQ(ListView_GetItemCount(list), 1);
    EXPECT_TRUE(ListView_GetCheckState(list, 0));
    // Adding also selects the new hub. The Delete at the end of the test relies on a selected hub.
    EXPECT_EQ(window.state().selected_hub.load(), hub);

    // The same address in another case updates that hub; its box stays as it was.
    window.set_text(id::kAddress, "hub.example:4111");
    window.set_text(id::kNick, "relay");
    ::CheckDlgButton(window.handle(), id::kLogBox, BST_CHECKED);
    window.click(id::kAddOrUpdate);
    EXPECT_EQ(window.state().hubs.count(), 1u);
    EXPECT_EQ(ListView_GetItemCount(list), 1);
    EXPECT_EQ(hub->settings.nick.str(), "relay");
    // The match ignores case, but the address keeps the spelling it was first stored with; only
    // the other fields are taken over from the editor.
    EXPECT_EQ(hub->settings.address.str(), "Hub.Example:4111");
    EXPECT_TRUE(hub->settings.has_flag(hub_flag::kSaveLog));

    // A nick the protocol cannot carry is refused with a box; the hub keeps its nick.
    window.set_text(id::kNick, "two words");
    // The click does not return while the message box is open. It therefore runs as an action
    // inside answer_box, which answers the box and reports what it showed.
    const BoxSeen refusal = answer_box(window.handle(), [&] { window.click(id::kAddOrUpdate); });
    EXPECT_TRUE(refusal.shown);
    EXPECT_EQ(refusal.caption, "Hubweaver");
    EXPECT_EQ(hub->settings.nick.str(), "relay");

    // The pointer hub must not be read after this click: the record has left the list and nothing
    // in this test holds it.
    window.click(id::kDelete);
    EXPECT_EQ(window.state().hubs.count(), 0u);
    EXPECT_EQ(ListView_GetItemCount(list), 0);
}

// Hot tracking: the pointer resting on an item selects it and loads its hub.
TEST(MainDialog, ThePointerRestingOnAHubSelectsIt) {
    TestDialog window([](GlobalState& state) {
        add_hub(state, "one.example", "one");
        add_hub(state, "two.example", "two");
    });
    window.select_item(id::kPageSelector, 0);
    const HWND list = window.control(id::kHubList);
    RECT item{};
    // Takes the middle of the second row's label. The rectangle is in the list's client
    // coordinates, which is also what the mouse messages carry, so the point needs no conversion.
    ListView_GetItemRect(list, 1, &item, LVIR_LABEL);
    const LPARAM at = MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
    ::SendMessageW(list, WM_MOUSEMOVE, 0, at);
    ::SendMessageW(list, WM_MOUSEHOVER, 0, at);
    // The hover message was sent directly, so the test does not have to wait out the system's
    // hover time; only what it set off still has to be served.
    window.serve();
    EXPECT_EQ(ListView_GetNextItem(list, -1, LVNI_SELECTED), 1);
    EXPECT_EQ(window.text(id::kAddress), "two.example");
    EXPECT_EQ(window.state().selected_hub.load(), window.state().hubs.at(1));
}

// The box and the flag are two copies of one state. The test changes the box as a user would and
// checks that the flag follows in both directions.
TEST(MainDialog, TheItemsCheckBoxIsTheHubsCheckedFlag) {
    Hub* hub = nullptr;
    TestDialog window([&](GlobalState& state) { hub = &add_hub(state, "one.example", "one"); });
    const HWND list = window.control(id::kHubList);
    ASSERT_EQ(ListView_GetItemCount(list), 1);
    EXPECT_TRUE(ListView_GetCheckState(list, 0));
    // Setting the state makes the list notify the dialog, just as a click on the box does, and the
    // flag is stored in answer to that.
    ListView_SetCheckState(list, 0, FALSE);
    window.serve();
    EXPECT_FALSE(hub->settings.has_flag(hub_flag::kChecked));
    ListView_SetCheckState(list, 0, TRUE);
    window.serve();
    EXPECT_TRUE(hub->settings.has_flag(hub_flag::kChecked));
    // Selecting the item loads the editor and leaves the box alone.
    window.select_item(id::kHubList, 0);
    // A list reports a selection through the same kind of item-changed notice as a box change. The
    // dialog has to tell the two apart, or selecting a hub could alter its checked flag.
    EXPECT_EQ(window.text(id::kAddress), "one.example");
    EXPECT_TRUE(hub->settings.has_flag(hub_flag::kChecked));
    // Toggling acts on the hub selected above. No worker runs in this test: the request is only
    // recorded, so the hub it named can be compared.
    window.click(id::kToggleConnection);
    ASSERT_EQ(window.toggled().size(), 1u);
    EXPECT_EQ(window.toggled()[0], hub);
    window.click(id::kConnectAllChecked);
    EXPECT_EQ(window.connect_all_calls(), 1);
}

// Each option is stored as soon as its control reports a change; there is no button to apply them,
// and the test presses none.
TEST(MainDialog, OptionsStoreWhatTheirControlsShow) {
    TestDialog window;
    const GlobalSettings& s = window.state().settings;
    const struct {
        const char* typed;
        // The setting has 16 bits, so a number that is too large keeps its low 16 bits: 70000 -
        // 65536 = 4464. Text without a number gives 0, and so does "-3", which does not wrap round
        // to 65533.
        std::uint16_t stored;
    } numbers[] = {{"45", 45}, {"70000", 4464}, {"abc", 0}, {"", 0}, {"-3", 0}};
    for (const auto& [typed, stored] : numbers) {
        SCOPED_TRACE(typed);
        window.set_text(id::kReconnectSeconds, typed);
        EXPECT_EQ(s.reconnect_seconds.load(), stored);
    }
    window.set_text(id::kMessageFormat, "%[nick]: %[msg]");
    EXPECT_EQ(s.message_format.str(), "%[nick]: %[msg]");
    window.set_text(id::kForbiddenWordsAll, "spam\r\nads");
    EXPECT_EQ(s.forbidden_words_all.str(), "spam\r\nads");

    ::SendDlgItemMessageW(window.handle(), id::kPrefixUnit, CB_SETCURSEL, 0, 0);
    // CB_SETCURSEL changes the choice without notifying the dialog, so the notice a user's choice
    // would cause is sent by hand. The first entry is the unit other than pixels and clears the
    // flag.
    window.command(id::kPrefixUnit, CBN_SELCHANGE);
    EXPECT_EQ(s.measure_flags.load() & measure::kPrefixInPixels, 0);

    ::CheckDlgButton(window.handle(), id::kFixedPrefix, BST_UNCHECKED);
    // CheckDlgButton is silent as well. The click that follows makes the dialog read the box as it
    // now stands.
    window.click(id::kFixedPrefix);
    EXPECT_EQ(s.measure_flags.load() & measure::kFixedPrefix, 0);
    // The side of the padding has no meaning without a fixed prefix size, so its radio buttons are
    // disabled.
    EXPECT_FALSE(::IsWindowEnabled(window.control(id::kLeftPadding)));
    EXPECT_NE(s.measure_flags.load() & measure::kLeftPadding, 0);  // the side is kept

    ::CheckRadioButton(window.handle(), id::kLeftPadding, id::kRightPadding, id::kRightPadding);
    window.click(id::kRightPadding);
    // One flag stands for both radio buttons: set means left and clear means right. There is no
    // separate flag for the right side to check.
    EXPECT_EQ(s.measure_flags.load() & measure::kLeftPadding, 0);

    ::CheckDlgButton(window.handle(), id::kSkipIfBanned, BST_UNCHECKED);
    window.click(id::kSkipIfBanned);
    EXPECT_EQ(s.ban_options.load() & ban_option::kSkipIfBanned, 0u);
}

TEST(MainDialog, TheHelpBoxListsTheSixKeywords) {
    TestDialog window;
    window.select_item(id::kPageSelector, 2);
    const BoxSeen help = answer_box(window.handle(), [&] { window.click(id::kFormatHelp); });
    ASSERT_TRUE(help.shown);
    EXPECT_EQ(help.caption, "Message format");
    // The whole text is compared, so the tabs that line up the columns and the CR LF line ends
    // count as much as the words.
    EXPECT_EQ(help.text,
              "Message format can have one of the following keywords:\r\n\r\n"
              "%[halias]\t\t-\thub alias\r\n%[hname]\t\t-\thub name\r\n%[haddr]\t\t-\thub address\r\n"
              "%[nick]\t\t-\tsender nickname\r\n%[mynick]\t\t-\thubweaver's nickname\r\n%[msg]\t\t-\tmessage\r\n");
}

// The three hubs differ in one respect each: the first is logged in and takes messages, the second
// is connected but not logged in, and the third is logged in without the send flag.
TEST(MainDialog, SendGoesToTheChosenHubOrToEveryLoggedInSendHub) {
    Hub* logged_in = nullptr;
    Hub* connecting = nullptr;
    Hub* not_sending = nullptr;
    TestDialog window([&](GlobalState& state) {
        logged_in = &add_hub(state, "a.example", "a");
        connecting = &add_hub(state, "b.example", "b");
        // The flags are given explicitly here in order to leave out kSend.
        not_sending = &add_hub(state, "c.example", "c", hub_flag::kGet | hub_flag::kChecked);
        for (Hub* hub : {logged_in, connecting, not_sending}) hub->current_nick.assign("bot");
        logged_in->state.store(hub_state::kConnected | hub_state::kNormalUser);
        // kConnected alone is a hub whose login has not finished; the kNormalUser bit on the other
        // two is what marks them as logged in.
        connecting->state.store(hub_state::kConnected);
        not_sending->state.store(hub_state::kConnected | hub_state::kNormalUser);
    });
    window.set_text(id::kChatInput, "caf\xC3\xA9 | $5 & more");
    // Nothing has been picked in the selector, so this goes out under "<< ALL >>", where both the
    // login state and the send flag are looked at.
    window.click(id::kSend);
    // The line is emptied once the text is sent, ready for the next message.
    EXPECT_EQ(window.text(id::kChatInput), "");
    // Typed Unicode reaches the Windows-1252 hub as its byte; "|", "$" and "&" are escaped.
    EXPECT_EQ(queued(*logged_in), "<bot> caf\xE9 &#124; &#36;5 &amp; more|");
    EXPECT_EQ(queued(*connecting), "");
    EXPECT_EQ(queued(*not_sending), "");

    // A hub chosen in the selector gets the text whatever its flags.
    ui_win32::Win32WindowOperations operations(window.dialog());
    operations.add_to_hub_selector(*not_sending, "c.example");
    // The selector entry was only posted. Without serving it first, index 1 would not exist yet;
    // index 0 is "<< ALL >>".
    window.serve();
    ::SendDlgItemMessageW(window.handle(), id::kHubSelector, CB_SETCURSEL, 1, 0);
    window.set_text(id::kChatInput, "hi");
    // No selection notice was sent after CB_SETCURSEL, so this also shows that the dialog reads
    // the selector at the moment of sending.
    window.click(id::kSend);
    EXPECT_EQ(queued(*not_sending), "<bot> hi|");

    // Enter on another page sends nothing.
    window.select_item(id::kPageSelector, 0);
    window.set_text(id::kChatInput, "later");
    window.click(id::kSend);
    // Reading the queue does not empty it, so the earlier message is still there and must be the
    // only one. The typed text stays in the input line for when the user returns to Chat.
    EXPECT_EQ(queued(*not_sending), "<bot> hi|");
    EXPECT_EQ(window.text(id::kChatInput), "later");
}

// Follows the calls a hub's worker makes: first that they return without the window's help, then
// what they change once served, then that calls about a deleted hub leave the other hub's row
// alone.
TEST(MainDialog, WorkersCallsArePostedAndNeverWaitForTheWindow) {
    Hub* hub = nullptr;
    Hub* other = nullptr;
    TestDialog window([&](GlobalState& state) {
        hub = &add_hub(state, "a.example", "a");
        other = &add_hub(state, "b.example", "b");
    });
    // The status field shows the selected hub only, so this selection decides which of the two
    // status texts below may appear.
    window.select_item(id::kHubList, 0);
    ui_win32::Win32WindowOperations operations(window.dialog());
    // The window's thread serves nothing while the worker calls: each call returns at once.
    std::thread worker([&] {
        operations.append_console_text("[12:00] <x> h\xC3\xA9llo\r\n");
        operations.add_to_hub_selector(*hub, "a.example");
        operations.set_status_text(*hub, "Connected");
        operations.set_status_text(*other, "not shown: not the selected hub");
        // The count is stored before update_title is called, as the title is made from it.
        window.state().logged_in_count.store(2);
        operations.update_title();
        operations.uncheck_hub_item(*other);
    });
    // The thread that waits here is the window's own. If any call waited for the window to answer,
    // the worker could not finish and the test would hang at this line.
    worker.join();
    EXPECT_FALSE(other->settings.has_flag(hub_flag::kChecked));  // at once, before the window shows it
    // Still empty although the worker is done: reading the text does not run posted calls, and
    // serve() below does.
    EXPECT_EQ(window.text(id::kConsole), "");
    window.serve();
    EXPECT_EQ(window.text(id::kConsole), "[12:00] <x> h\xC3\xA9llo\r\n");
    // Two entries are "<< ALL >>" and the hub just added.
    EXPECT_EQ(::SendDlgItemMessageW(window.handle(), id::kHubSelector, CB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(window.text(id::kStatus), "Connected");
    wchar_t title[64] = {};
    ::GetWindowTextW(window.handle(), title, 64);
    EXPECT_STREQ(title, L"[ 2 ] Hubweaver");
    EXPECT_FALSE(ListView_GetCheckState(window.control(id::kHubList), 1));
    EXPECT_TRUE(ListView_GetCheckState(window.control(id::kHubList), 0));

    // A deleted hub's calls touch nothing. The test goes on calling about the
    // hub, so it holds it as the hub's worker would.
    const HubHold held(*hub);
    window.click(id::kDelete);  // deletes "a", the selected hub
    // Removing a hub that has no entry must not take away another one's. The count of 2 below also
    // shows that deleting a hub in the editor leaves its selector entry in place until
    // remove_from_hub_selector is called.
    operations.remove_from_hub_selector(*other);  // never added
    operations.uncheck_hub_item(*hub);
    window.serve();
    EXPECT_EQ(::SendDlgItemMessageW(window.handle(), id::kHubSelector, CB_GETCOUNT, 0, 0), 2);
    ASSERT_EQ(ListView_GetItemCount(window.control(id::kHubList)), 1);
    // Deleting "a" moved "b" from row 1 to row 0. Its box is ticked again so that the next call
    // has something to spoil: if it went by the row "a" used to have, it would untick "b".
    ListView_SetCheckState(window.control(id::kHubList), 0, TRUE);
    window.serve();
    operations.uncheck_hub_item(*hub);
    window.serve();
    EXPECT_TRUE(ListView_GetCheckState(window.control(id::kHubList), 0));

    // The hub leaves the selector; it was chosen, so "<< ALL >>" is chosen again.
    ::SendDlgItemMessageW(window.handle(), id::kHubSelector, CB_SETCURSEL, 1, 0);
    operations.remove_from_hub_selector(*hub);
    window.state().logged_in_count.store(0);
    operations.update_title();
    window.serve();
    EXPECT_EQ(window.text(id::kHubSelector), "<< ALL >>");
    ::GetWindowTextW(window.handle(), title, 64);
    // After update_title the count is shown even when it is 0, while a freshly opened window has
    // the plain title.
    EXPECT_STREQ(title, L"[ 0 ] Hubweaver");
}

// A worker's calls posted before its hub was deleted hold the record: it is not
// freed (nor its memory given to a new hub) until they have run, and they change
// nothing on screen; then it is freed.
TEST(MainDialog, CallsPostedBeforeADeleteKeepTheRecordUntilTheyRan) {
    TestDialog window([](GlobalState& state) {
        add_hub(state, "one.example", "one");
        add_hub(state, "two.example", "two");
    });
    window.select_item(id::kPageSelector, 0);
    window.select_item(id::kHubList, 1);
    Hub& two = *window.state().hubs.at(1);
    ui_win32::Win32WindowOperations operations(window.dialog());
    // The thread is joined at once, so all three calls are in the queue, and none has run, when
    // the hub is deleted.
    std::thread([&] {
        operations.add_to_hub_selector(two, "two.example");
        operations.set_status_text(two, "Connected, normal user");
        operations.uncheck_hub_item(two);
    }).join();
    ::SendMessageW(window.handle(), WM_COMMAND, MAKEWPARAM(id::kDelete, BN_CLICKED), 0);  // the calls still wait
    // The hub has left the list, but the waiting calls hold its record. reclaim() therefore frees
    // nothing and returns 1, the number still waiting, and allocated() counts 2: this record and
    // the one of "one.example".
    EXPECT_EQ(window.state().hubs.reclaim(), 1u);
    EXPECT_EQ(window.state().hubs.allocated(), 2u);

    // Runs the three calls, which then let go of the record. After that reclaim() can free it and
    // returns 0, and only one record stays allocated.
    window.serve();
    const std::string status_of_one = window.text(id::kStatus);
    // The call that would have added the deleted hub did nothing, so "<< ALL >>" is the only
    // entry.
    EXPECT_EQ(::SendDlgItemMessageW(window.handle(), id::kHubSelector, CB_GETCOUNT, 0, 0), 1);
    EXPECT_NE(status_of_one, "Connected, normal user");
    EXPECT_TRUE(ListView_GetCheckState(window.control(id::kHubList), 0));
    EXPECT_EQ(window.state().hubs.reclaim(), 0u);
    EXPECT_EQ(window.state().hubs.allocated(), 1u);
}

// A worker that learns a hub's security bot adds it to the hub's ignored
// nicks: the editor shows it for the selected hub, so "Add / Update" stores it
// again rather than the list the editor held before. Another hub's learned nick
// leaves the editor alone.
TEST(MainDialog, ANickAWorkerLearnedShowsInTheEditorAndStoringKeepsIt) {
    Hub* shown = nullptr;
    Hub* other = nullptr;
    TestDialog window([&](GlobalState& state) {
        shown = &add_hub(state, "a.example", "a");
        other = &add_hub(state, "b.example", "b");
        shown->settings.ignored_nicks.assign("Spammer\r\n");
    });
    window.select_item(id::kPageSelector, 0);
    window.select_item(id::kHubList, 0);
    ui_win32::Win32WindowOperations operations(window.dialog());
    std::thread([&] {
        for (Hub* hub : {shown, other}) {
            // The worker changes the stored list directly and then tells the window about it. Both
            // hubs must learn the nick, since neither had it.
            EXPECT_TRUE(learn_nick(hub->settings.ignored_nicks, "Hub-Security"));
            operations.ignored_nicks_changed(*hub);
        }
    }).join();
    window.serve();
    EXPECT_EQ(window.text(id::kIgnoredNicks), "Spammer\r\nHub-Security\r\n");
    window.click(id::kAddOrUpdate);
    EXPECT_EQ(shown->settings.ignored_nicks.str(), "Spammer\r\nHub-Security\r\n");
    // This hub was not in the editor, so its list holds just what the worker stored: one line,
    // without the "Spammer" of the hub that was shown.
    EXPECT_EQ(other->settings.ignored_nicks.str(), "Hub-Security\r\n");
}

TEST(MainDialog, TheConsoleIsTrimmedBelowItsLimit) {
    TestDialog window;
    ui_win32::Win32WindowOperations operations(window.dialog());
    // With its CR LF each line has 1000 characters. Seventy of them and the 6 of the last line
    // come to 70006, more than the 65535 allowed below, so trimming has to happen on the way.
    const std::string line(998, 'x');
    for (int k = 0; k < 70; ++k) operations.append_console_text(line + "\r\n");
    operations.append_console_text("last\r\n");
    window.serve();
    const std::string text = window.text(id::kConsole);
    EXPECT_LE(text.size(), 65535u);
    // The lower bound makes sure that trimming keeps a good part of the text rather than emptying
    // the console.
    EXPECT_GE(text.size(), 32768u);
    // The newest line survives whole; it is the older text that gives way.
    EXPECT_EQ(text.substr(text.size() - 6), "last\r\n");
    window.click(id::kClean);
    EXPECT_EQ(window.text(id::kConsole), "");
}

TEST(MainDialog, AStopRequestLeavesTheWindowAlsoWithABoxOpen) {
    TestDialog window;
    // The box is open when the stop request arrives; it closes and the window is left.
    const BoxSeen about = answer_box(
        window.handle(),
        [&] {
            ::PostMessageW(window.handle(), ui_win32::message::kLeave, 0, 0);
            // The leave message was posted first and waits in the queue while this click opens the
            // box. It is then the box's own message loop that hands it to the window, the case
            // this test is about.
            window.click(id::kAbout);
        },
        IDCANCEL);
    EXPECT_TRUE(window.dialog().left());
    // The request was handled inside another loop, so the dialog has to remember it. If it did
    // not, this call would go on waiting for a message that has already been used up.
    window.dialog().run_until_left();  // returns at once
}

// The first window has a scope of its own, so it is gone before the second one opens.
TEST(MainDialog, ExitAndTheEndOfTheSessionLeaveTheWindow) {
    {
        TestDialog window;
        window.click(id::kExit);
        EXPECT_TRUE(window.dialog().left());
    }
    TestDialog window;
    // A true answer agrees to the end of the session; false would hold up the user's logoff.
    EXPECT_TRUE(::SendMessageW(window.handle(), WM_QUERYENDSESSION, 0, 0));
    // Changed from the default of 4, so that reading 9 back proves this window's value was
    // written.
    window.state().settings.max_lines.store(9);
    ::SendMessageW(window.handle(), WM_ENDSESSION, TRUE, 0);
    EXPECT_TRUE(window.dialog().left());
    // Saved before the handler returned: the system may end the process then.
    GlobalState reloaded;
    ASSERT_TRUE(load_settings(reloaded, window.settings_path()));
    EXPECT_EQ(reloaded.settings.max_lines.load(), 9);
}

TEST(MainDialog, SaveSettingsSaysWhetherItSaved) {
    TestDialog window;
    // The message box holds up the click here too, so it is answered from outside.
    const BoxSeen saved = answer_box(window.handle(), [&] { window.click(id::kSaveSettings); });
    EXPECT_EQ(saved.caption, "Save settings");
    EXPECT_EQ(saved.text, "Settings saved successfully");
    // The file itself is looked for as well, so the message alone is not taken as proof.
    EXPECT_TRUE(std::filesystem::exists(window.settings_path()));
}

// Without a notification area (no desktop shell) the window is minimized
// instead of hidden: a hidden window without an icon could never come back.
TEST(MainDialog, TrayHidesTheWindowAndAClickOnTheIconBringsItBack) {
    TestDialog window;
    window.click(id::kTray);
    // Which branch runs depends on whether the system accepted the icon, so the dialog is asked
    // rather than either outcome being assumed.
    if (window.dialog().in_tray()) {
        EXPECT_FALSE(::IsWindowVisible(window.handle()));
    } else {
        EXPECT_TRUE(::IsIconic(window.handle()));
        // Without an icon there is nothing to click, so the rest does not apply.
        return;
    }
    ::SendMessageW(window.handle(), ui_win32::message::kTray, id::kTrayIcon, WM_MOUSEMOVE);
    // The icon reports all mouse events through one message, with the event in lParam. The pointer
    // merely passing over it must not bring the window back.
    EXPECT_FALSE(::IsWindowVisible(window.handle()));
    ::SendMessageW(window.handle(), ui_win32::message::kTray, id::kTrayIcon, WM_RBUTTONUP);
    EXPECT_TRUE(::IsWindowVisible(window.handle()));
    EXPECT_FALSE(window.dialog().in_tray());
}

// The tray icon's tip is the start of the title and, on a line of its own,
// where the settings file and the day logs are, also once the title changes;
// a long title gives way to the folder's line.
TEST(MainDialog, TheTrayTipNamesTheSettingsFolder) {
    // The current folder belongs to the whole process, so it is remembered here and put back at
    // the end for the tests that follow.
    const std::filesystem::path started = std::filesystem::current_path();
    const TempFolder settings_folder;
    std::filesystem::current_path(settings_folder.path());
    // Read after the change of folder, because the text names the folder that is current at the
    // time.
    const std::wstring folder_line = platform::to_utf16(settings_folder_text());
    // Guards the comparisons below: they would prove little if the text did not name the temporary
    // folder.
    ASSERT_NE(settings_folder_text().find(settings_folder.path().filename().string()), std::string::npos);
    // Splits the tip at its first line break and checks the parts: the start of the title before
    // it, the whole folder line after it. A tip without a break ends only this helper and not the
    // test, as the assertion returns from the lambda.
    const auto expect_tip = [&](const std::wstring& tip, const std::wstring& title) {
        const std::size_t line_end = tip.find(L'\n');
        ASSERT_NE(line_end, std::wstring::npos);
        EXPECT_EQ(tip.substr(line_end + 1), folder_line);
        EXPECT_EQ(title.substr(0, line_end), tip.substr(0, line_end));
        // The title part has at most 63 characters. "Hubweaver" puts the break at 9 and the sixty
        // Ts put it at 60.
        EXPECT_EQ(line_end, std::min<std::size_t>(title.size(), 63));
    };
    TestDialog window;
    for (const std::wstring& title : {std::wstring(L"Hubweaver"), std::wstring(60, L'T')}) {
        SCOPED_TRACE(title.size());
        ::SetWindowTextW(window.handle(), title.c_str());
        window.click(id::kTray);
        // Checked before asking whether the icon exists: the tip is made in either case.
        expect_tip(window.dialog().tray_tip(), title);
        if (window.dialog().in_tray()) {
            // This replaces the title set by the test with the dialog's own, so the title is read
            // back and the tip must have followed it.
            window.dialog().refresh_title();
            wchar_t now[256] = {};
            ::GetWindowTextW(window.handle(), now, 256);
            expect_tip(window.dialog().tray_tip(), now);
            ::SendMessageW(window.handle(), ui_win32::message::kTray, id::kTrayIcon, WM_RBUTTONUP);
        } else {
            ::ShowWindow(window.handle(), SW_RESTORE);
        }
    }
    // Done before settings_folder is destroyed at the end of the scope, since Windows does not
    // remove a folder that is some process's current one.
    std::filesystem::current_path(started);
}

// The end of a label edit, as the list reports it: the text the user left in the box.
LRESULT end_label_edit(TestDialog& window, int row, const wchar_t* text) {
    // Built by hand because the test does not type into the list's edit box. The header says which
    // control reports and what, and the item carries the row and the new text.
    NMLVDISPINFOW edit{};
    edit.hdr.hwndFrom = window.control(id::kHubList);
    edit.hdr.idFrom = id::kHubList;
    edit.hdr.code = LVN_ENDLABELEDITW;
    edit.item.iItem = row;
    // The structure wants a pointer to writable text. The message is sent and not posted, so the
    // text and the structure only have to last until the call returns.
    edit.item.pszText = const_cast<wchar_t*>(text);
    ::SendMessageW(window.handle(), WM_NOTIFY, id::kHubList, reinterpret_cast<LPARAM>(&edit));
    window.serve();
    // The item shows the alias the hub has now.
    wchar_t shown[128] = {};
    ListView_GetItemText(window.control(id::kHubList), row, 0, shown, 128);
    // The row is used as the hub's position in the list, so both must be in the same order. The
    // alias is stored as bytes and is widened before comparing, which lets the check hold after an
    // accepted and after a refused name.
    EXPECT_EQ(std::wstring(shown),
              ui_win32::wide_from_bytes(window.state().hubs.at(static_cast<std::size_t>(row))->settings.alias.str()));
    // A dialog procedure gives the result of a notification through this window field, as its own
    // return value only says whether it handled the message.
    return ::GetWindowLongPtrW(window.handle(), DWLP_MSGRESULT);
}

TEST(MainDialog, ARenamedHubTakesItsNewAliasUnlessAnotherHubHasThatName) {
    Hub* first = nullptr;
    TestDialog window([&](GlobalState& state) {
        first = &add_hub(state, "one.example", "one");
        add_hub(state, "two.example", "two");
    });
    end_label_edit(window, 0, L"Gr\u00FC\u00DFe");
    // The literal is split because a hex escape takes in every hex digit after it: written
    // together, the "e" would become part of \xDF.
    EXPECT_EQ(first->settings.alias.str(), "Gr\xFC\xDF" "e");  // Windows-1252 in the record
    // Another hub's alias (or address) is refused with a box; the item shows the alias kept.
    const BoxSeen refusal = answer_box(window.handle(), [&] { end_label_edit(window, 0, L"two"); });
    EXPECT_TRUE(refusal.shown);
    EXPECT_EQ(first->settings.alias.str(), "Gr\xFC\xDF" "e");
    // A cancelled edit changes nothing.
    NMLVDISPINFOW cancelled{};
    // The structure is zeroed, so the text pointer is null, which is how a list view reports a
    // cancelled edit. The row is 0, the hub renamed above.
    cancelled.hdr.idFrom = id::kHubList;
    cancelled.hdr.code = LVN_ENDLABELEDITW;
    ::SendMessageW(window.handle(), WM_NOTIFY, id::kHubList, reinterpret_cast<LPARAM>(&cancelled));
    EXPECT_EQ(first->settings.alias.str(), "Gr\xFC\xDF" "e");
}

// What a command changes in a running window bridge shows in the window.
TEST(MainDialog, ChangesMadeByCommandsShowInTheWindow) {
    TestDialog window([](GlobalState& state) { add_hub(state, "one.example", "one"); });
    window.select_item(id::kHubList, 0);
    ui_win32::WindowControl control(window.dialog());
    // The hub is added and the other one's nick changed directly in the state, as a command would
    // do it. The window knows of neither until hubs_changed() is called.
    Hub& added = add_hub(window.state(), "two.example", "two");
    window.state().hubs.at(0)->settings.nick.assign("renamed");
    control.hubs_changed();
    const HWND list = window.control(id::kHubList);
    ASSERT_EQ(ListView_GetItemCount(list), 2);
    // The record also learns the row it is shown in.
    EXPECT_EQ(added.list_index.load(), 1);
    EXPECT_EQ(window.text(id::kNick), "renamed");  // the selected hub's editor, loaded again
    // The list is brought up to date without losing the user's selection.
    EXPECT_EQ(ListView_GetNextItem(list, -1, LVNI_SELECTED), 0);

    // store_option changes the stored setting only. The name has to be one that find_global_option
    // knows, as its result is dereferenced without a test.
    store_option(window.state(), *find_global_option("lines"), OptionValue{9, {}});
    store_option(window.state(), *find_global_option("prefix-padding"), OptionValue{0, {}});
    control.options_changed();
    EXPECT_EQ(window.text(id::kMaxLines), "9");
    // The 0 stored for "prefix-padding" means right. Both radio buttons are checked because they
    // must change together.
    EXPECT_TRUE(window.checked(id::kRightPadding));
    EXPECT_FALSE(window.checked(id::kLeftPadding));
    EXPECT_EQ(window.state().settings.max_lines.load(), 9);  // showing stores nothing else
}

// Measures the same font a second time, directly with the system, and compares a few bytes with
// the table: a wide and a narrow letter, the space and one byte above 127.
TEST(FontMetrics, EachByteIsMeasuredInTheChosenFont) {
    TestDialog window;
    LOGFONTW font{};
    // A negative height asks for the size of the characters themselves; a positive one would
    // include the space above them.
    font.lfHeight = -11;
    std::wcscpy(font.lfFaceName, L"Tahoma");
    GlobalSettings& settings = window.state().settings;
    ui_win32::measure_width_table(window.handle(), font, settings);
    const HDC context = ::GetDC(window.handle());
    // Made from the same description as the table's font. If the system lacks the face and
    // substitutes another, both measurements get the same substitute and the test still holds.
    const HFONT made = ::CreateFontIndirectW(&font);
    // The earlier font is kept to be selected again below, because a font must not be deleted
    // while a device context still uses it.
    const HGDIOBJ previous = ::SelectObject(context, made);
    for (const char byte : {'W', 'i', ' ', '\xE9'}) {
        SIZE extent{};
        ::GetTextExtentPoint32A(context, &byte, 1, &extent);
        // Where char is signed, '\xE9' is -23 and would index in front of the table; as an
        // unsigned char it is 233.
        EXPECT_EQ(settings.width_table[static_cast<unsigned char>(byte)].load(), extent.cx) << byte;
    }
    ::SelectObject(context, previous);
    ::DeleteObject(made);
    ::ReleaseDC(window.handle(), context);
    // Rules out a table filled with one and the same width, as the face is a proportional one.
    EXPECT_GT(settings.width_table['W'].load(), settings.width_table['i'].load());
}

// Opens the system's font dialog twice, first cancelling it and then accepting it with nothing
// changed.
TEST(FontMetrics, TheChooserSetsTheFaceAndCancellingChangesNoWidth) {
    TestDialog window;
    window.select_item(id::kPageSelector, 2);
    GlobalSettings& settings = window.state().settings;
    const std::uint16_t before = settings.width_table['W'].load();
    // The result is not needed; what counts is that the table and the face name below are as they
    // were.
    answer_box(window.handle(), [&] { window.click(id::kChooseFont); }, IDCANCEL);
    EXPECT_EQ(settings.width_table['W'].load(), before);
    EXPECT_EQ(window.text(id::kFontFace), "Microsoft Sans Serif");
    const BoxSeen chooser = answer_box(window.handle(), [&] { window.click(id::kChooseFont); }, IDOK);
    EXPECT_TRUE(chooser.shown);
    // Which face comes back can depend on the fonts installed, so no name is expected. The edit
    // has to agree with the stored name, and the name must not be empty.
    EXPECT_EQ(window.text(id::kFontFace), window.state().font_face_name.str());
    EXPECT_NE(window.text(id::kFontFace), "");
}

}  // namespace
}  // namespace hw::test
