/*
 * Joins the hub list, the editor for one hub's settings and the operations that change hubs.
 * Selecting an item stores its hub in the shared selected_hub and loads the editor. Edits there
 * stay in the controls until add_or_update checks and stores them, whereas check marks in the list
 * and alias edits are applied at once. Each hub's list_index mirrors its row and must be renewed
 * whenever rows shift.
 */
#include "ui/hubs_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>

#include "control/hub_operations.h"
#include "control/window_controls.h"
#include "core/global_state.h"
#include "core/hub_encoding.h"
#include "console/window_title.h"
#include "hubs/hub_address.h"
#include "hubs/status_line.h"
#include "ui/clickable_label.h"
#include "ui/control_placer.h"
#include "ui/hub_list_view.h"
#include "ui/multi_line_edit.h"
#include "ui/windows1252.h"

namespace hw::ui {

namespace {

using namespace window_controls;

}  // namespace

HubsPage::HubsPage(ControlPlacer& placer, QWidget& window, GlobalState& state)
    : QObject(&window), window_(window), state_(state) {
    ControlPlacer& p = placer;
    list_ = p.place(new HubListView, 201, units(70, 9, 71, 206));
    auto* alias_label = p.clickable_label(20, QStringLiteral("%[halias], click to edit"), units(69, 1, 73, 8));
    auto* address_label = p.label(10, QStringLiteral("Hub a&ddress:"), Qt::AlignRight, units(146, 2, 59, 10));
    address_ = p.line_edit(100, kAddressLimit, units(211, 2, 136, 12));
    auto* nick_label = p.label(11, QStringLiteral("&Nick:"), Qt::AlignRight, units(149, 18, 27, 10));
    nick_ = p.line_edit(101, kNickLimit, units(184, 18, 63, 12));
    auto* password_label = p.label(12, QStringLiteral("&Password:"), Qt::AlignHCenter, units(252, 18, 40, 10));
    password_ = p.line_edit(102, kPasswordLimit, units(296, 18, 51, 12));
    password_->setEchoMode(QLineEdit::Password);
    // The position in both arrays is the bit number in flag_bits, so the order must not change:
    // the last box, index 5, gets control number 405, stands for bit 1u << 5 and sits at the
    // height of the prefix text it enables.
    static const char* const kFlagCaptions[6] = {
        "&Get messages from this hub", "S&end messages to this hub", "Save chat to &log",
        "The bot can &flood the hub",  "The bot can sp&am the hub",  "&Prefix all messages here with:"};
    static const int kFlagTops[6] = {37, 49, 62, 74, 86, 98};
    for (int bit = 0; bit < 6; ++bit)
        flag_boxes_[bit] = p.check_box(400 + bit, QString::fromLatin1(kFlagCaptions[bit]),
                                       units(161, kFlagTops[bit], 112, bit == 2 ? 9 : 10));
    prefix_text_ = p.line_edit(103, kPrefixTextLimit, units(277, 98, 70, 13));
    // In the free space right of the check boxes, above the prefix text. The
    // label has no Alt key: every letter of it is taken on this page already.
    auto* encoding_label = p.label(15, QStringLiteral("Encoding:"), Qt::AlignLeft, units(279, 37, 68, 9));
    encoding_ = p.combo_box(106, units(277, 48, 70, 80));
    // Items are added in the order of hub_encodings(), so a row of the box is also an index into
    // that table; editor_fields() relies on this.
    for (const EncodingInfo& info : hub_encodings())
        encoding_->addItem(QString::fromLatin1(info.name.data(), static_cast<qsizetype>(info.name.size())));
    auto* ignored_box = p.group_box(50, QStringLiteral("&Ignored nicks"), units(149, 116, 97, 64));
    ignored_nicks_ = p.inside(*ignored_box).multi_line_edit(104, kWordListLimit, true, units(154, 128, 87, 47));
    auto* forbidden_box = p.group_box(51, QStringLiteral("&Forbidden words in this hub"), units(251, 116, 98, 64));
    forbidden_words_ =
        p.inside(*forbidden_box).multi_line_edit(105, kWordListLimit, true, units(255, 128, 87, 47));
    p.label(13, QStringLiteral("Status:"), Qt::AlignRight, units(148, 185, 51, 9));
    status_ = p.label(14, QString(), Qt::AlignLeft, units(204, 185, 144, 9));
    auto* toggle = p.button(500, QStringLiteral("C&onnect / Disconnect"), units(150, 199, 89, 16));
    auto* add = p.button(501, QStringLiteral("Add / &Update"), units(244, 199, 57, 16));
    auto* remove = p.button(502, QStringLiteral("Dele&te"), units(305, 199, 44, 16));

    address_label->setBuddy(address_);
    nick_label->setBuddy(nick_);
    password_label->setBuddy(password_);
    encoding_label->setBuddy(encoding_);
    status_->setTextFormat(Qt::PlainText);

    // Filled before the signals are connected, so the defaults run none of the handlers below.
    fill_editor(default_editor_fields());

    connect(flag_boxes_[5], &QCheckBox::toggled, prefix_text_, &QLineEdit::setEnabled);
    connect(address_, &QLineEdit::textChanged, this, &HubsPage::follow_address_kind);
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected, const QItemSelection&) { on_selection_changed(selected); });
    connect(list_, &QListWidget::itemChanged, this, &HubsPage::on_item_changed);
    connect(list_, &HubListView::alias_edited, this, &HubsPage::on_alias_edited);
    connect(alias_label, &ClickableLabel::clicked, this, &HubsPage::edit_alias);
    connect(add, &QPushButton::clicked, this, &HubsPage::add_or_update);
    connect(remove, &QPushButton::clicked, this, &HubsPage::delete_selected);
    connect(toggle, &QPushButton::clicked, this, &HubsPage::toggle_selected);
}

// Expects an empty list: rows count from 0 in the order of state_.hubs, and each hub is told its
// row.
void HubsPage::fill_list() {
    int row = 0;
    state_.hubs.for_each([&](Hub& hub) {
        list_->insert_hub(row, hub);
        hub.list_index.store(row);
        ++row;
    });
}

void HubsPage::show_hub_list() {
    {
        // Clearing and refilling would otherwise raise selection and item signals, and the
        // handlers would take them for the user's own choices and overwrite selected_hub or a
        // checked flag.
        const QSignalBlocker quiet(list_);
        const QSignalBlocker quiet_selection(list_->selectionModel());
        list_->clear();
        fill_list();
    }
    Hub* selected = state_.selected_hub.load();
    // The remembered hub may have left the list of hubs since it was selected; then nothing is
    // selected and the editor keeps what it shows.
    if (selected == nullptr || state_.hubs.position_of(*selected) < 0) return;
    if (QListWidgetItem* item = list_->item_of(*selected)) {
        // The selection handler stays silent here because selected_hub already names this hub; the
        // editor is loaded once, by the call below.
        const QSignalBlocker quiet_selection(list_->selectionModel());
        list_->setCurrentItem(item);
    }
    load_editor(*selected);
}

void HubsPage::show_status_text(const Hub& hub, const QString& text) {
    // The status line belongs to the selected hub; text for another one is dropped, and
    // load_editor builds it afresh when that hub is selected.
    if (state_.selected_hub.load() == &hub) status_->setText(text);
}

void HubsPage::uncheck_hub(const Hub& hub) {
    // A real change of the check mark raises itemChanged, so on_item_changed also passes the new
    // state to set_hub_checked. An item already unchecked raises nothing.
    if (QListWidgetItem* item = list_->item_of(hub)) item->setCheckState(Qt::Unchecked);
}

void HubsPage::show_ignored_nicks(const Hub& hub) {
    if (state_.selected_hub.load() == &hub) ignored_nicks_->set_bytes(editor_fields_of(hub).ignored_nicks);
}

void HubsPage::on_selection_changed(const QItemSelection& selected) {
    // A mere deselection brings no newly selected index; selected_hub and the editor then stay as
    // they are.
    if (selected.indexes().isEmpty()) return;
    Hub* hub = HubListView::hub_of(list_->item(selected.indexes().first().row()));
    if (hub == nullptr) return;
    state_.selected_hub.store(hub);
    load_editor(*hub);
}

void HubsPage::load_editor(const Hub& hub) {
    // The address must come first. Setting it can run follow_address_kind, which may put another
    // encoding in the box, and fill_editor both reads the address's kind and then puts the stored
    // encoding back.
    address_->setText(text_from_bytes(hub.settings.address.str()));
    fill_editor(editor_fields_of(hub));
    status_->setText(text_from_bytes(status_line_of(hub)));
}

void HubsPage::fill_editor(const HubEditorFields& fields) {
    nick_->setText(text_from_bytes(fields.nick));
    password_->setText(text_from_bytes(fields.password));
    prefix_text_->setText(text_from_bytes(fields.prefix_text));
    ignored_nicks_->set_bytes(fields.ignored_nicks);
    forbidden_words_->set_bytes(fields.forbidden_words);
    for (int bit = 0; bit < 6; ++bit) flag_boxes_[bit]->setChecked((fields.flag_bits & (1u << bit)) != 0);
    // The toggled signal comes only when the box changes, so a box that already had the right
    // state would leave the edit's enabling unset.
    prefix_text_->setEnabled((fields.flag_bits & hub_flag::kPrefixText) != 0);
    // The fields are the hub's as stored: its address's kind proposes nothing.
    address_kind_ = hub_protocol_of(bytes_from_text(address_->text()));
    // The row to return to when the address becomes an NMDC one. Only an NMDC hub's own encoding
    // counts as such a choice; for the other kinds the row starts at Windows-1252.
    chosen_encoding_ = hub_encoding_row(address_kind_ == HubProtocol::Nmdc ? fields.encoding : HubEncoding::Windows1252);
    encoding_->setEnabled(address_kind_ != HubProtocol::Adc);
    encoding_->setCurrentIndex(hub_encoding_row(fields.encoding));
}

// An ADC hub's text is UTF-8 by definition: its encoding cannot be chosen. An
// IRC channel's is UTF-8 unless the user chooses another.
void HubsPage::follow_address_kind() {
    const HubProtocol kind = hub_protocol_of(bytes_from_text(address_->text()));
    if (kind == address_kind_) return;
    // Only a choice made under an NMDC address is remembered. With row 3 chosen there, typing an
    // ADC address saves 3, shows UTF-8 and locks the box; going back to an NMDC address restores
    // row 3. A change from ADC to IRC leaves the saved row alone.
    if (address_kind_ == HubProtocol::Nmdc) chosen_encoding_ = encoding_->currentIndex();
    address_kind_ = kind;
    encoding_->setCurrentIndex(kind == HubProtocol::Nmdc ? chosen_encoding_ : hub_encoding_row(HubEncoding::Utf8));
    encoding_->setEnabled(kind != HubProtocol::Adc);
}

HubEditorFields HubsPage::editor_fields() const {
    HubEditorFields fields;
    fields.nick = bytes_from_text(nick_->text());
    fields.password = bytes_from_text(password_->text());
    fields.prefix_text = bytes_from_text(prefix_text_->text());
    fields.ignored_nicks = ignored_nicks_->bytes();
    fields.forbidden_words = forbidden_words_->bytes();
    for (int bit = 0; bit < 6; ++bit)
        if (flag_boxes_[bit]->isChecked()) fields.flag_bits |= 1u << bit;
    // A box without a current item reports -1, which the cast would turn into a huge index; it is
    // read as row 0 instead.
    fields.encoding = hub_encodings()[static_cast<std::size_t>(std::max(0, encoding_->currentIndex()))].encoding;
    return fields;
}

// The item's check box is the hub's checked flag.
void HubsPage::on_item_changed(QListWidgetItem* item) {
    // itemChanged comes for a new text as well as for a new check mark, so after a rename this
    // passes on the state the item already had.
    Hub* hub = HubListView::hub_of(item);
    if (hub == nullptr) return;
    set_hub_checked(*hub, item->checkState() == Qt::Checked);
}

void HubsPage::on_alias_edited(QListWidgetItem* item, const QString& text) {
    Hub* hub = HubListView::hub_of(item);
    if (hub == nullptr) return;
    const std::string alias = bytes_from_text(text);
    // The problems are asked for first, and the rename happens only when there are none.
    if (!refused(rename_hub_problems(state_, *hub, alias)))
        rename_hub(state_, *hub, alias);
    item->setText(text_from_bytes(hub->settings.alias.str()));  // refused: the alias it keeps
}

// Shows all problems in one modal box, a line for each, and returns true once it is closed; with
// no problems it returns false and shows nothing. Callers stop or skip the change on true.
bool HubsPage::refused(const std::vector<std::string>& problems) {
    if (problems.empty()) return false;
    QStringList shown;
    for (const std::string& problem : problems) shown << text_from_bytes(problem);
    QMessageBox box(QMessageBox::Warning, text_from_bytes(kWindowCaption), shown.join(QChar('\n')),
                    QMessageBox::Ok, &window_);
    box.exec();
    return true;
}

void HubsPage::add_or_update() {
    const std::string address = bytes_from_text(address_->text());
    if (address.empty()) return;
    const HubEditorFields fields = editor_fields();
    // Nothing is stored while there are problems, and the controls keep what was typed so the user
    // can correct it.
    if (refused(store_hub_problems(state_, address, fields))) return;
    const StoredHub stored = store_hub(state_, address, fields);
    if (stored.hub == nullptr) return;
    if (stored.is_new) {
        const int row = list_->count();
        list_->insert_hub(row, *stored.hub);
        // Set before the row becomes current, because that selects the item and runs
        // on_selection_changed for the new hub.
        stored.hub->list_index.store(row);
        list_->setCurrentRow(row);
    } else if (QListWidgetItem* item = list_->item(stored.hub->list_index.load())) {
        item->setSelected(true);
    }
}

// Goes by the list's selection, not by selected_hub, which keeps its value when the selection is
// cleared.
Hub* HubsPage::selected_item_hub() const {
    const QList<QListWidgetItem*> selected = list_->selectedItems();
    return selected.isEmpty() ? nullptr : HubListView::hub_of(selected.first());
}

void HubsPage::delete_selected() {
    Hub* hub = selected_item_hub();
    if (hub == nullptr) return;
    // Taken while the item is still there, since the row is needed after the hub is deleted. From
    // delete_hub on, the hub reference is not used again.
    const int row = list_->row(list_->selectedItems().first());
    delete_hub(state_, *hub);
    // takeItem hands the item over to the caller, so it has to be deleted here.
    delete list_->takeItem(row);
    // Items behind the gap moved up by one, and their hubs must learn it. With rows 0 to 3 and row
    // 1 deleted, the hubs formerly at 2 and 3 get 1 and 2.
    for (int later = row; later < list_->count(); ++later)
        if (Hub* after = HubListView::hub_of(list_->item(later))) after->list_index.store(later);
    // The item that moved into the gap becomes current, or the new last one if the last was
    // deleted: of four rows, deleting row 3 leaves three, and min(3, 2) picks row 2.
    if (list_->count() > 0) list_->setCurrentRow(std::min(row, list_->count() - 1));
}

void HubsPage::toggle_selected() {
    // The page only reports the request; connecting or disconnecting is left to whoever receives
    // the signal.
    if (Hub* hub = selected_item_hub()) emit toggle_connection_requested(hub);
}

// The item to rename: the selected one, else the focused one, else the first.
void HubsPage::edit_alias() {
    // With an empty list item(0) would be null, and there is nothing to edit.
    if (list_->count() == 0) return;
    QListWidgetItem* item = nullptr;
    if (!list_->selectedItems().isEmpty())
        item = list_->selectedItems().first();
    else if (list_->currentItem() != nullptr)
        item = list_->currentItem();
    else
        item = list_->item(0);
    list_->editItem(item);
}

}  // namespace hw::ui
