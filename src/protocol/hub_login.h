#pragma once
// The steps of a login that every hub protocol shares, and the hub's name. Called
// on the hub's worker thread with no SendLock held.

#include <cstdint>
#include <string>
#include <string_view>

namespace hw {

// The login nick when none is set, on every kind of hub.
inline constexpr std::string_view kDefaultNick = "Hubweaver";
// How the bot describes itself to a hub's other users.
inline constexpr std::string_view kBotDescription = "Hubweaver 1.02 by Quorvane";

struct Bridge;
struct Hub;

// Sets `add` and clears `remove` in the hub's state in one atomic step; returns the state before.
std::uint32_t change_state(Hub& hub, std::uint32_t add, std::uint32_t remove);
// The login completed: the bot is a normal user until told otherwise, the hub
// counts as logged in, the echo-loop fields of every hub start again.
void complete_login(Bridge& bridge, Hub& hub);
// The hub stops counting as logged in (its login bits cleared), the title follows.
void end_login(Bridge& bridge, Hub& hub);
// Lowers the count of logged-in hubs for a hub that counted as logged in; the title follows.
void uncount_login(Bridge& bridge, const Hub& hub);
// The bot's rights on a hub it is logged in to.
void set_operator(Bridge& bridge, Hub& hub, bool is_operator);
// The status text with the hub's login note after it (", " and the note), if it has one.
std::string with_login_note(std::string_view status, const Hub& hub);
// What the hub's server said of a login that waits (`text` in the hub's
// encoding): kept as the status line's note and shown as the hub's status.
void note_login_wait(Bridge& bridge, Hub& hub, std::string_view text);
// The hub's name, which its prefix may show, as the hub wrote it in its
// encoding; it is kept in Windows-1252, as the window shows it ("?" for a
// character Windows-1252 cannot hold).
void set_hub_name(Bridge& bridge, Hub& hub, std::string_view name);

}  // namespace hw
