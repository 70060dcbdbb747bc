#pragma once
// Learning the hub's security bot: the sender of the first main-chat lines of a
// connection joins the hub's ignored nicks. The list is also written by the hub
// editor; the test and the append happen as one step under the list's own lock,
// so the two writes never interleave and a nick is never added twice.

#include <cstddef>
#include <string_view>

#include "core/fixed_text.h"
#include "core/records.h"

namespace hw {

// A learned nick is added only while the list text is shorter than this.
inline constexpr std::size_t kLearnedListLimit = 8180;

// Adds `nick` as a new line of `list` unless an entry already equals it (folded
// comparison); a long nick is cut so the list text stays under kLearnedListLimit.
// True when the nick was added.
bool learn_nick(FixedText<kWordListCapacity>& list, std::string_view nick);

}  // namespace hw
