#pragma once
// What a hub session (NMDC or ADC) reports of the bytes it received, in terms
// that do not depend on the protocol. The session turns bytes into these; the
// intake above both decides what is shown, logged, learned and relayed. Texts
// are as the hub's users wrote them: escapes decoded, no framing.

#include <string>
#include <variant>

namespace hw {

// Who spoke a line, as far as the hub tells.
enum class SenderKind {
    User,  // an ordinary user
    Bot,   // a client flagged as a bot
    Hub,   // the hub's own bot
    Own,   // the bot itself: its own line, which the hub sends back
};

// The hub's name ("$HubName", or the hub's own information on ADC).
struct HubNameEvent {
    std::string name;
};

// The nick the bot logs in with; the bot's own lines carry it.
struct NickEvent {
    std::string nick;
};

// The login completed, or the bot's rights changed after it.
struct LoginEvent {
    bool is_operator = false;
};

// A line of the main chat. An action line ("/me waves") has `is_action` set and
// its text without the "/me ".
struct ChatLineEvent {
    std::string sender;
    SenderKind sender_kind = SenderKind::User;
    std::string text;
    bool is_action = false;
};

// A message of the hub itself rather than of a user (an ADC hub's "Chat
// history:", a welcome): shown, never relayed.
struct HubMessageEvent {
    std::string text;
};

// A private message to the bot.
struct PrivateMessageEvent {
    std::string sender;
    std::string text;
    bool is_action = false;
};

// The hub removed someone else, saying who did it and why: a kick notice.
struct KickNoticeEvent {
    std::string nick;
    std::string by;
    std::string reason;
};

// The hub said something about the connection itself (a warning, a refusal).
struct HubNoticeEvent {
    std::string text;
};

// The bot is banned: the end of this connection counts as a ban.
struct BanEvent {
    std::string reason;
};

// A user of the hub took another nick.
struct NickChangeEvent {
    std::string old_nick;
    std::string new_nick;
};

// What the hub's status line shows now, with the server's reason (a nick in
// use, a join refused); also a console line.
struct StatusEvent {
    std::string text;
};

// The bot is no longer logged in but the connection stays (kicked from an IRC
// channel): the status says why; the session logs in again by itself.
struct LoginLostEvent {
    std::string status;
};

// The hub ends this connection (nick taken, password refused, kicked): the
// worker drops it and reconnects later.
struct DropEvent {
    std::string reason;
    bool wrong_password = false;
};

// The hub ends this connection and names another hub to go to instead (as
// the hub wrote it; the worker checks it before following it).
struct RedirectEvent {
    std::string address;
    std::string reason;
};

using HubEvent = std::variant<HubNameEvent, NickEvent, LoginEvent, ChatLineEvent, HubMessageEvent,
                              PrivateMessageEvent, KickNoticeEvent, HubNoticeEvent, NickChangeEvent, StatusEvent,
                              LoginLostEvent, BanEvent, DropEvent, RedirectEvent>;

}  // namespace hw
