#pragma once
// The chat intake: what the protocol handler passes on of main-chat lines,
// private messages and nick changes. It decides what is shown in the console,
// written to the day logs and relayed into the hubs marked for sending; on the
// way it notices bans, learns the hub's security bot, drops kick notices,
// ignored nicks and the bot's own lines, and disables one record of a hub that
// is reached twice (an echo loop). Every command is given with its closing '|'.
// Nothing here holds a SendLock: the relay takes each destination's in turn.

#include <cstddef>
#include <optional>
#include <string_view>

namespace hw {

struct Bridge;
struct Hub;

// Shown (and logged) in the console: at most this many bytes of a main-chat line.
inline constexpr std::size_t kShownChatBytes = 1010;

// A main-chat line "<nick> text|" from an NMDC hub: its sender is taken for the
// hub's security bot when the line comes before the login completes or is the
// connection's first, unless the hub lists the sender as an ordinary user.
void main_chat_intake(Bridge& bridge, Hub& hub, std::string_view command, bool sender_listed_as_user);
// What a hub's session knows of a line's sender beyond its nick.
struct LineOrigin {
    bool security_bot_candidate = false;  // the sender may be the hub's security bot
    bool is_own = false;                  // the bot's own line, known by its session ID
};
// A main-chat line in the same form from a hub that tells who may be its
// security bot and which lines are the bot's own.
void chat_line_intake(Bridge& bridge, Hub& hub, std::string_view command, LineOrigin origin);
// A message of the hub itself, not of a user: shown and logged, never relayed.
// `text` is as the hub wrote it, in its encoding.
void hub_message_intake(Bridge& bridge, Hub& hub, std::string_view text);
// "* nick text|", the form in which hubs pass an action on: taken as the main-chat
// line "<nick> /me text|".
void action_line_intake(Bridge& bridge, Hub& hub, std::string_view command, bool sender_listed_as_user);
// "$To: recipient From: sender $text|", taken only while "Upd&ate window" is on
// and "Sho&w everything" is off.
void private_message_intake(Bridge& bridge, Hub& hub, std::string_view command);
// "$NickChange old new|".
void nick_change_intake(Bridge& bridge, Hub& hub, std::string_view command);

// Relays `text` (ended by its '|') from `source` into every other hub that is
// logged in and marked for sending, in hub-list order.
void relay_to_destinations(Bridge& bridge, Hub& source, std::string_view text);

// The sender of a main-chat line: the bytes after "<" up to the first ">"; none
// when the line has no ">".
std::optional<std::string_view> sender_nick(std::string_view line);

}  // namespace hw
