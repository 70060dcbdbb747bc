#pragma once
// The client side of the NMDC login and the commands that keep the hub record
// current: each answers one received command (given with its closing '|').
// Replies go to the hub's own SendBuffer, each queued whole under the hub's
// SendLock taken for that reply alone; window calls come after its release. A
// reply that does not fit behind what is queued is not queued at all and drops
// the connection, since the hub waits for it.

#include <string_view>

namespace hw {

struct Bridge;
struct Hub;

// "$Lock ...": the extensions line (for "$Lock EXTEND"), the key (for a lock of
// 3 or more bytes) and "$ValidateNick "; the login nick becomes current.
void answer_lock(Bridge& bridge, Hub& hub, std::string_view command);
// "$ClientNick ": the hub's nick for the bot becomes current.
void take_client_nick(Bridge& bridge, Hub& hub, std::string_view command);
// "$Supports ": notes whether the hub speaks the "$IN" client information.
void note_supports(Bridge& bridge, Hub& hub, std::string_view command);
// "$Hello": the version, nick-list request and client information; once they
// are queued the hub is logged in.
void answer_hello(Bridge& bridge, Hub& hub, std::string_view command);
// "$ValidateDenide": the console says which nick the hub refused (it names no
// reason); the worker drops the connection and reconnects later.
void take_nick_refusal(Bridge& bridge, Hub& hub, std::string_view command);
// "$ForceMove <address>": the worker drops the connection and may follow the redirect.
void take_force_move(Bridge& bridge, Hub& hub, std::string_view command);
// "$GetPass": the configured password.
void answer_get_pass(Bridge& bridge, Hub& hub, std::string_view command);
// "$OpList ": the bot becomes operator when the list names its current nick.
void note_op_list(Bridge& bridge, Hub& hub, std::string_view command);
// "$BadPass": the hub refused the password; the connection it then closes ends as a wrong password.
void note_bad_password(Bridge& bridge, Hub& hub, std::string_view command);
// "$Banned...": the end of this connection counts as a ban.
void note_ban(Bridge& bridge, Hub& hub, std::string_view command);
// "$HubName": stores the hub's name and recomputes its prefix.
void take_hub_name(Bridge& bridge, Hub& hub, std::string_view command);


}  // namespace hw
