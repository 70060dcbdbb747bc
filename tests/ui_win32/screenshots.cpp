// Opens the window on one page (hubs, chat or options), filled with a few
// example hubs and some chat, prints where it lies on the screen ("WxH+X+Y",
// frame and title included) and keeps it open for a few seconds, so that
// scripts/screenshots-windows can take its picture from the display.

#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstring>

#include "test_dialog.h"
#include "ui_win32/control_ids.h"

int main(int argc, char** argv) {
    using namespace hw;
    const char* pages[] = {"hubs", "chat", "options"};
    // Stays -1 unless exactly one argument matches a name. The index is also the row picked in the
    // page selector below, so the names must keep the order of its rows: "chat" gives 1.
    int page = -1;
    for (int k = 0; k < 3; ++k)
        if (argc == 2 && std::strcmp(argv[1], pages[k]) == 0) page = k;
    if (page < 0) {
        std::fprintf(stderr, "usage: %s hubs|chat|options\n", argv[0]);
        return 2;
    }
    // TestDialog calls this function before it creates the window, so the hubs are already in the
    // state when the window opens.
    test::TestDialog t([](GlobalState& state) {
        const struct {
            const char* address;
            const char* alias;
            std::uint32_t flags;
            std::uint32_t state;
        } hubs[] = {
            {"dchub://main.example.net:411", "Main", 0x47, hub_state::kConnected | hub_state::kNormalUser},
            {"chat.example.org", "Lounge", 0x43, hub_state::kConnected | hub_state::kOperator},
            {"files.example.com:1411", "Files", 0x46, hub_state::kNotConnected},
        };
        for (const auto& h : hubs) {
            Hub& hub = test::add_hub(state, h.address, h.alias, h.flags);
            hub.settings.nick.assign("weaver");
            hub.settings.password.assign("secret");
            hub.settings.ignored_nicks.assign("Hub-Security\r\nOpChat");
            hub.settings.forbidden_words.assign("spam\r\nfree money");
            hub.state.store(h.state);
        }
        // Agrees with the table above, where two of the three entries carry kConnected.
        state.logged_in_count.store(2);
    });
    ui_win32::ChatPage& chat = t.dialog().chat_page();
    // Indices 0 and 1 are the two connected hubs of the table; the third is not connected and gets
    // no entry here.
    chat.add_hub(*t.state().hubs.at(0), L"dchub://main.example.net:411");
    chat.add_hub(*t.state().hubs.at(1), L"chat.example.org");
    chat.append_console_text(
        "[14:02] Main: Connected, normal user\r\n"
        "[14:02] Lounge: Connected, operator\r\n"
        "[14:03] Main: <alice> good morning, everyone\r\n"
        "[14:03] Lounge: <bob> morning alice, coffee is on\r\n"
        "[14:04] Main: <carol> has anyone seen the new release?\r\n"
        "[14:05] Lounge: <dave> yes, it came out last night\r\n"
        "[14:05] Main: <alice> thanks, downloading now \xE2\x9C\x93\r\n");
    t.dialog().refresh_title();
    t.select_item(ui_win32::id::kPageSelector, page);
    if (page == 0) t.select_item(ui_win32::id::kHubList, 0);
    ::SetFocus(::GetDlgItem(t.handle(), ui_win32::id::kPageSelector));
    // Handles what the changes above left in the queue before the window is measured and
    // announced.
    t.serve();
    RECT frame{};
    ::GetWindowRect(t.handle(), &frame);
    std::printf("%ldx%ld+%ld+%ld\n", frame.right - frame.left, frame.bottom - frame.top, frame.left, frame.top);
    // Output to a pipe or file is buffered, so without the flush the reader would get the line
    // only at exit, when the window is gone.
    std::fflush(stdout);
    const DWORD until = ::GetTickCount() + 5000;
    while (::GetTickCount() < until) {
        // The window keeps painting while its picture is taken; the wait below ends on new input
        // or after 50 ms, so the loop does not spin.
        t.serve();
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
    return 0;
}
