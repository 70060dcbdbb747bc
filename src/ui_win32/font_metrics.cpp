/*
 * Lets the user pick a font and turns it into the width table. FontChooser keeps the last font
 * structure between openings, and an accepted choice is stored, shown, measured and then applied
 * to the hub prefixes, in that order. A cancelled one leaves the stored settings alone.
 */
#include "ui_win32/font_metrics.h"

#include <commdlg.h>

#include <cwchar>

#include "core/global_state.h"
#include "relay/hub_prefix.h"
#include "ui_win32/control_ids.h"
#include "ui_win32/wide_text.h"

namespace hw::ui_win32 {

namespace {
// A negative height asks GDI for the character height, without the internal leading a positive
// cell height includes.
constexpr LONG kChooserHeight = -11;
constexpr int kChooserPointSize = 10;
}  // namespace

void measure_width_table(HWND window, const LOGFONTW& font, GlobalSettings& settings) {
    const HDC context = ::GetDC(window);
    const HFONT made = ::CreateFontIndirectW(&font);
    // Kept to be put back at the end, since a font must not be deleted while it is selected into a
    // device context.
    const HGDIOBJ previous = ::SelectObject(context, made);
    for (int byte = 0; byte < 256; ++byte) {
        const char one = static_cast<char>(byte);
        SIZE extent{};
        ::GetTextExtentPoint32A(context, &one, 1, &extent);
        // Each entry is stored on its own, so a concurrent reader may meet old and new widths side
        // by side.
        settings.width_table[static_cast<std::size_t>(byte)].store(static_cast<std::uint16_t>(extent.cx),
                                                                   std::memory_order_relaxed);
    }
    ::SelectObject(context, previous);
    ::DeleteObject(made);
    ::ReleaseDC(window, context);
}

void FontChooser::set_up(HWND dialog) {
    dialog_ = dialog;
    const std::wstring face = wide_from_bytes(state_.font_face_name.str());
    // Copies one unit less than the array holds; the zero-initialized structure supplies the end
    // mark.
    std::wcsncpy(chosen_.lfFaceName, face.c_str(), LF_FACESIZE - 1);
    set_control_text(dialog, id::kFontFace, face);
}

bool FontChooser::choose() {
    // Reset at each opening, because the chooser writes the user's last size into the structure.
    chosen_.lfHeight = kChooserHeight;
    wchar_t style[256] = {};
    const std::wstring last_style = wide_from_bytes(state_.settings.font_style.str());
    std::wcsncpy(style, last_style.c_str(), 255);
    CHOOSEFONTW chooser{};
    chooser.lStructSize = sizeof(chooser);
    chooser.hwndOwner = dialog_;
    chooser.lpLogFont = &chosen_;
    chooser.iPointSize = kChooserPointSize;
    chooser.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_EFFECTS | CF_FORCEFONTEXIST;
    chooser.hInstance = ::GetModuleHandleW(nullptr);
    chooser.lpszStyle = style;
    if (!::ChooseFontW(&chooser)) return false;
    state_.font_face_name.assign(bytes_from_wide(chosen_.lfFaceName));
    state_.settings.font_style.assign(bytes_from_wide(style));
    set_control_text(dialog_, id::kFontFace, chosen_.lfFaceName);
    measure_width_table(dialog_, chosen_, state_.settings);
    compute_all_hub_prefixes(state_);
    return true;
}

}  // namespace hw::ui_win32
