/*
 * Shows the hubs as checkable, editable items and selects one once the mouse has rested on it.
 * mouseMoveEvent notes the item under the pointer and restarts a single-shot timer; when it fires,
 * select_rested_item makes that item current. Alias edits pass through a delegate that turns them
 * into the alias_edited signal.
 */
#include "ui/hub_list_view.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyle>
#include <QStyledItemDelegate>

#include "control/window_controls.h"
#include "core/records.h"
#include "ui/windows1252.h"

namespace hw::ui {

namespace {

constexpr int kHubRole = Qt::UserRole;

class AliasDelegate : public QStyledItemDelegate {
public:
    explicit AliasDelegate(HubListView& list) : QStyledItemDelegate(&list), list_(list) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) line->setMaxLength(window_controls::kAliasLimit);
        return editor;
    }

    // Leaves out the base class's write to the model, so the item keeps its old text until a
    // receiver of the signal sets a new one.
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
        auto* line = qobject_cast<QLineEdit*>(editor);
        if (line == nullptr) return;
        emit list_.alias_edited(list_.item(index.row()), line->text());
    }

private:
    HubListView& list_;
};

}  // namespace

HubListView::HubListView(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    setItemDelegate(new AliasDelegate(*this));
    // Without tracking, Qt sends move events only while a button is held, and resting could not be
    // noticed.
    setMouseTracking(true);
    rest_timer_.setSingleShot(true);
    connect(&rest_timer_, &QTimer::timeout, this, &HubListView::select_rested_item);
}

int HubListView::hover_time_ms() { return QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay); }

// Each item the mouse enters starts the hover time anew, so passing over items
// on the way to a button selects none of them.
void HubListView::mouseMoveEvent(QMouseEvent* event) {
    QListWidget::mouseMoveEvent(event);
    const QModelIndex under = indexAt(event->position().toPoint());
    // Moves within one item leave the timer running; restarting it here would force the user to
    // hold the pointer perfectly still.
    if (under == resting_on_) return;
    resting_on_ = under;
    if (under.isValid()) {
        rest_timer_.start(hover_time_ms());
    } else {
        rest_timer_.stop();
    }
}

void HubListView::leaveEvent(QEvent* event) {
    resting_on_ = QPersistentModelIndex();
    rest_timer_.stop();
    QListWidget::leaveEvent(event);
}

void HubListView::select_rested_item() {
    // The persistent index turns invalid if its item is removed before the timer fires. During an
    // alias edit the selection stays put, so the open editor keeps its item.
    if (!resting_on_.isValid() || state() == QAbstractItemView::EditingState) return;
    QListWidgetItem* rested = item(resting_on_.row());
    if (rested != nullptr && !rested->isSelected()) setCurrentItem(rested);
}

// Null for no item and for an item that carries no hub.
Hub* HubListView::hub_of(const QListWidgetItem* item) {
    return item ? static_cast<Hub*>(item->data(kHubRole).value<void*>()) : nullptr;
}

QListWidgetItem* HubListView::item_of(const Hub& hub) const {
    for (int row = 0; row < count(); ++row)
        if (hub_of(item(row)) == &hub) return item(row);
    return nullptr;
}

QListWidgetItem* HubListView::insert_hub(int row, Hub& hub) {
    auto* entry = new QListWidgetItem(text_from_bytes(hub.settings.alias.str()));
    // Flags, data and check state are set before the item joins the list, so none of them raises
    // itemChanged.
    entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsEditable);
    entry->setData(kHubRole, QVariant::fromValue(static_cast<void*>(&hub)));
    entry->setCheckState(hub.settings.has_flag(hub_flag::kChecked) ? Qt::Checked : Qt::Unchecked);
    insertItem(row, entry);
    return entry;
}

}  // namespace hw::ui
