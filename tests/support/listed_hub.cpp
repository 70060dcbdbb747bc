/*
 * Fills in a new hub's settings before linking it, so nobody walking the list meets it without an
 * address.
 */
#include "support/listed_hub.h"

namespace hw::test {

Hub& add_hub(GlobalState& state, const std::string& address, const std::string& alias, std::uint32_t flags) {
    Hub* hub = state.hubs.create();
    hub->settings.address.assign(address);
    hub->settings.alias.assign(alias);
    hub->settings.flags.store(flags);
    state.hubs.link_at_tail(*hub);
    return *hub;
}

}  // namespace hw::test
