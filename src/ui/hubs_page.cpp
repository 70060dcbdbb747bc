#include "ui/hubs_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include "core/global_state.h"
#include "core/hub_encoding.h"
#include "hubs/status_line.h"
#include "relay/hub_prefix.h"
#include "ui/clickable_label.h"
#include "ui/control_placer.h"
#include "ui/hub_list_view.h"
#include "ui/multi_line_edit.h"
#include "ui/windows1252.h"

namespace hw::ui {

namespace {

constexpr int kAddressLimit = 255;
constexpr int kNickLimit = 49;
constexpr int kPasswordLimit = 49;
constexpr int kPrefixTextLimit = 99;
constexpr std::size_t kWordListLimit = kWordListCapacity - 1;
// A new hub's alias is the start of its address.
constexpr std::size_t kNewAliasLength = 16;
constexpr std::uint32_t kEditorFlagBits = 0x3F;
constexpr const char* kDefaultPrefixText = "+me ";

// Addresses compare with bit 0x20 set in every byte from 0x41 up, so ASCII
// letters match in either case (and so do "[" and "{", "\" and "|", "]" and "}").
bool addresses_match(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k) {
        auto fold = [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return byte >= 0x41 ? static_cast<unsigned char>(byte | 0x20) : byte;
        };
        if (fold(a[k]) != fold(b[k])) return false;
    }
    return true;
}

// The encoding's row in the combo box, which lists hub_encodings() in order.
int encoding_index(HubEncoding encoding) {
    const auto encodings = hub_encodings();
    for (std::size_t row = 0; row < encodings.size(); ++row)
        if (encodings[row].encoding == encoding) return static_cast<int>(row);
    return 0;
}

}  // namespace

HubsPage::HubsPage(ControlPlacer& placer, QWidget& window, GlobalState& state)
    : QObject(&window), state_(state) {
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
    static const char* const kFlagCaptions[6] = {
        "&Get messages from this hub", "S&end messages to this hub", "Save chat to &log",
        "The bot can &flood the hub",  "The bot can sp&am the hub",  "&Prefix all messages here with:"};
    static const int kFlagTops[6] = {37, 49, 62, 74, 86, 98};
    for (int bit = 0; bit < 6; ++bit)
        flag_boxes_[bit] = p.check_box(400 + bit, QString::fromLatin1(kFlagCaptions[bit]),
                                       units(161, kFlagTops[bit], 112, bit == 2 ? 9 : 10));
    prefix_text_ = p.line_edit(103, kPrefixTextLimit, units(277, 98, 70, 13));
    // In the free space right of the check boxes, above the prefix text.
    auto* encoding_label = p.label(15, QStringLiteral("En&coding:"), Qt::AlignLeft, units(279, 37, 68, 9));
    encoding_ = p.combo_box(106, units(277, 48, 70, 80));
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

    // The editor's defaults: get and send, the "+me " prefix text not in use.
    flag_boxes_[0]->setChecked(true);
    flag_boxes_[1]->setChecked(true);
    prefix_text_->setText(QString::fromLatin1(kDefaultPrefixText));
    prefix_text_->setEnabled(false);

    connect(flag_boxes_[5], &QCheckBox::toggled, prefix_text_, &QLineEdit::setEnabled);
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected, const QItemSelection&) { on_selection_changed(selected); });
    connect(list_, &QListWidget::itemChanged, this, &HubsPage::on_item_changed);
    connect(list_, &HubListView::alias_edited, this, &HubsPage::on_alias_edited);
    connect(alias_label, &ClickableLabel::clicked, this, &HubsPage::edit_alias);
    connect(add, &QPushButton::clicked, this, &HubsPage::add_or_update);
    connect(remove, &QPushButton::clicked, this, &HubsPage::delete_selected);
    connect(toggle, &QPushButton::clicked, this, &HubsPage::toggle_selected);
}

void HubsPage::fill_list() {
    int row = 0;
    state_.hubs.for_each([&](Hub& hub) {
        list_->insert_hub(row, hub);
        hub.list_index.store(row);
        ++row;
    });
}

void HubsPage::show_status_text(const Hub& hub, const QString& text) {
    if (state_.selected_hub.load() == &hub) status_->setText(text);
}

void HubsPage::uncheck_hub(const Hub& hub) {
    if (QListWidgetItem* item = list_->item_of(hub)) item->setCheckState(Qt::Unchecked);
}

void HubsPage::on_selection_changed(const QItemSelection& selected) {
    if (selected.indexes().isEmpty()) return;
    Hub* hub = HubListView::hub_of(list_->item(selected.indexes().first().row()));
    if (hub == nullptr) return;
    state_.selected_hub.store(hub);
    load_editor(*hub);
}

void HubsPage::load_editor(const Hub& hub) {
    const HubSettings& s = hub.settings;
    address_->setText(text_from_bytes(s.address.str()));
    nick_->setText(text_from_bytes(s.nick.str()));
    password_->setText(text_from_bytes(s.password.str()));
    prefix_text_->setText(text_from_bytes(s.prefix_text.str()));
    ignored_nicks_->set_bytes(s.ignored_nicks.str());
    forbidden_words_->set_bytes(s.forbidden_words.str());
    for (int bit = 0; bit < 6; ++bit) flag_boxes_[bit]->setChecked(s.has_flag(1u << bit));
    prefix_text_->setEnabled(s.has_flag(hub_flag::kPrefixText));
    encoding_->setCurrentIndex(encoding_index(hub_encoding(s)));
    status_->setText(QString::fromStdString(status_line_of(hub)));
}

// The item's check box is the hub's checked flag.
void HubsPage::on_item_changed(QListWidgetItem* item) {
    Hub* hub = HubListView::hub_of(item);
    if (hub == nullptr) return;
    if (item->checkState() == Qt::Checked)
        hub->settings.flags.fetch_or(hub_flag::kChecked);
    else
        hub->settings.flags.fetch_and(~hub_flag::kChecked);
}

void HubsPage::on_alias_edited(QListWidgetItem* item, const QString& text) {
    Hub* hub = HubListView::hub_of(item);
    if (hub == nullptr) return;
    hub->settings.alias.assign(bytes_from_text(text));
    item->setText(text_from_bytes(hub->settings.alias.str()));
    compute_hub_prefix(state_.settings, *hub);
}

Hub* HubsPage::find_hub_by_address(std::string_view address) const {
    for (Hub* hub = state_.hubs.head(); hub != nullptr; hub = HubList::next_of(*hub))
        if (addresses_match(hub->settings.address.str(), address)) return hub;
    return nullptr;
}

void HubsPage::add_or_update() {
    const std::string address = bytes_from_text(address_->text());
    if (address.empty()) return;
    Hub* hub = find_hub_by_address(address);
    const bool is_new = hub == nullptr;
    if (is_new) {
        hub = state_.hubs.create();
        if (hub == nullptr) return;  // no memory: the list stays as it was
        hub->settings.address.assign(address);
        hub->settings.alias.assign(std::string_view(address).substr(0, kNewAliasLength));
        hub->settings.flags.store(hub_flag::kChecked);
        state_.hubs.link_at_tail(*hub);
    }
    HubSettings& s = hub->settings;
    s.nick.assign(bytes_from_text(nick_->text()));
    s.password.assign(bytes_from_text(password_->text()));
    s.prefix_text.assign(bytes_from_text(prefix_text_->text()));
    s.ignored_nicks.assign(ignored_nicks_->bytes());
    s.forbidden_words.assign(forbidden_words_->bytes());
    std::uint32_t editor_flags = 0;
    for (int bit = 0; bit < 6; ++bit)
        if (flag_boxes_[bit]->isChecked()) editor_flags |= 1u << bit;
    std::uint32_t flags = s.flags.load();
    while (!s.flags.compare_exchange_weak(flags, (flags & ~kEditorFlagBits) | editor_flags)) {
    }
    // Written only when changed, so an encoding this program does not know stays.
    const HubEncoding chosen = hub_encodings()[static_cast<std::size_t>(std::max(0, encoding_->currentIndex()))].encoding;
    if (chosen != hub_encoding(s)) set_hub_encoding(s, chosen);

    if (is_new) {
        const int row = list_->count();
        list_->insert_hub(row, *hub);
        hub->list_index.store(row);
        list_->setCurrentRow(row);
    } else if (QListWidgetItem* item = list_->item(hub->list_index.load())) {
        item->setSelected(true);
    }
    compute_hub_prefix(state_.settings, *hub);
}

Hub* HubsPage::selected_item_hub() const {
    const QList<QListWidgetItem*> selected = list_->selectedItems();
    return selected.isEmpty() ? nullptr : HubListView::hub_of(selected.first());
}

void HubsPage::delete_selected() {
    Hub* hub = selected_item_hub();
    if (hub == nullptr) return;
    const int row = list_->row(list_->selectedItems().first());
    state_.hubs.unlink(*hub);
    delete list_->takeItem(row);
    for (int later = row; later < list_->count(); ++later)
        if (Hub* after = HubListView::hub_of(list_->item(later))) after->list_index.store(later);
    if (list_->count() > 0) list_->setCurrentRow(std::min(row, list_->count() - 1));
}

void HubsPage::toggle_selected() {
    if (Hub* hub = selected_item_hub()) emit toggle_connection_requested(hub);
}

// The item to rename: the selected one, else the focused one, else the first.
void HubsPage::edit_alias() {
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
