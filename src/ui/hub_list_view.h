#pragma once
// List 201: one item per Hub, its text the alias, its check box the hub's
// checked flag, the Hub itself as the item's data. Resting the mouse on an
// item for the hover time selects it; crossing items on the way elsewhere
// selects nothing. An alias edit is limited to 99 characters and reported,
// not written, so the page stores it in the record first.

#include <QListWidget>
#include <QPersistentModelIndex>
#include <QTimer>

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
    // How long the mouse must rest on one item to select it: the platform's
    // hover time, as its style gives it.
    static int hover_time_ms();

signals:
    // A label edit ended with new text (a cancelled edit reports nothing).
    void alias_edited(QListWidgetItem* item, const QString& text);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void select_rested_item();

    QPersistentModelIndex resting_on_;  // the item under the mouse, while it rests there
    QTimer rest_timer_;
};

}  // namespace hw::ui
