#include "ui_win32/wide_text.h"

#include <commctrl.h>

namespace hw::ui_win32 {

namespace {
constexpr UINT kRecordCodePage = 1252;
}

std::wstring wide_from_bytes(std::string_view bytes) {
    if (bytes.empty()) return {};
    const int size = static_cast<int>(bytes.size());
    std::wstring text(static_cast<std::size_t>(::MultiByteToWideChar(kRecordCodePage, 0, bytes.data(), size, nullptr, 0)),
                      L'\0');
    ::MultiByteToWideChar(kRecordCodePage, 0, bytes.data(), size, text.data(), static_cast<int>(text.size()));
    return text;
}

std::string bytes_from_wide(std::wstring_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    std::string bytes(
        static_cast<std::size_t>(::WideCharToMultiByte(kRecordCodePage, 0, text.data(), size, nullptr, 0, "?", nullptr)),
        '\0');
    ::WideCharToMultiByte(kRecordCodePage, 0, text.data(), size, bytes.data(), static_cast<int>(bytes.size()), "?",
                          nullptr);
    return bytes;
}

std::wstring control_text(HWND dialog, int id) {
    const HWND control = ::GetDlgItem(dialog, id);
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return text;
}

void set_control_text(HWND dialog, int id, const std::wstring& text) { ::SetDlgItemTextW(dialog, id, text.c_str()); }

bool is_checked(HWND dialog, int id) { return ::IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

void set_checked(HWND dialog, int id, bool checked) {
    ::CheckDlgButton(dialog, id, checked ? BST_CHECKED : BST_UNCHECKED);
}

void insert_only_column(HWND list, const wchar_t* caption, int width) {
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.cx = width;
    column.pszText = const_cast<wchar_t*>(caption);
    ListView_InsertColumn(list, 0, &column);
}

}  // namespace hw::ui_win32
