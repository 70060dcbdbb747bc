#include "nmdc/command_dispatch.h"

#include <array>
#include <optional>

#include "core/bridge.h"
#include "core/global_state.h"
#include "nmdc/listed_users.h"
#include "nmdc/login.h"
#include "protocol/chat_intake.h"
#include "protocol/queued_form.h"

namespace hw {

namespace {

using Handler = void (*)(Bridge&, Hub&, std::string_view);

struct Route {
    std::string_view prefix;  // compared byte for byte, with case
    Handler handler;
};

// The first route whose prefix begins the command decides; the order matters
// ("$Loc" before the rest, "$To:" before "$HubName"). Main chat ("<") and
// actions ("* ") are taken before the routes, for they need the listed users.
constexpr std::array<Route, 13> kRoutes{{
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
}};

}  // namespace

void handle_command(Bridge& bridge, Hub& hub, ListedUsers& users, std::string_view command) {
    const std::size_t end = command.find('|');
    if (end == std::string_view::npos) return;  // not a whole command
    command = command.substr(0, end + 1);
    users.take(command);
    if (command.starts_with('<')) {
        const std::optional<std::string_view> sender = sender_nick(command_text(command));
        main_chat_intake(bridge, hub, command, sender && users.lists_as_ordinary_user(*sender));
        return;
    }
    if (command.starts_with("* ")) {
        const std::string_view sender = command_text(command).substr(2);
        action_line_intake(bridge, hub, command, users.lists_as_ordinary_user(sender.substr(0, sender.find(' '))));
        return;
    }
    for (const Route& route : kRoutes) {
        if (command.starts_with(route.prefix)) {
            route.handler(bridge, hub, command);
            return;
        }
    }
}

}  // namespace hw
