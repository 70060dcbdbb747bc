/*
 * Sorts request kinds into two groups that do not overlap: those that need a live bridge and those
 * that alter settings.
 */
#include "control/request.h"

namespace hw {

bool needs_running_bridge(RequestKind kind) {
    switch (kind) {
        case RequestKind::HubsConnect:
        case RequestKind::HubsDisconnect:
        case RequestKind::Status:
        case RequestKind::Say:
        case RequestKind::Raw:
        case RequestKind::Tail:
        case RequestKind::Stop:
            return true;
        // A kind in neither switch, such as HubsList or Export, gets false from both functions; so
        // does a new kind until it is listed.
        default:
            return false;
    }
}

bool changes_settings(RequestKind kind) {
    switch (kind) {
        case RequestKind::HubsAdd:
        case RequestKind::HubsSet:
        case RequestKind::HubsRemove:
        case RequestKind::OptionsSet:
        case RequestKind::WordAdd:
        case RequestKind::WordRemove:
        case RequestKind::Import:
            return true;
        default:
            return false;
    }
}

}  // namespace hw
