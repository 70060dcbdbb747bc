#pragma once
// The Windows window's edge between the core's bytes and the controls' wide
// (UTF-16) text, and small helpers for its controls. Record texts are
// Windows-1252: each byte shows as one character, and a character
// Windows-1252 cannot hold is stored as "?".

#include <windows.h>

#include <string>
#include <string_view>

namespace hw::ui_win32 {

std::wstring wide_from_bytes(std::string_view bytes);
std::string bytes_from_wide(std::wstring_view text);

// A control's whole text, and a new text for it.
std::wstring control_text(HWND dialog, int id);
void set_control_text(HWND dialog, int id, const std::wstring& text);

// Whether a check box (or a button drawn as one) is checked.
bool is_checked(HWND dialog, int id);
void set_checked(HWND dialog, int id, bool checked);

// A list view's one column (its header hidden by the list's style).
void insert_only_column(HWND list, const wchar_t* caption, int width);

}  // namespace hw::ui_win32
