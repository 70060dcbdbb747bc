#pragma once
// The Hubs page of the Windows window: list 201 of the hubs (check boxes, hot
// tracking, label editing) and the hub editor beside it. The edits themselves
// are control/hub_operations.h, as for the Qt window and the commands.

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "hubs/hub_address.h"

namespace hw {
struct GlobalState;
struct Hub;
struct HubEditorFields;
}  // namespace hw

namespace hw::ui_win32 {

class HubsPage {
public:
    HubsPage(GlobalState& state, std::function<void(Hub&)> toggle_connection)
        : state_(state), toggle_connection_(std::move(toggle_connection)) {}

    // The list's styles and column, the editor's defaults and limits, one item per hub.
    void set_up(HWND dialog);
    // Shows the hub list again after a change made outside the window.
    void show_hub_list();

    // WM_COMMAND and WM_NOTIFY of the page's controls; true when handled.
    bool on_command(int id, int code);
    bool on_notify(const NMHDR& header, LRESULT& result);

    // The window's side of the hub workers' calls.
    void show_status_text(const Hub& hub, const std::wstring& text);
    void uncheck_hub(const Hub& hub);
    // The selected hub's ignored nicks, shown again after a worker added one.
    void show_ignored_nicks(const Hub& hub);

private:
    void fill_list();
    void insert_item(int row, Hub& hub);
    void set_check_image(int row, bool checked);
    int row_of(const Hub& hub) const;
    Hub* hub_at(int row) const;
    int selected_row() const;
    void select_row(int row);
    void on_item_changed(const NMLISTVIEW& change);
    void load_editor(const Hub& hub);
    void fill_editor(const HubEditorFields& fields);
    HubEditorFields editor_fields() const;
    void follow_address_kind();
    void add_or_update();
    void delete_selected();
    void edit_alias();
    LRESULT end_alias_edit(const NMLVDISPINFOW& edit);
    bool refused(const std::vector<std::string>& problems);

    GlobalState& state_;
    std::function<void(Hub&)> toggle_connection_;
    HWND dialog_ = nullptr;
    HWND list_ = nullptr;
    // Set while the window itself fills the list: its notifications change no hub.
    bool filling_ = false;
    HubProtocol address_kind_ = HubProtocol::Nmdc;
    int chosen_encoding_ = 0;
};

}  // namespace hw::ui_win32
