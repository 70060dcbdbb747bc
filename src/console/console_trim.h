#pragma once
// The console keeps its text below 65,535 characters: when a line would take it
// past that, the oldest text is removed so that, after the append, exactly
// 32,768 characters remain. The cut falls wherever the count ends, in the middle
// of a line if need be. The window's console and the tests share this rule.

#include <cstddef>

namespace hw {

inline constexpr std::size_t kConsoleTextLimit = 65535;
inline constexpr std::size_t kConsoleTextAfterTrim = 32768;

// How many of the oldest characters to remove from a console holding
// `text_length` characters before appending `line_length` more (0: none).
std::size_t console_trim_length(std::size_t text_length, std::size_t line_length);

}  // namespace hw
