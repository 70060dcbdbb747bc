/*
 * Opens the real main dialog over a state of its own and drives it from the test's thread. No
 * message loop runs in the background, so the helpers that act on a control finish by serving the
 * queue. An action that blocks inside a modal box needs answer_box instead: a timer served by the
 * box's own loop finds the box, records its texts and posts the answer.
 */
#include "test_dialog.h"

#include <commctrl.h>

#include "core/settings_file.h"
#include "platform/utf16_windows.h"

namespace hw::test {

TestDialog::TestDialog(const std::function<void(GlobalState&)>& prepare, std::function<void(Hub&)> toggle)
    : state_(std::make_unique<GlobalState>()), toggle_(std::move(toggle)) {
    load_settings(*state_, settings_path());
    // Runs before the logs and the dialog are built, so both start from what the test put in the
    // state.
    if (prepare) prepare(*state_);
    logs_ = std::make_unique<DayLogs>(state_->settings, conversion_, folder_.path(), clock_.local_time());
    dialog_ = std::make_unique<ui_win32::MainDialog>(ui_win32::DialogSetup{
        *state_, *logs_, clock_, conversion_, settings_path(), [this](Hub& hub) {
            toggled_.push_back(&hub);
            if (toggle_) toggle_(hub);
        },
        [this] { ++connect_all_calls_; }});
    dialog_->create();
    serve();
}

TestDialog::~TestDialog() {
    // The dialog's callback writes to toggled_, which is declared after dialog_ and would
    // otherwise be destroyed before it.
    dialog_.reset();
    serve();
}

void TestDialog::serve() {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        // IsDialogMessageW has already dispatched what it accepts; going on would deliver the
        // message twice.
        if (handle() != nullptr && ::IsDialogMessageW(handle(), &message)) continue;
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

bool TestDialog::serve_until(const std::function<bool()>& done) {
    const ULONGLONG until = ::GetTickCount64() + 10000;
    for (;;) {
        serve();
        // Tested before the deadline, so a condition met during the last wait still counts.
        if (done()) return true;
        if (::GetTickCount64() > until) return false;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

void TestDialog::click(int id) { command(id, BN_CLICKED); }

void TestDialog::command(int id, int code) {
    ::SendMessageW(handle(), WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(control(id)));
    serve();
}

std::string TestDialog::text(int id) {
    const int length = ::GetWindowTextLengthW(control(id));
    std::wstring wide(static_cast<std::size_t>(length) + 1, L'\0');
    // The reported length may exceed the real one, so the string is cut to the count copied.
    wide.resize(static_cast<std::size_t>(::GetWindowTextW(control(id), wide.data(), length + 1)));
    return platform::to_utf8(wide);
}

// An edit's text is replaced as typing replaces it, so a multi-line edit
// reports the change too (it does not for WM_SETTEXT).
void TestDialog::set_text(int id, const std::string& utf8) {
    ::SendMessageW(control(id), EM_SETSEL, 0, -1);
    ::SendMessageW(control(id), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(platform::to_utf16(utf8).c_str()));
    serve();
}

void TestDialog::select_item(int list, int row) {
    ListView_SetItemState(control(list), row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    serve();
}

namespace {

struct BoxWatch {
    HWND owner;
    int answer;
    BoxSeen seen;
};
// A timer callback receives no pointer from its caller, hence this global; it is set only while
// answer_box runs its action.
BoxWatch* watching = nullptr;

std::string window_text(HWND window) {
    wchar_t text[4096] = {};
    ::GetWindowTextW(window, text, 4096);
    return platform::to_utf8(text);
}

// Looks for the box on each tick of a thread timer, which the box's own loop serves.
void CALLBACK look_for_box(HWND, UINT, UINT_PTR, DWORD) {
    if (watching == nullptr || watching->seen.shown) return;
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND window, LPARAM) -> BOOL {
            if (window == watching->owner || ::GetWindow(window, GW_OWNER) != watching->owner ||
                !::IsWindowVisible(window))
                return TRUE;
            // The texts are read before the answer is posted, since the answer may close the box.
            watching->seen = {window_text(window), window_text(::GetDlgItem(window, 0xFFFF)), true};
            ::PostMessageW(window, WM_COMMAND, static_cast<WPARAM>(watching->answer), 0);
            return FALSE;
        },
        0);
}

}  // namespace

BoxSeen answer_box(HWND owner, const std::function<void()>& action, int answer) {
    BoxWatch watch{owner, answer, {}};
    watching = &watch;
    // Without a window the requested id is ignored, so KillTimer needs the returned one.
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 50, &look_for_box);
    action();
    ::KillTimer(nullptr, timer);
    watching = nullptr;
    return watch.seen;
}

}  // namespace hw::test
