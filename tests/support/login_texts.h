#pragma once
// The bytes the bot sends while it logs in, as tests expect them. A '#' stands
// for one digit of the announced share size, which changes with every reply.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace hw::test {

inline constexpr std::string_view kSupportsLine =
    "$Supports UserCommand NoGetINFO NoHello UserIP2 TTHSearch GetZBlock NickChange IN |";
inline constexpr std::string_view kHelloReply = "$Version 1,0091|$GetNickList|";

// The client information of the nick, in the "$MyINFO" form and in the "$IN" form.
std::string my_info(std::string_view nick);
std::string in_info(std::string_view nick);

// Equal byte for byte, where every '#' of `expected` is a digit and a share
// size never begins with 0.
::testing::AssertionResult matches_with_share(const std::string& actual, const std::string& expected);

}  // namespace hw::test
