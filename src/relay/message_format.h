#pragma once
// The keywords of the MessageFormat. A keyword is "%[", a name and "]"; only
// the name's first four bytes are compared (two for the message), each folded
// by setting bit 5, so capitals and longer names that begin the same way work
// like the keyword they start with.

#include <cstddef>
#include <string_view>

namespace hw {

enum class FormatKeyword { HubAlias, HubName, HubAddress, MyNick, Nick, Message, None };

inline bool is_hub_keyword(FormatKeyword keyword) {
    return keyword == FormatKeyword::HubAlias || keyword == FormatKeyword::HubName ||
           keyword == FormatKeyword::HubAddress;
}

// The keyword whose name starts at format[name_start] (just after "%[").
FormatKeyword keyword_named_at(std::string_view format, std::size_t name_start);

}  // namespace hw
