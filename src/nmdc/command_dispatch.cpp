#include "nmdc/command_dispatch.h"

#include <array>

#include "core/bridge.h"
#include "core/global_state.h"
#include "nmdc/login.h"
#include "protocol/chat_intake.h"

namespace hw {

namespace {

using Handler = void (*)(Bridge&, Hub&, std::string_view);

struct Route {
    std::string_view prefix;  // compared byte for byte, with case
    Handler handler;
};

// The first route whose prefix begins the command decides; the order matters
// ("$Loc" before the rest, "$To:" before "$HubName").
constexpr std::array<Route, 15> kRoutes{{
    {"$Loc", answer_lock},
    {"$ClientNick ", take_client_nick},
    {"$NickChange ", nick_change_intake},
    {"$Supports ", note_supports},
    {"$Hello", answer_hello},
    {"$ValidateDen", take_nick_refusal},
    {"$ForceMo", take_force_move},
    {"$GetPass", answer_get_pass},
    {"$BadPass", note_bad_password},
    {"$OpList ", note_op_list},
    {"$Banne", note_ban},
    {"$To:", private_message_intake},
    {"$HubName", take_hub_name},
    {"<", main_chat_intake},
    {"* ", action_line_intake},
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
