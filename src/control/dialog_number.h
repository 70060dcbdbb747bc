#pragma once
// Reads a number edit as the original platform's unsigned reading does: leading
// spaces, then decimal digits to the end of the text; the value keeps its low
// 16 bits. Anything else (empty, letters, a sign, more than 32 bits) reads as 0.
// Both windows read their number edits with it (Wine's own reading takes a
// minus sign even when asked for an unsigned number).

#include <cstdint>
#include <string_view>

namespace hw {

// `text` is the edit's text in UTF-8: any byte of a character beyond ASCII is no digit.
std::uint16_t dialog_number(std::string_view text);

}  // namespace hw
