#pragma once
// Reads a number edit as the platform's unsigned reading does: leading spaces,
// then decimal digits to the end of the text; the value keeps its low 16 bits.
// Anything else (empty, letters, a sign, more than 32 bits) reads as 0.

#include <QString>
#include <cstdint>

namespace hw::ui {

std::uint16_t dialog_number(const QString& text);

}  // namespace hw::ui
