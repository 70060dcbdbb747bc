#pragma once
// The HubPrefix: the short name of a hub shown in relayed lines, console lines
// and the global log. Taken from the field that the MessageFormat's first hub
// keyword names, cut to the prefix size (bytes or pixels) and, with "Fixed",
// padded with spaces to it. Computed ahead of time into Hub::prefix.

#include "core/global_state.h"
#include "core/records.h"

namespace hw {

// At most 400 padding spaces are added, whatever the prefix size.
inline constexpr std::size_t kMaxPrefixPadding = 400;

// Recomputes the hub's prefix from the current settings. The prefix is stored
// in one step, so a reader sees the old or the new text.
void compute_hub_prefix(const GlobalSettings& settings, Hub& hub);

// compute_hub_prefix for every hub of the list, in list order.
void compute_all_hub_prefixes(GlobalState& state);

}  // namespace hw
