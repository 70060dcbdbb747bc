#pragma once
// The program's icon, drawn rather than loaded: two hubs joined by a line.

#include <QIcon>

namespace hw::ui {

QIcon program_icon();

}  // namespace hw::ui
