#pragma once
// The bridge keeps every text as Windows-1252 bytes; output meant for a terminal
// or a log reader is converted to UTF-8 at the edge.

#include <string>
#include <string_view>

namespace hw {

// Each byte becomes its Windows-1252 character in UTF-8. The five bytes that
// Windows-1252 leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the control
// characters of the same number, as the system's own conversion does.
std::string windows1252_to_utf8(std::string_view bytes);
// The same conversion, appended to `out`.
void append_windows1252_as_utf8(std::string& out, std::string_view bytes);

// The reverse, for text that comes from a terminal or a file: false (and `out`
// unspecified) when `text` is not UTF-8 or holds a character Windows-1252 cannot.
bool utf8_to_windows1252(std::string_view text, std::string& out);
// The same conversion; when it fails, why, as the end of a sentence about the
// text ("is not valid UTF-8", "holds a character that Windows-1252 cannot hold").
std::string utf8_to_windows1252_problem(std::string_view text, std::string& out);

}  // namespace hw
