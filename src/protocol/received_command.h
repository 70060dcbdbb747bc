#pragma once
// A command as the data pump hands it over: its bytes up to and including the
// first '|'. The handlers read the text before that '|' and never beyond it.

#include <string_view>

namespace hw {

// The command's text, without its closing '|'.
inline std::string_view command_text(std::string_view framed) {
    return framed.substr(0, framed.find('|'));
}

}  // namespace hw
