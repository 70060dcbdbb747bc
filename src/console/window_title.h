#pragma once
// The window title shows how many hubs the bot is logged in to: "[ ", the count,
// " ] ", then the title as it was without its old count part.

#include <cstdint>
#include <string>
#include <string_view>

namespace hw {

inline constexpr std::string_view kWindowCaption = "Hubweaver";
// The title is read back at most this long before the count is put in front.
inline constexpr std::size_t kTitleReadLimit = 199;

// The new title for `logged_in_count` given the title shown now: when that
// begins with "[", everything up to and including its first "] " is dropped.
std::string title_with_count(std::uint32_t logged_in_count, std::string_view current_title);

}  // namespace hw
