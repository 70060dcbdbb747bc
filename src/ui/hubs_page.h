#pragma once
// The Hubs page: list 201 of the hubs and the hub editor beside it. Selecting
// a hub loads the editor; "Add / &Update" stores the editor into the hub with
// that address (or a new one); "Dele&te" unlinks the selected hub and ends its
// worker (its record is freed once nothing holds it); "C&onnect / Disconnect" asks for its
// connection to be toggled. The edits themselves are control/hub_operations.h.

#include <QObject>
#include <string>
#include <string_view>
#include <vector>

#include "hubs/hub_address.h"

class QCheckBox;
class QComboBox;
class QItemSelection;
class QLabel;
class QLineEdit;
class QListWidgetItem;
class QPushButton;
class QWidget;

namespace hw {
struct GlobalState;
struct Hub;
struct HubEditorFields;
}  // namespace hw

namespace hw::ui {

class ControlPlacer;
class HubListView;
class MultiLineEdit;

class HubsPage : public QObject {
    Q_OBJECT
public:
    // Makes the page's controls in their tab order, with the editor's defaults.
    HubsPage(ControlPlacer& placer, QWidget& window, GlobalState& state);

    // One item per hub of the HubList, in list order.
    void fill_list();
    // Shows the hub list again after a change made outside the window: the
    // items anew, the selected hub still selected (its editor reloaded) while
    // it is in the list.
    void show_hub_list();

    // The window's side of the hub workers' calls.
    void show_status_text(const Hub& hub, const QString& text);
    void uncheck_hub(const Hub& hub);
    // The selected hub's ignored nicks, shown again after a worker added one.
    void show_ignored_nicks(const Hub& hub);

signals:
    void toggle_connection_requested(hw::Hub* hub);

private:
    void on_selection_changed(const QItemSelection& selected);
    void on_item_changed(QListWidgetItem* item);
    void on_alias_edited(QListWidgetItem* item, const QString& text);
    void load_editor(const Hub& hub);
    void fill_editor(const HubEditorFields& fields);
    void follow_address_kind();
    HubEditorFields editor_fields() const;
    void add_or_update();
    void delete_selected();
    void toggle_selected();
    void edit_alias();
    Hub* selected_item_hub() const;
    // Shows the problems in a message box; true when there were any.
    bool refused(const std::vector<std::string>& problems);

    QWidget& window_;
    GlobalState& state_;

    HubListView* list_ = nullptr;     // 201
    QLineEdit* address_ = nullptr;    // 100
    QLineEdit* nick_ = nullptr;       // 101
    QLineEdit* password_ = nullptr;   // 102
    QCheckBox* flag_boxes_[6] = {};   // 400 to 405: flags bits 0 to 5
    QLineEdit* prefix_text_ = nullptr;        // 103
    QComboBox* encoding_ = nullptr;           // 106: the hub's encoding
    // The kind of hub the address names. An ADC address shows UTF-8, disabled;
    // an IRC address proposes UTF-8. Either keeps the row chosen for an NMDC
    // address to show it again when the address changes back.
    HubProtocol address_kind_ = HubProtocol::Nmdc;
    int chosen_encoding_ = 0;
    MultiLineEdit* ignored_nicks_ = nullptr;  // 104
    MultiLineEdit* forbidden_words_ = nullptr;  // 105
    QLabel* status_ = nullptr;        // 14
};

}  // namespace hw::ui
