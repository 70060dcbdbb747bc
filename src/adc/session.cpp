/*
 * Turns lines from an ADC hub into events and replies, both collected in the caller's
 * SessionOutput. receive() splits bytes into lines, handle_line() parses each and picks a handler
 * by message type and command, and the handlers move state_ forward: take_sid() to Identify,
 * answer_password() to Verify, take_user_info() to Normal. They share own_sid_, which tells the
 * bot's own lines from others, and users_, which gives senders their nicks and kinds. own_sid_ has
 * to be set first, since login, private messages and the outgoing chat form depend on it.
 */
#include "adc/session.h"

#include <array>
#include <charconv>
#include <utility>

#include "adc/base32.h"
#include "adc/chat_command.h"
#include "adc/message.h"
#include "adc/wire_form.h"

namespace hw::adc {

namespace {

namespace client_type {
// These are bits that add up in one number, so they are tested with a mask and not compared: a
// type of 5 is kBot and kOperator together.
inline constexpr std::uint32_t kBot = 1;
inline constexpr std::uint32_t kOperator = 4;
inline constexpr std::uint32_t kSuperUser = 8;
inline constexpr std::uint32_t kOwner = 16;
inline constexpr std::uint32_t kHub = 32;
}  // namespace client_type

constexpr std::string_view kVersion = "Hubweaver 1.02";

// Status codes are a severity digit and a two-digit error.
constexpr char kFatal = '2';
constexpr std::array<std::string_view, 2> kBanErrors{"31", "32"};  // banned for good, banned for a time
constexpr std::string_view kBadPasswordError = "23";

// The whole text has to be a decimal number that fits 32 bits. Empty text, a sign, trailing
// characters as in "4x" or an overflow give 0, which has no bits set and so no rights.
std::uint32_t parse_client_type(std::string_view text) {
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

bool is_operator_type(std::uint32_t type) {
    return (type & (client_type::kOperator | client_type::kSuperUser | client_type::kOwner)) != 0;
}

// The bot's information: IDs first (the hub checks them before anything else).
std::string compose_info(const std::string& sid, const ClientIdentity& identity,
                         const LoginSettings& settings) {
    std::string info = "BINF " + sid + " ID" + identity.cid_text() + " PD" + identity.pid_text() + " NI";
    // Spaces separate the fields of an ADC message, so free text such as the nick goes through the
    // escapes; the SID goes in raw because take_sid() has checked its form.
    append_escaped(info, settings.nick);
    if (!settings.description.empty()) {
        info += " DE";
        append_escaped(info, settings.description);
    }
    info += " SS";
    append_escaped(info, settings.share_size);
    info += " SF0 SL0 HN1 HR0 HO0 VE";
    append_escaped(info, kVersion);
    info += '\n';
    return info;
}

using Handler = void (Session::*)(const Message&, SessionOutput&);

}  // namespace

Session::Session(LoginSettings settings, ClientIdentity identity)
    : settings_(std::move(settings)), identity_(identity) {}

std::string Session::greeting() {
    return "HSUP ADBASE ADTIGR\n";
}

void Session::receive(std::string_view bytes, SessionOutput& out) {
    lines_.receive(bytes, [&](std::string_view line) { handle_line(line, out); });
}

void Session::append_wire_form(std::string& wire, std::string_view queued) const {
    adc::append_wire_form(wire, queued, own_sid_);
}

void Session::handle_line(std::string_view line, SessionOutput& out) {
    struct Route {
        MessageType type;
        std::string_view command;
        Handler handler;
    };
    // Type and command have to match together, since the same command differs by type: INF as Info
    // describes the hub, as Broadcast a user. A message with no row here is ignored.
    static constexpr std::array<Route, 10> kRoutes{{
        {MessageType::Info, "SID", &Session::take_sid},
        {MessageType::Info, "INF", &Session::take_hub_info},
        {MessageType::Info, "GPA", &Session::answer_password},
        {MessageType::Broadcast, "INF", &Session::take_user_info},
        {MessageType::Broadcast, "MSG", &Session::take_chat},
        {MessageType::Info, "MSG", &Session::take_hub_chat},
        {MessageType::Direct, "MSG", &Session::take_private},
        {MessageType::Echo, "MSG", &Session::take_private},
        {MessageType::Info, "QUI", &Session::take_quit},
        {MessageType::Info, "STA", &Session::take_status},
    }};
    const std::optional<Message> message = parse_message(line);
    if (!message) return;
    for (const Route& route : kRoutes) {
        if (route.type == message->type && route.command == message->command) {
            (this->*route.handler)(*message, out);
            return;
        }
    }
}

std::optional<std::string> Session::chat_command(std::string_view text) const {
    if (own_sid_.empty()) return std::nullopt;
    return adc::chat_command(own_sid_, text);
}

std::optional<std::string> Session::nick_of(std::string_view sid) const {
    const auto found = users_.find(std::string(sid));
    if (found == users_.end()) return std::nullopt;
    return found->second.nick;
}

// Unlike nick_of(), falls back to the SID, so a line from a user left out of the table at
// kUserLimit still shows a sender.
std::string Session::sender_nick(const std::string& sid) const {
    const auto found = users_.find(sid);
    return found == users_.end() ? sid : found->second.nick;
}

SenderKind Session::sender_kind(const std::string& sid) const {
    // The bot's own lines are known by its session ID, whatever its nick reads like.
    if (sid == own_sid_) return SenderKind::Own;
    const auto found = users_.find(sid);
    if (found == users_.end()) return SenderKind::User;
    // The hub bit is tested before the bot bit, so a type of 33, with both set, is a hub.
    if ((found->second.client_type & client_type::kHub) != 0) return SenderKind::Hub;
    if ((found->second.client_type & client_type::kBot) != 0) return SenderKind::Bot;
    return SenderKind::User;
}

void Session::take_sid(const Message& message, SessionOutput& out) {
    // A SID counts once: the state leaves Protocol below, so a later one cannot change own_sid_
    // under chat commands already written with it.
    if (state_ != SessionState::Protocol) return;
    if (message.positional.empty() || !is_sid(message.positional[0])) {
        out.events.push_back(DropEvent{"The hub gave no valid session ID"});
        return;
    }
    own_sid_ = message.positional[0];
    state_ = SessionState::Identify;
    out.replies += compose_info(own_sid_, identity_, settings_);
    out.events.push_back(NickEvent{settings_.nick});
}

void Session::take_hub_info(const Message& message, SessionOutput& out) {
    const std::optional<std::string_view> name = message.find("NI");
    if (!name) return;
    hub_name_ = *name;
    out.events.push_back(HubNameEvent{hub_name_});
}

void Session::answer_password(const Message& message, SessionOutput& out) {
    // One challenge is answered per session: the reply moves the state to Verify, where a further
    // one is ignored. A missing or undecodable challenge reports a drop and leaves the state as it
    // was.
    if (state_ != SessionState::Identify) return;
    const std::optional<std::vector<unsigned char>> challenge =
        message.positional.empty() ? std::nullopt : base32_decode(message.positional[0]);
    if (!challenge) {
        out.events.push_back(DropEvent{"The hub's password challenge is not valid"});
        return;
    }
    out.replies += "HPAS " + password_answer(settings_.password, *challenge) + "\n";
    state_ = SessionState::Verify;
}

void Session::take_user_info(const Message& message, SessionOutput& out) {
    const auto found = users_.find(message.source_sid);
    // At the limit only new users are turned away. Known ones still get their updates, and the
    // bot's own entry is let in regardless, because the login below completes on it.
    if (found == users_.end() && users_.size() >= kUserLimit && message.source_sid != own_sid_) return;
    User& user = users_[message.source_sid];
    const std::optional<std::string_view> nick = message.find("NI");
    // Absent fields keep their stored values, so an update with a new nick alone does not clear
    // the user's type.
    if (nick) user.nick = *nick;
    if (const auto type = message.find("CT")) user.client_type = parse_client_type(*type);
    // An empty own_sid_ means no SID was given yet; without that test a message with an empty
    // source would pass as the bot's own.
    if (message.source_sid != own_sid_ || own_sid_.empty()) return;
    // The hub may rename the bot (a nick taken, a registration's spelling): its lines carry the new nick.
    if (nick && *nick != settings_.nick) {
        settings_.nick = *nick;
        out.events.push_back(NickEvent{settings_.nick});
    }

    // The hub sends the bot's own information last in the user list: the login is complete.
    const bool was_logged_in = state_ == SessionState::Normal;
    const bool is_operator = is_operator_type(user.client_type);
    state_ = SessionState::Normal;
    // Reports the first login and later changes of operator status only. With CT 4, then 4 again,
    // then 0, the events are true, none, false.
    if (was_logged_in && is_operator == is_operator_) return;
    is_operator_ = is_operator;
    out.events.push_back(LoginEvent{is_operator});
}

void Session::take_chat(const Message& message, SessionOutput& out) {
    if (message.positional.empty()) return;
    out.events.push_back(ChatLineEvent{sender_nick(message.source_sid), sender_kind(message.source_sid),
                                       message.positional[0], message.find("ME") == "1"});
}

void Session::take_hub_chat(const Message& message, SessionOutput& out) {
    if (message.positional.empty()) return;
    out.events.push_back(HubMessageEvent{message.positional[0]});
}

void Session::take_private(const Message& message, SessionOutput& out) {
    // The echo of the bot's own private message, or one meant for someone else.
    // Without PM a direct line is still seen by the bot alone: it stays a private message.
    if (message.positional.empty() || message.source_sid == own_sid_ || message.target_sid != own_sid_)
        return;
    out.events.push_back(PrivateMessageEvent{sender_nick(message.source_sid), message.positional[0],
                                             message.find("ME") == "1"});
}

void Session::take_quit(const Message& message, SessionOutput& out) {
    if (message.positional.empty()) return;
    const std::string& sid = message.positional[0];
    const std::string reason(message.find("MS").value_or(""));
    if (sid == own_sid_) {
        // The hub removes the bot: with a time before it may return (-1: never), that is a ban.
        const std::optional<std::string_view> time_left = message.find("TL");
        const std::optional<std::string_view> redirect = message.find("RD");
        // The time left outranks the redirect: TL600 with an address is a ban, TL0 with the same
        // address a redirect. With neither it is a plain drop, its reason empty if the hub gave
        // none.
        if (time_left && *time_left != "0") {
            out.events.push_back(BanEvent{reason});
        } else if (redirect && !redirect->empty()) {
            out.events.push_back(RedirectEvent{std::string(*redirect), reason});
        } else {
            out.events.push_back(DropEvent{reason});
        }
        return;
    }
    const std::optional<std::string_view> initiator = message.find("ID");
    if (initiator && message.find("MS")) {
        // Sent before the erase below, since the nick is looked up in users_ and would come out as
        // the SID afterwards. A quit lacking the initiator or the message makes no event.
        out.events.push_back(KickNoticeEvent{sender_nick(sid), sender_nick(std::string(*initiator)), reason});
    }
    users_.erase(sid);
}

void Session::take_status(const Message& message, SessionOutput& out) {
    if (message.positional.empty() || message.positional[0].size() != 3) return;
    const std::string_view code = message.positional[0];
    const std::string text = message.positional.size() > 1 ? message.positional[1] : std::string();
    const std::string_view error = code.substr(1);
    // The ban test looks at the last two digits alone and comes before the severity test, or 231
    // would be reported as a plain drop. So 231 is a ban, 223 a drop marked as a bad password, and
    // 100 a notice.
    if (error == kBanErrors[0] || error == kBanErrors[1]) {
        out.events.push_back(BanEvent{text});
    } else if (code[0] == kFatal) {
        out.events.push_back(DropEvent{text, error == kBadPasswordError});
    } else {
        out.events.push_back(HubNoticeEvent{text});
    }
}

}  // namespace hw::adc
