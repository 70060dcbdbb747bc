/*
 * Creates widgets and puts them in place. The makers for the single kinds set what is special to
 * their kind and go through the place template to one function, which sets parent, object name and
 * geometry and adds the widget to the page's list, if there is one. The list therefore follows the
 * order of the calls.
 */
#include "ui/control_placer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

#include "ui/clickable_label.h"
#include "ui/multi_line_edit.h"

namespace hw::ui {

namespace {
// A drop-down list is given with the height of its open list; closed it is as
// high as a one-line edit.
constexpr int kClosedComboHeight = 12;
}  // namespace

ControlPlacer ControlPlacer::inside(QGroupBox& box) const {
    // The box's position is relative to its own parent, so adding the origin gives its place in
    // the window, for nested boxes too. The box must already be placed.
    return ControlPlacer(box, units_, listed_, origin_ + box.pos());
}

void ControlPlacer::put(QWidget& widget, int id, QRect place) {
    widget.setParent(&parent_);
    widget.setObjectName(QStringLiteral("c%1").arg(id));
    const QRect pixels = units_.rect(place.x(), place.y(), place.width(), place.height());
    // Qt wants positions relative to the parent: in a box at pixel (100, 50), a control meant for
    // (120, 80) in the window goes to (20, 30).
    widget.setGeometry(pixels.translated(-origin_));
    if (listed_) listed_->push_back(&widget);
}

QPushButton* ControlPlacer::button(int id, const QString& caption, QRect place) {
    return this->place(new QPushButton(caption), id, place);
}

QPushButton* ControlPlacer::toggle_button(int id, const QString& caption, QRect place) {
    auto* toggle = button(id, caption, place);
    toggle->setCheckable(true);
    toggle->setAutoDefault(false);
    return toggle;
}

QCheckBox* ControlPlacer::check_box(int id, const QString& caption, QRect place) {
    return this->place(new QCheckBox(caption), id, place);
}

QRadioButton* ControlPlacer::radio_button(int id, const QString& caption, QRect place) {
    return this->place(new QRadioButton(caption), id, place);
}

QLabel* ControlPlacer::label(int id, const QString& caption, Qt::Alignment alignment, QRect place) {
    auto* text = this->place(new QLabel(caption), id, place);
    // QLabel centres its text vertically by default, so the top alignment is added to whatever the
    // caller asks for.
    text->setAlignment(alignment | Qt::AlignTop);
    return text;
}

ClickableLabel* ControlPlacer::clickable_label(int id, const QString& caption, QRect place) {
    auto* text = this->place(new ClickableLabel(caption), id, place);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setTextFormat(Qt::PlainText);
    return text;
}

QGroupBox* ControlPlacer::group_box(int id, const QString& caption, QRect place) {
    return this->place(new QGroupBox(caption), id, place);
}

QLineEdit* ControlPlacer::line_edit(int id, int max_length, QRect place) {
    auto* edit = this->place(new QLineEdit, id, place);
    edit->setMaxLength(max_length);
    return edit;
}

MultiLineEdit* ControlPlacer::multi_line_edit(int id, std::size_t limit, bool wants_return, QRect place) {
    auto* edit = new MultiLineEdit(nullptr, limit, wants_return);
    return this->place(edit, id, place);
}

QComboBox* ControlPlacer::combo_box(int id, QRect place) {
    // A list given as 135 high becomes 12, while a height below 12 is kept.
    place.setHeight(std::min(place.height(), kClosedComboHeight));
    return this->place(new QComboBox, id, place);
}

}  // namespace hw::ui

