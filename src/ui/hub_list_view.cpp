#include "ui/hub_list_view.h"

#include <QLineEdit>
#include <QStyledItemDelegate>

#include "core/records.h"
#include "ui/windows1252.h"

namespace hw::ui {

namespace {

constexpr int kHubRole = Qt::UserRole;
constexpr int kAliasEditLimit = 99;

class AliasDelegate : public QStyledItemDelegate {
public:
    explicit AliasDelegate(HubListView& list) : QStyledItemDelegate(&list), list_(list) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) line->setMaxLength(kAliasEditLimit);
        return editor;
    }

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
    setMouseTracking(true);
    connect(this, &QListWidget::itemEntered, this, [this](QListWidgetItem* item) {
        if (state() != QAbstractItemView::EditingState && !item->isSelected()) setCurrentItem(item);
    });
}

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
    entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsEditable);
    entry->setData(kHubRole, QVariant::fromValue(static_cast<void*>(&hub)));
    entry->setCheckState(hub.settings.has_flag(hub_flag::kChecked) ? Qt::Checked : Qt::Unchecked);
    insertItem(row, entry);
    return entry;
}

}  // namespace hw::ui
