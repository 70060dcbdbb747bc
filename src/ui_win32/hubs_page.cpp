/*
 * Keeps the hub list control, the hub editor and the stored hubs in step. Each list item carries
 * its hub's address, by which rows and hubs are found from each other. Selecting a row raises a
 * notification that makes its hub the selected one and loads the editor; ticking its box raises
 * one that changes the hub's checked flag. While filling_ is set those notifications are ignored,
 * so that rebuilding the list does not write back to the hubs. Storing and renaming first ask for
 * a list of problems and go ahead only when it is empty.
 */
#include "ui_win32/hubs_page.h"

#include <algorithm>

#include "console/window_title.h"
#include "control/hub_operations.h"
#include "control/window_controls.h"
#include "core/global_state.h"
#include "core/hub_encoding.h"
#include "hubs/status_line.h"
#include "platform/utf16_windows.h"
#include "ui_win32/control_ids.h"
#include "ui_win32/wide_text.h"

namespace hw::ui_win32 {

namespace {

using namespace window_controls;

constexpr int kColumnWidth = 100;
// State image numbers of a list view with check boxes start at 1; 0 means the item has no image.
constexpr int kUnchecked = 1;
constexpr int kChecked = 2;

// The position in this array is the bit number in flag_bits: kLogBox at index 2 stands for 1 << 2,
// or 4. Reordering the entries would exchange the hubs' flags.
constexpr int kFlagBoxes[6] = {id::kGetBox,   id::kSendBox,  id::kLogBox,
                               id::kFloodBox, id::kSpamBox,  id::kPrefixBox};

// The image number sits in bits 12 to 15 of the item state, so 0x2000 gives 2, a ticked box.
int state_image(UINT state) { return static_cast<int>((state & LVIS_STATEIMAGEMASK) >> 12); }

}  // namespace

void HubsPage::set_up(HWND dialog) {
    dialog_ = dialog;
    list_ = ::GetDlgItem(dialog, id::kHubList);
    const DWORD styles = LVS_EX_CHECKBOXES | LVS_EX_TRACKSELECT | LVS_EX_FULLROWSELECT | LVS_EX_UNDERLINECOLD;
    ListView_SetExtendedListViewStyleEx(list_, styles, styles);
    insert_only_column(list_, L"Hubs", kColumnWidth);

    const HWND encoding = ::GetDlgItem(dialog, id::kEncoding);
    // Filled before fill_editor() chooses a row, and in the order of hub_encodings(), because
    // editor_fields() uses the chosen row as an index into it.
    for (const EncodingInfo& info : hub_encodings())
        ::SendMessageW(encoding, CB_ADDSTRING, 0,
                       reinterpret_cast<LPARAM>(platform::to_utf16(info.name).c_str()));
    fill_editor(default_editor_fields());

    const struct {
        int id;
        std::size_t limit;
    } limits[] = {{id::kAddress, kAddressLimit},       {id::kNick, kNickLimit},
                  {id::kPassword, kPasswordLimit},     {id::kPrefixText, kPrefixTextLimit},
                  {id::kIgnoredNicks, kWordListLimit}, {id::kForbiddenWords, kWordListLimit}};
    for (const auto& [control, limit] : limits) ::SendDlgItemMessageW(dialog, control, EM_LIMITTEXT, limit, 0);
    fill_list();
}

void HubsPage::fill_list() {
    // Inserting an item and setting its box both raise LVN_ITEMCHANGED, which would otherwise be
    // taken for the user's action.
    filling_ = true;
    int row = 0;
    state_.hubs.for_each([&](Hub& hub) {
        insert_item(row, hub);
        // Each hub records its own row, so whatever inserts or removes rows must keep list_index
        // up to date.
        hub.list_index.store(row);
        ++row;
    });
    filling_ = false;
}

void HubsPage::insert_item(int row, Hub& hub) {
    const std::wstring alias = wide_from_bytes(hub.settings.alias.str());
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = row;
    item.pszText = const_cast<wchar_t*>(alias.c_str());
    item.lParam = reinterpret_cast<LPARAM>(&hub);
    const int at = ListView_InsertItem(list_, &item);
    // Set after the insertion, since a list with check boxes gives a new item its own state image.
    set_check_image(at, hub.settings.has_flag(hub_flag::kChecked));
}

void HubsPage::set_check_image(int row, bool checked) {
    ListView_SetItemState(list_, row, INDEXTOSTATEIMAGEMASK(checked ? kChecked : kUnchecked), LVIS_STATEIMAGEMASK);
}

// Rebuilds the whole list, then restores the selection if that hub is still among the stored ones.
void HubsPage::show_hub_list() {
    filling_ = true;
    ListView_DeleteAllItems(list_);
    filling_ = false;
    fill_list();
    Hub* selected = state_.selected_hub.load();
    if (selected == nullptr || state_.hubs.position_of(*selected) < 0) return;
    // Set again because fill_list() has cleared it. The selection therefore raises no load of its
    // own, and load_editor() is called directly.
    filling_ = true;
    select_row(row_of(*selected));
    filling_ = false;
    load_editor(*selected);
}

// Searches by the address kept in the item, starting before the first row; gives -1 when the hub
// has no item.
int HubsPage::row_of(const Hub& hub) const {
    LVFINDINFOW find{};
    find.flags = LVFI_PARAM;
    find.lParam = reinterpret_cast<LPARAM>(&hub);
    return ListView_FindItem(list_, -1, &find);
}

// A negative row gives null, so the result of selected_row() can be passed in unchecked when
// nothing is selected.
Hub* HubsPage::hub_at(int row) const {
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    if (row < 0 || !ListView_GetItem(list_, &item)) return nullptr;
    return reinterpret_cast<Hub*>(item.lParam);
}

int HubsPage::selected_row() const { return ListView_GetNextItem(list_, -1, LVNI_SELECTED); }

// Outside filling_, newly selecting a row also runs on_item_changed(), which stores the selected
// hub and loads the editor. add_or_update() and delete_selected() depend on that.
void HubsPage::select_row(int row) {
    if (row < 0) return;
    ListView_SetItemState(list_, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_EnsureVisible(list_, row, FALSE);
}

// A text for a hub that is not selected is dropped; load_editor() builds the status line afresh
// when that hub is selected.
void HubsPage::show_status_text(const Hub& hub, const std::wstring& text) {
    if (state_.selected_hub.load() == &hub) set_control_text(dialog_, id::kStatus, text);
}

void HubsPage::uncheck_hub(const Hub& hub) {
    const int row = row_of(hub);
    // A hub without an item is passed over. The image change is notified like a click, so it also
    // reaches set_hub_checked().
    if (row >= 0) set_check_image(row, false);
}

void HubsPage::show_ignored_nicks(const Hub& hub) {
    if (state_.selected_hub.load() == &hub)
        set_control_text(dialog_, id::kIgnoredNicks, wide_from_bytes(editor_fields_of(hub).ignored_nicks));
}

bool HubsPage::on_command(int id, int code) {
    switch (id) {
        case id::kAddOrUpdate:
            add_or_update();
            return true;
        case id::kDelete:
            delete_selected();
            return true;
        case id::kToggleConnection:
            if (Hub* hub = hub_at(selected_row())) toggle_connection_(*hub);
            return true;
        // The prefix text can be edited only while its box is ticked; unticking leaves the text in
        // place.
        case id::kPrefixBox:
            ::EnableWindow(::GetDlgItem(dialog_, id::kPrefixText), is_checked(dialog_, id::kPrefixBox));
            return true;
        case id::kAliasLabel:
            if (code == STN_CLICKED || code == STN_DBLCLK) edit_alias();
            return true;
        case id::kAddress:
            // Setting the text from code can raise EN_CHANGE as well, so this may also run while
            // load_editor() fills the box; fill_editor() then settles the kind and the encoding.
            if (code == EN_CHANGE) follow_address_kind();
            return true;
        default:
            return false;
    }
}

bool HubsPage::on_notify(const NMHDR& header, LRESULT& result) {
    if (header.idFrom != static_cast<UINT_PTR>(id::kHubList)) return false;
    switch (header.code) {
        case LVN_ITEMCHANGED:
            on_item_changed(reinterpret_cast<const NMLISTVIEW&>(header));
            return true;
        // The edit control exists only while a label is being edited, so its limit has to be set
        // at each start.
        case LVN_BEGINLABELEDITW:
            ::SendMessageW(ListView_GetEditControl(list_), EM_LIMITTEXT, kAliasLimit, 0);
            result = FALSE;  // the edit may start
            return true;
        case LVN_ENDLABELEDITW:
            result = end_alias_edit(reinterpret_cast<const NMLVDISPINFOW&>(header));
            return true;
        default:
            return false;
    }
}

void HubsPage::on_item_changed(const NMLISTVIEW& change) {
    // Passes over changes made while filling, changes of something other than state, and
    // notifications that name no single item.
    if (filling_ || (change.uChanged & LVIF_STATE) == 0 || change.iItem < 0) return;
    Hub* hub = reinterpret_cast<Hub*>(change.lParam);
    if (hub == nullptr) hub = hub_at(change.iItem);
    if (hub == nullptr) return;
    // Acts only on the step from unselected to selected. Losing the selection leaves selected_hub
    // as it was until another row is selected.
    if ((change.uNewState & LVIS_SELECTED) != 0 && (change.uOldState & LVIS_SELECTED) == 0) {
        state_.selected_hub.store(hub);
        load_editor(*hub);
    }
    // Only a change of the box itself: a selection change says nothing of it.
    if (((change.uNewState ^ change.uOldState) & LVIS_STATEIMAGEMASK) == 0) return;
    // Ticking a box goes from 0x1000 to 0x2000: the masked bits differ and the image is 2.
    // Selecting and focusing an unticked row goes from 0x1000 to 0x1003, which differs only
    // outside the mask and has already returned.
    const int image = state_image(change.uNewState);
    // Image 0, an item that has no box yet, says nothing of the flag and is ignored.
    if (image == kChecked || image == kUnchecked) set_hub_checked(*hub, image == kChecked);
}

void HubsPage::load_editor(const Hub& hub) {
    // The address goes in first, because fill_editor() reads it back from the control to learn the
    // hub's protocol.
    set_control_text(dialog_, id::kAddress, wide_from_bytes(hub.settings.address.str()));
    fill_editor(editor_fields_of(hub));
    set_control_text(dialog_, id::kStatus, wide_from_bytes(status_line_of(hub)));
}

void HubsPage::fill_editor(const HubEditorFields& fields) {
    set_control_text(dialog_, id::kNick, wide_from_bytes(fields.nick));
    set_control_text(dialog_, id::kPassword, wide_from_bytes(fields.password));
    set_control_text(dialog_, id::kPrefixText, wide_from_bytes(fields.prefix_text));
    set_control_text(dialog_, id::kIgnoredNicks, wide_from_bytes(fields.ignored_nicks));
    set_control_text(dialog_, id::kForbiddenWords, wide_from_bytes(fields.forbidden_words));
    for (int bit = 0; bit < 6; ++bit) set_checked(dialog_, kFlagBoxes[bit], (fields.flag_bits & (1u << bit)) != 0);
    ::EnableWindow(::GetDlgItem(dialog_, id::kPrefixText), (fields.flag_bits & hub_flag::kPrefixText) != 0);
    // The fields are the hub's as stored: its address's kind proposes nothing.
    address_kind_ = hub_protocol_of(bytes_from_wide(control_text(dialog_, id::kAddress)));
    // The row to return to should the address be changed to an NMDC one: the stored encoding for
    // an NMDC hub, Windows-1252 for the others. The box itself shows the stored encoding in either
    // case.
    chosen_encoding_ = hub_encoding_row(address_kind_ == HubProtocol::Nmdc ? fields.encoding : HubEncoding::Windows1252);
    ::EnableWindow(::GetDlgItem(dialog_, id::kEncoding), address_kind_ != HubProtocol::Adc);
    ::SendDlgItemMessageW(dialog_, id::kEncoding, CB_SETCURSEL, static_cast<WPARAM>(hub_encoding_row(fields.encoding)), 0);
}

// An ADC hub's text is UTF-8 by definition: its encoding cannot be chosen. An
// IRC channel's is UTF-8 unless the user chooses another.
void HubsPage::follow_address_kind() {
    const HubProtocol kind = hub_protocol_of(bytes_from_wide(control_text(dialog_, id::kAddress)));
    // Most keystrokes leave the kind as it is, and the user's encoding must then stay untouched.
    if (kind == address_kind_) return;
    const int current = static_cast<int>(::SendDlgItemMessageW(dialog_, id::kEncoding, CB_GETCURSEL, 0, 0));
    // Saved only when leaving NMDC, so the UTF-8 proposed for the other kinds never replaces it.
    // With row 3 chosen, an ADC address shows UTF-8 and a return to NMDC brings row 3 back; a step
    // between ADC and IRC keeps the 3.
    if (address_kind_ == HubProtocol::Nmdc) chosen_encoding_ = current;
    address_kind_ = kind;
    const int row = kind == HubProtocol::Nmdc ? chosen_encoding_ : hub_encoding_row(HubEncoding::Utf8);
    ::SendDlgItemMessageW(dialog_, id::kEncoding, CB_SETCURSEL, static_cast<WPARAM>(row), 0);
    ::EnableWindow(::GetDlgItem(dialog_, id::kEncoding), kind != HubProtocol::Adc);
}

// Collects everything but the address, which add_or_update() reads itself.
HubEditorFields HubsPage::editor_fields() const {
    HubEditorFields fields;
    fields.nick = bytes_from_wide(control_text(dialog_, id::kNick));
    fields.password = bytes_from_wide(control_text(dialog_, id::kPassword));
    fields.prefix_text = bytes_from_wide(control_text(dialog_, id::kPrefixText));
    fields.ignored_nicks = bytes_from_wide(control_text(dialog_, id::kIgnoredNicks));
    fields.forbidden_words = bytes_from_wide(control_text(dialog_, id::kForbiddenWords));
    for (int bit = 0; bit < 6; ++bit)
        if (is_checked(dialog_, kFlagBoxes[bit])) fields.flag_bits |= 1u << bit;
    const auto row = ::SendDlgItemMessageW(dialog_, id::kEncoding, CB_GETCURSEL, 0, 0);
    // With no row chosen CB_GETCURSEL gives -1, which is raised to 0, the first encoding.
    fields.encoding = hub_encodings()[static_cast<std::size_t>(std::max<LRESULT>(0, row))].encoding;
    return fields;
}

// True means the caller must not go on. The problems are shown in one box, a line for each, and
// the call returns once it is closed.
bool HubsPage::refused(const std::vector<std::string>& problems) {
    if (problems.empty()) return false;
    std::wstring shown;
    for (const std::string& problem : problems) shown += (shown.empty() ? L"" : L"\n") + wide_from_bytes(problem);
    ::MessageBoxW(dialog_, shown.c_str(), wide_from_bytes(kWindowCaption).c_str(), MB_OK | MB_ICONWARNING);
    return true;
}

void HubsPage::add_or_update() {
    const std::string address = bytes_from_wide(control_text(dialog_, id::kAddress));
    if (address.empty()) return;
    const HubEditorFields fields = editor_fields();
    if (refused(store_hub_problems(state_, address, fields))) return;
    const StoredHub stored = store_hub(state_, address, fields);
    if (stored.hub == nullptr) return;
    if (stored.is_new) {
        // The count before the insertion is the index just past the last row, so the new hub goes
        // to the end.
        const int row = ListView_GetItemCount(list_);
        filling_ = true;
        insert_item(row, *stored.hub);
        // Cleared before select_row(), whose notification must get through to select the new hub
        // and load it.
        filling_ = false;
        stored.hub->list_index.store(row);
        select_row(row);
    } else {
        // If the row is already selected there is no change to notify, and the editor keeps what
        // the user typed.
        select_row(row_of(*stored.hub));
    }
}

void HubsPage::delete_selected() {
    const int row = selected_row();
    Hub* hub = hub_at(row);
    if (hub == nullptr) return;
    // The pointer was taken from the item beforehand, as the row is needed to find the hub.
    delete_hub(state_, *hub);
    ListView_DeleteItem(list_, row);
    const int count = ListView_GetItemCount(list_);
    // The rows behind the deleted one move up by one: with five hubs and row 2 deleted, the former
    // rows 3 and 4 are renumbered 2 and 3.
    for (int later = row; later < count; ++later)
        if (Hub* after = hub_at(later)) after->list_index.store(later);
    // Selects the hub that moved into the gap, or the last one: deleting row 4 of five leaves
    // four, and min(4, 3) gives 3.
    if (count > 0) select_row(std::min(row, count - 1));
}

// The item to rename: the selected one, else the focused one, else the first.
void HubsPage::edit_alias() {
    if (ListView_GetItemCount(list_) == 0) return;
    int row = selected_row();
    if (row < 0) row = ListView_GetNextItem(list_, -1, LVNI_FOCUSED);
    if (row < 0) row = 0;
    ::SetFocus(list_);
    // The list must have the focus before a label edit can start, hence the call above.
    ListView_EditLabel(list_, row);
}

// The item shows the alias the hub has afterwards, the new one or, when it was
// refused, the old one; the list is told to keep that text rather than its edit's.
LRESULT HubsPage::end_alias_edit(const NMLVDISPINFOW& edit) {
    // No text means the edit was cancelled, so the alias stays.
    if (edit.item.pszText == nullptr) return FALSE;
    Hub* hub = hub_at(edit.item.iItem);
    if (hub == nullptr) return FALSE;
    const std::string alias = bytes_from_wide(edit.item.pszText);
    if (!refused(rename_hub_problems(state_, *hub, alias))) rename_hub(state_, *hub, alias);
    // Read from the hub rather than from the edit, so the row shows what is really stored.
    const std::wstring shown = wide_from_bytes(hub->settings.alias.str());
    ListView_SetItemText(list_, edit.item.iItem, 0, const_cast<wchar_t*>(shown.c_str()));
    return FALSE;
}

}  // namespace hw::ui_win32
