#pragma once
// The window's one edge between the core's bytes (Windows-1252) and Qt's text.
// Every byte value decodes to one character and back, so a text read from a
// record and written back is unchanged; a character Windows-1252 cannot hold
// becomes "?". The "lines" forms also turn the records' CR LF line ends into
// the editors' line breaks and back.

#include <QString>
#include <string>
#include <string_view>

namespace hw::ui {

QString text_from_bytes(std::string_view bytes);
std::string bytes_from_text(const QString& text);

// CR LF becomes a line break for display; a line break becomes CR LF again.
QString lines_from_bytes(std::string_view bytes);
std::string bytes_from_lines(const QString& text);

// How many bytes bytes_from_lines would give, without building them.
std::size_t line_bytes_length(QStringView text);

}  // namespace hw::ui
