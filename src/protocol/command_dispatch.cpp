#include "protocol/command_dispatch.h"

#include <array>

#include "core/global_state.h"
#include "protocol/bridge.h"
#include "protocol/chat_intake.h"
#include "protocol/login.h"

namespace hw {

namespace {

using Handler = void (*)(Bridge&, Hub&, std::string_view);

struct Route {
    std::string_view prefix;  // compared byte for byte, with case
    Handler handler;
};

// Private messages are taken only while the console shows chat and does not
// already show every received command.
void take_private_message(Bridge& bridge, Hub& hub, std::string_view command) {
    const std::uint32_t options = bridge.state.settings.options.load(std::memory_order_relaxed);
    if ((options & option::kUpdateWindow) != 0 && (options & option::kShowEverything) == 0) {
        private_message_intake(bridge, hub, command);
    }
}

// The first route whose prefix begins the command decides; the order matters
// ("$Loc" before the rest, "$To:" before "$HubName").
constexpr std::array<Route, 13> kRoutes{{
    {"$Loc", answer_lock},
    {"$ClientNick ", take_client_nick},
    {"$NickChange ", nick_change_intake},
    {"$Supports ", note_supports},
    {"$Hello", answer_hello},
    {"$ValidateDen", drop_connection},
    {"$ForceMo", drop_connection},
    {"$GetPass", answer_get_pass},
    {"$OpList ", note_op_list},
    {"$Banne", note_ban},
    {"$To:", take_private_message},
    {"$HubName", take_hub_name},
    {"<", main_chat_intake},
}};

}  // namespace

void handle_command(Bridge& bridge, Hub& hub, std::string_view command) {
    const std::size_t end = command.find('|');
    if (end == std::string_view::npos) return;  // not a whole command
    command = command.substr(0, end + 1);
    for (const Route& route : kRoutes) {
        if (command.starts_with(route.prefix)) {
            route.handler(bridge, hub, command);
            return;
        }
    }
}

}  // namespace hw
