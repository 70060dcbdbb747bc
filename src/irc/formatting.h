#pragma once
// The mIRC formatting codes that IRC clients put in text: bold, italics,
// underline, strike-through, monospace, reverse, reset, and colours ("\x03"
// with up to two digits, optionally "," and up to two more; "\x04" with a hex
// colour). Other hubs show them as stray bytes, so they are removed.

#include <string>
#include <string_view>

namespace hw::irc {

std::string without_formatting(std::string_view text);

}  // namespace hw::irc
