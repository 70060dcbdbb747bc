#pragma once
// Nicks compare folded: two bytes are equal when they are equal with bit 5 set
// in both, so letters compare without regard to case (and "@" equals "`", "["
// equals "{", a control byte equals the byte 32 above it).

#include <string_view>

namespace hw {

bool same_nick_folded(std::string_view a, std::string_view b);

// True when an entry of `list` (entries separated by runs of CR and LF) is the
// nick by folded comparison. Only an empty nick can equal a blank entry.
bool nick_in_list(std::string_view list, std::string_view nick);

}  // namespace hw
