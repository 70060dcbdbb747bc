#pragma once
// Makes the window's controls: each at its place in dialog units, named
// "c<ID>" after its control number, and listed with the page that shows it.

#include <QPoint>
#include <QRect>
#include <QString>
#include <Qt>
#include <cstddef>
#include <vector>

#include "ui/dialog_units.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace hw::ui {

class ClickableLabel;
class MultiLineEdit;

class ControlPlacer {
public:
    // Controls go into `parent`; those of a page are added to `listed`.
    ControlPlacer(QWidget& parent, const DialogUnits& units, std::vector<QWidget*>* listed = nullptr)
        : parent_(parent), units_(units), listed_(listed) {}

    // The placer for controls inside a group box, which are placed in the
    // window's units but belong to the box (and to the same page list).
    ControlPlacer inside(QGroupBox& box) const;

    QPushButton* button(int id, const QString& caption, QRect units);
    // A check box drawn as a push button that stays pressed while checked.
    QPushButton* toggle_button(int id, const QString& caption, QRect units);
    QCheckBox* check_box(int id, const QString& caption, QRect units);
    QRadioButton* radio_button(int id, const QString& caption, QRect units);
    QLabel* label(int id, const QString& caption, Qt::Alignment alignment, QRect units);
    ClickableLabel* clickable_label(int id, const QString& caption, QRect units);
    QGroupBox* group_box(int id, const QString& caption, QRect units);
    QLineEdit* line_edit(int id, int max_length, QRect units);
    MultiLineEdit* multi_line_edit(int id, std::size_t limit, bool wants_return, QRect units);
    QComboBox* combo_box(int id, QRect units);

    // Places any other widget.
    template <class Widget>
    Widget* place(Widget* widget, int id, QRect units) {
        put(*widget, id, units);
        return widget;
    }

private:
    ControlPlacer(QWidget& parent, const DialogUnits& units, std::vector<QWidget*>* listed, QPoint origin)
        : parent_(parent), units_(units), listed_(listed), origin_(origin) {}
    void put(QWidget& widget, int id, QRect units);

    QWidget& parent_;
    const DialogUnits& units_;
    std::vector<QWidget*>* listed_;
    QPoint origin_;  // the parent's place in the window, in pixels
};

// Dialog units as x, y, width, height.
inline QRect units(int x, int y, int width, int height) { return {x, y, width, height}; }

}  // namespace hw::ui
