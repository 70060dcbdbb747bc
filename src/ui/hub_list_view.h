#pragma once
// List 201: one item per Hub, its text the alias, its check box the hub's
// checked flag, the Hub itself as the item's data. Resting the mouse on an
// item selects it. An alias edit is limited to 99 characters and reported,
// not written, so the page stores it in the record first.

#include <QListWidget>

namespace hw {
struct Hub;
}

namespace hw::ui {

class HubListView : public QListWidget {
    Q_OBJECT
public:
    explicit HubListView(QWidget* parent = nullptr);

    static Hub* hub_of(const QListWidgetItem* item);
    QListWidgetItem* item_of(const Hub& hub) const;
    // A new item for the hub at `row`, checked as its flags say.
    QListWidgetItem* insert_hub(int row, Hub& hub);

signals:
    // A label edit ended with new text (a cancelled edit reports nothing).
    void alias_edited(QListWidgetItem* item, const QString& text);
};

}  // namespace hw::ui
