/*
 * Runs one IRC connection as a state machine that goes from Capabilities through Registering and
 * Joining to Joined, and back to Joining when the channel is lost. receive() feeds complete lines
 * to handle_line(), which parses each and picks a handler; handlers change the state and append
 * commands to out.replies and events to out.events, and sending them is the caller's work. tick()
 * brings in the time: it ends a capability wait, pings a silent server and rejoins. The handlers
 * have no clock of their own, so leave_channel() plans a rejoin from the values the last tick
 * stored.
 */
#include "irc/session.h"

#include <algorithm>
#include <array>
#include <utility>

#include "irc/formatting.h"
#include "platform/base64.h"

namespace hw::irc {
namespace {

// The server's source as other clients see the bot, at its longest, until the
// server shows it: "nick!" and a user name of up to 10 bytes, "@" and a host
// name of up to 63.
constexpr std::size_t kLongestUserAndHost = 1 + 10 + 1 + 63;
// The limit covers the whole line, its closing CR LF included.
constexpr std::size_t kLineBytes = 512;

// The literal is split because a hex escape takes every hex digit that follows: unsplit, the "A"
// and "C" of ACTION would become part of it.
constexpr std::string_view kActionStart = "\x01" "ACTION ";
constexpr char kCtcp = '\x01';

// The replies that refuse a join: no such channel, too many channels, full,
// invite only, banned, bad key, bad name, registered nicks only, TLS only.
constexpr std::array<std::string_view, 9> kJoinRefusals{"403", "405", "471", "473", "474", "475", "476", "477", "489"};

// Channel status prefixes in a names list, and those that make an operator.
constexpr std::string_view kStatusPrefixes = "~&@%+";
constexpr std::string_view kOperatorPrefixes = "~&@";
// Modes that give channel operator rights; every mode that takes a nick or a
// mask takes an argument, and the channel key and limit too (the limit only when set).
constexpr std::string_view kOperatorModes = "qao";
constexpr std::string_view kModesWithArgument = "qaohvbeIk";

// Folds the same range as same_irc_name(), so two names that function calls equal share one key in
// users_.
std::string folded_name(std::string_view name) {
    std::string folded(name);
    for (char& byte : folded)
        if (byte >= 'A' && byte <= '^') byte = static_cast<char>(byte + ('a' - 'A'));
    return folded;
}

// The last parameter, where replies put their human-readable text.
std::string_view reason_of(const Message& message) {
    return message.parameters.empty() ? std::string_view() : std::string_view(message.parameters.back());
}

// Whether the capability list offers SASL with the PLAIN mechanism.
bool offers_sasl_plain(std::string_view capabilities) {
    while (!capabilities.empty()) {
        const std::size_t space = capabilities.find(' ');
        const std::string_view capability = capabilities.substr(0, space);
        capabilities.remove_prefix(space == std::string_view::npos ? capabilities.size() : space + 1);
        // A bare "sasl" names no mechanisms, so PLAIN is assumed to be worth trying. With a list,
        // "sasl=EXTERNAL,PLAIN" matches on its second entry, while "sasl=EXTERNAL" does not and
        // the search moves to the next capability.
        if (capability == "sasl") return true;
        if (capability.starts_with("sasl=")) {
            std::string_view mechanisms = capability.substr(5);
            while (!mechanisms.empty()) {
                const std::size_t comma = mechanisms.find(',');
                if (mechanisms.substr(0, comma) == "PLAIN") return true;
                mechanisms.remove_prefix(comma == std::string_view::npos ? mechanisms.size() : comma + 1);
            }
        }
    }
    return false;
}

// Appends one command line: bytes that would end it early (CR, LF, NUL), which a
// server could slip into a nick or a ping's token, are left out.
void put_command(std::string& replies, std::string_view command) {
    for (char byte : command)
        if (byte != '\r' && byte != '\n' && byte != '\0') replies += byte;
    replies += "\r\n";
}

using Handler = void (Session::*)(const Message&, SessionOutput&);

}  // namespace

// nick_ is the name in use and may change; settings_.nick stays as configured for the SASL account
// and the USER command. nick_ is copied from the settings_ member, not from the moved-from
// parameter, so settings_ has to be declared before it.
Session::Session(LoginSettings settings) : settings_(std::move(settings)), nick_(settings_.nick) {}

std::string Session::first_message() const {
    // Asking for capabilities first makes a supporting server hold the registration open until
    // "CAP END". Version 302 lets it list values, such as the mechanisms offers_sasl_plain()
    // reads. NICK and USER follow only once the answer is in or the wait is over.
    return "CAP LS 302\r\n";
}

void Session::receive(std::string_view bytes, SessionOutput& out) {
    // Any received bytes prove the server alive, so it need not be the PONG that clears this.
    ping_sent_ = false;
    lines_.receive(bytes, [&](std::string_view line) { handle_line(line, out); });
}

void Session::tick(const SessionClock& clock, SessionOutput& out) {
    // Kept for leave_channel(), which runs while lines are handled and is given no time.
    now_ms_ = clock.now_ms;
    reconnect_wait_ms_ = clock.reconnect_wait_ms;
    if (!started_ms_) started_ms_ = clock.now_ms;
    // Covers a server that ignores CAP. register_user() leaves the Capabilities state, so this
    // happens once.
    if (state_ == SessionState::Capabilities && clock.now_ms - *started_ms_ >= kCapabilityWaitMs)
        register_user(out, true);
    // Silence alone is not enough to drop: a ping must have gone out since the last bytes came. A
    // tick that arrives late, past both waits, therefore sends the ping below first.
    if (clock.silent_ms >= kSilenceBeforePingMs + kSilenceAfterPingMs && ping_sent_) {
        out.events.push_back(DropEvent{"The IRC server did not answer for 5 minutes"});
        return;
    }
    if (clock.silent_ms >= kSilenceBeforePingMs && !ping_sent_) {
        put_command(out.replies, "PING :hubweaver");
        ping_sent_ = true;
    }
    // Zero means no rejoin is planned, and it is restored before joining so that one plan gives
    // one JOIN.
    if (rejoin_at_ms_ != 0 && clock.now_ms >= rejoin_at_ms_) {
        rejoin_at_ms_ = 0;
        send_join(out);
    }
}

void Session::append_wire_form(std::string& wire, std::string_view queued) const {
    // The qualifier is needed: inside the class the plain name finds this method and hides the
    // free function.
    irc::append_wire_form(wire, queued, chat_target());
}

ChatTarget Session::chat_target() const {
    // Other clients receive the text behind the bot's full source, so that counts against the line
    // limit. Until the server has shown it, the longest form is assumed: the nick plus 75 bytes.
    const std::size_t source = own_source_length_ != 0 ? own_source_length_ : nick_.size() + kLongestUserAndHost;
    // ":" source " PRIVMSG " channel " :" text CR LF
    const std::size_t framing = 1 + source + 9 + settings_.channel.size() + 2 + 2;
    // For a nick of 8 bytes and a channel of 6, the source counts 83 and the framing 1 + 83 + 9 +
    // 6 + 2 + 2 = 103, leaving 409 bytes for text. The comparison keeps the unsigned subtraction
    // from wrapping; 1 is the least ever given.
    return ChatTarget{settings_.channel, framing < kLineBytes ? kLineBytes - framing : 1, settings_.utf8};
}

void Session::handle_line(std::string_view line, SessionOutput& out) {
    struct Route {
        std::string_view command;
        Handler handler;
    };
    // Handlers in this table share one signature. Commands whose handler takes fewer arguments, or
    // that need a further condition, are tested after the loop, and a command found in neither
    // place is ignored.
    static constexpr std::array<Route, 16> kRoutes{{
        {"CAP", &Session::take_capabilities},
        {"AUTHENTICATE", &Session::take_authenticate},
        {"001", &Session::take_welcome},
        {"432", &Session::take_nick_refused},
        {"433", &Session::take_nick_refused},
        {"JOIN", &Session::take_join},
        {"366", &Session::take_names_end},
        {"PART", &Session::take_part},
        {"KICK", &Session::take_kick},
        {"NICK", &Session::take_nick},
        {"MODE", &Session::take_mode},
        {"PRIVMSG", &Session::take_privmsg},
        {"NOTICE", &Session::take_notice},
        {"903", &Session::take_sasl_result},
        {"904", &Session::take_sasl_result},
        {"905", &Session::take_sasl_result},
    }};
    const std::optional<Message> message = parse_message(line);
    if (!message) return;
    const std::string& command = message->command;
    for (const Route& route : kRoutes) {
        if (route.command == command) {
            (this->*route.handler)(*message, out);
            return;
        }
    }
    if (command == "PING") {
        put_command(out.replies, "PONG :" + std::string(message->parameter(0)));
    } else if (command == "353") {
        take_names(*message);
    } else if (command == "QUIT") {
        take_quit(*message);
    } else if (command == "ERROR") {
        // The server is closing the connection, and its own words become the reason for the drop.
        out.events.push_back(DropEvent{std::string(reason_of(*message))});
    } else if ((command == "421" || command == "451") && message->parameter(1) == "CAP" &&
               state_ == SessionState::Capabilities) {
        register_user(out, true);  // a server without capabilities
    } else if (command == "902" || command == "906" || command == "907" || command == "908") {
        if (sasl_) take_sasl_result(*message, out);
    } else if (std::find(kJoinRefusals.begin(), kJoinRefusals.end(), command) != kJoinRefusals.end()) {
        take_join_refused(*message, out);
    }
}

void Session::take_capabilities(const Message& message, SessionOutput& out) {
    const std::string_view sub = message.parameter(1);
    if (sub == "LS" && state_ == SessionState::Capabilities) {
        // "CAP * LS * :caps" goes on in another line; the last has no "*".
        const bool more = message.parameters.size() > 3 && message.parameter(2) == "*";
        // A list may come in several lines; the space keeps the last capability of one from fusing
        // with the first of the next.
        if (!offered_capabilities_.empty()) offered_capabilities_ += ' ';
        offered_capabilities_ += reason_of(message);
        if (more) return;
        if (!settings_.password.empty() && offers_sasl_plain(offered_capabilities_)) {
            sasl_ = true;
            put_command(out.replies, "CAP REQ :sasl");
            // PASS is left out because SASL will carry the password. The registration stays open
            // on the server until take_sasl_result() or a NAK sends "CAP END".
            register_user(out, false);
        } else {
            register_user(out, true);
            // NICK and USER go out before this, so the server has all it needs when the
            // negotiation closes.
            put_command(out.replies, "CAP END");
        }
    } else if (sub == "ACK" && sasl_) {
        put_command(out.replies, "AUTHENTICATE PLAIN");
    } else if (sub == "NAK" && sasl_) {
        // NICK and USER were sent along with the request, so closing the negotiation is all that
        // remains to log in.
        sasl_ = false;
        out.events.push_back(HubNoticeEvent{"The IRC server refused a SASL login: logging in without the password"});
        put_command(out.replies, "CAP END");
    }
}

void Session::register_user(SessionOutput& out, bool with_pass) {
    // Leaving Capabilities keeps a late capability list, a 421 or the timeout from registering a
    // second time.
    state_ = SessionState::Registering;
    // The protocol wants PASS ahead of NICK and USER, as the server checks it when those complete
    // the registration.
    if (with_pass && !settings_.password.empty()) put_command(out.replies, "PASS " + settings_.password);
    put_command(out.replies, "NICK " + nick_);
    put_command(out.replies, "USER " + settings_.nick + " 0 * :" + settings_.real_name);
    out.events.push_back(NickEvent{nick_});
}

void Session::take_authenticate(const Message& message, SessionOutput& out) {
    // "+" is the server's sign that it is ready for the credentials; anything else is no request
    // for them.
    if (!sasl_ || message.parameter(0) != "+") return;
    // PLAIN: the account (the hub's nick) twice, then the password, NUL apart.
    const std::string plain = settings_.nick + '\0' + settings_.nick + '\0' + settings_.password;
    put_command(out.replies, "AUTHENTICATE " + platform::base64(plain));
}

void Session::take_sasl_result(const Message& message, SessionOutput& out) {
    if (!sasl_) return;
    // Cleared first, so one exchange sends one "CAP END" even if the server reports more than one
    // result.
    sasl_ = false;
    put_command(out.replies, "CAP END");
    // 904 and 905 end in a drop. The other results apart from success, 903, are only shown, and
    // the login goes on.
    if (message.command == "904" || message.command == "905") {
        out.events.push_back(DropEvent{"The IRC server refused the SASL login: " + std::string(reason_of(message))});
    } else if (message.command != "903") {
        out.events.push_back(HubNoticeEvent{std::string(reason_of(message))});
    }
}

void Session::take_welcome(const Message& message, SessionOutput& out) {
    // Once the bot is joining or joined, another 001 must not send a second JOIN and empty the
    // user list.
    if (state_ != SessionState::Registering && state_ != SessionState::Capabilities) return;
    // The welcome is addressed to the nick the server really registered, which can differ from the
    // one asked for, for instance when it was shortened.
    if (!message.parameter(0).empty() && message.parameter(0) != nick_) {
        nick_ = message.parameter(0);
        out.events.push_back(NickEvent{nick_});
    }
    if (message.from_user() || message.source.empty()) {
        out.events.push_back(HubNameEvent{settings_.channel});
    } else {
        out.events.push_back(HubNameEvent{message.source + " " + settings_.channel});
    }
    send_join(out);
}

void Session::take_nick_refused(const Message& message, SessionOutput& out) {
    if (state_ != SessionState::Registering) return;  // a later nick change the bot did not ask for
    // Copied because nick_ changes before the texts that name the refused nick are built.
    const std::string refused = nick_;
    if (++nick_attempts_ > kNickAttempts) {
        out.events.push_back(DropEvent{"The IRC server refused every nick tried: " + std::string(reason_of(message))});
        return;
    }
    // In use: one more "_"; refused as too long or wrong: its last byte before them becomes one.
    if (message.command == "433" || refused.size() < 2) {
        // A taken "bot" becomes "bot_", then "bot__". A nick of one byte also grows here, as
        // shortening it would leave only underscores.
        nick_ += '_';
    } else {
        const std::size_t last = refused.find_last_not_of('_');
        if (last == std::string::npos) {
            out.events.push_back(DropEvent{"The IRC server refuses the nick " + refused + ": " +
                                           std::string(reason_of(message))});
            return;
        }
        // The length stays the same while one more byte turns into "_": "longnick" becomes
        // "longnic_", and if that is refused, "longni__". A nick made of underscores alone has no
        // byte left to replace and was given up above.
        nick_.erase(last, 1);
        nick_ += '_';
    }
    put_command(out.replies, "NICK " + nick_);
    out.events.push_back(NickEvent{nick_});
    out.events.push_back(StatusEvent{"Nick " + refused + " refused (" + std::string(reason_of(message)) +
                                     "): logging in as " + nick_});
}

void Session::send_join(SessionOutput& out) {
    state_ = SessionState::Joining;
    // The server lists the members again after a join, so the names are gathered afresh.
    users_.clear();
    std::string join = "JOIN " + settings_.channel;
    if (!settings_.channel_key.empty()) join += " " + settings_.channel_key;
    put_command(out.replies, join);
}

void Session::leave_channel(std::string text, SessionOutput& out) {
    // Read before the state changes: only a channel that had been joined counts as a lost login,
    // while a failed join is just a status text.
    const bool was_joined = state_ == SessionState::Joined;
    state_ = SessionState::Joining;
    is_operator_ = false;
    users_.clear();
    // At least 1, because 0 stands for no rejoin: a clock of 0 with a wait of 0 would otherwise
    // never try again.
    rejoin_at_ms_ = std::max<std::uint64_t>(now_ms_ + reconnect_wait_ms_, 1);
    if (was_joined) {
        out.events.push_back(LoginLostEvent{std::move(text)});
    } else {
        out.events.push_back(StatusEvent{std::move(text)});
    }
}

void Session::add_user(std::string_view nick) {
    // Beyond the limit a nick is silently not held. take_nick() then finds it unknown and reports
    // no change of name for it.
    if (users_.size() < kUserLimit) users_.insert(folded_name(nick));
}

void Session::remove_user(std::string_view nick) {
    users_.erase(folded_name(nick));
}

void Session::take_join(const Message& message, SessionOutput& out) {
    // Unused, but the route table needs this signature.
    static_cast<void>(out);
    if (!is_channel(message.parameter(0))) return;
    const std::string_view nick = message.source_nick();
    if (is_own(nick)) {
        // The server's echo of the bot's own join shows the exact source other clients see, so
        // chat_target() can stop assuming the longest one.
        own_source_length_ = message.source.size();
        users_.clear();
    }
    add_user(nick);
}

void Session::take_names(const Message& message) {
    // "353 bot = #channel :@op +voice user"
    if (!is_channel(message.parameter(2))) return;
    std::string_view names = reason_of(message);
    while (!names.empty()) {
        const std::size_t space = names.find(' ');
        std::string_view name = names.substr(0, space);
        names.remove_prefix(space == std::string_view::npos ? names.size() : space + 1);
        // A name may carry several prefixes: "@+amy" splits into "@+" and "amy". A word with
        // nothing after its prefixes, or an empty one from a double space, is skipped.
        const std::size_t start = name.find_first_not_of(kStatusPrefixes);
        if (start == std::string_view::npos) continue;
        const std::string_view prefixes = name.substr(0, start);
        name.remove_prefix(start);
        // Only the list that belongs to a join sets the operator right; after that, take_mode()
        // keeps it up to date.
        if (is_own(name) && state_ == SessionState::Joining)
            is_operator_ = prefixes.find_first_of(kOperatorPrefixes) != std::string_view::npos;
        add_user(name);
    }
}

void Session::take_names_end(const Message& message, SessionOutput& out) {
    // The end of the names list completes the join, when is_operator_ is known. In the Joined
    // state the same reply answers some later listing and must not report a login again.
    if (state_ != SessionState::Joining || !is_channel(message.parameter(1))) return;
    state_ = SessionState::Joined;
    out.events.push_back(LoginEvent{is_operator_});
}

void Session::take_join_refused(const Message& message, SessionOutput& out) {
    // "474 bot #channel :Cannot join channel (+b)"
    if (state_ != SessionState::Joining || !is_channel(message.parameter(1))) return;
    // The state is still Joining here, so leave_channel() shows this as a status text and plans
    // the next try.
    leave_channel("Cannot join " + settings_.channel + ": " + std::string(reason_of(message)), out);
}

void Session::take_part(const Message& message, SessionOutput& out) {
    if (!is_channel(message.parameter(0))) return;
    if (is_own(message.source_nick())) {
        // Leaving is treated like any other loss of the channel: the bot comes back after the
        // reconnect wait.
        leave_channel("Left " + settings_.channel + ": " + std::string(message.parameter(1)), out);
        return;
    }
    remove_user(message.source_nick());
}

void Session::take_kick(const Message& message, SessionOutput& out) {
    // "KICK #channel nick :reason"; a kick is never relayed, as kick notices are not.
    if (!is_channel(message.parameter(0))) return;
    // The nick kicked is a parameter; the line's source is whoever did the kicking.
    const std::string_view kicked = message.parameter(1);
    const std::string reason = without_formatting(message.parameter(2));
    const std::string by(message.source_nick());
    if (is_own(kicked)) {
        leave_channel("Kicked from " + settings_.channel + " by " + by + ": " + reason, out);
        return;
    }
    remove_user(kicked);
    out.events.push_back(HubNoticeEvent{std::string(kicked) + " was kicked by " + by + ": " + reason});
}

void Session::take_quit(const Message& message) {
    remove_user(message.source_nick());
}

void Session::take_nick(const Message& message, SessionOutput& out) {
    const std::string old_nick(message.source_nick());
    const std::string new_nick(message.parameter(0));
    if (new_nick.empty()) return;
    // Erasing before adding frees the place first, so a known user keeps it even when the list is
    // full. A change of letter case alone removes and restores the same key.
    const bool known = users_.erase(folded_name(old_nick)) != 0;
    if (known) add_user(new_nick);
    if (is_own(old_nick)) {
        // Only the nick part of the source changes: 30 bytes with "bot" become 30 - 3 + 5 = 32
        // with "robot". While the length is unknown it stays 0.
        if (own_source_length_ != 0) own_source_length_ = own_source_length_ - old_nick.size() + new_nick.size();
        nick_ = new_nick;
        out.events.push_back(NickEvent{nick_});
    } else if (known) {
        out.events.push_back(NickChangeEvent{old_nick, new_nick});
    }
}

void Session::take_mode(const Message& message, SessionOutput& out) {
    // "MODE #channel +o-v nick other": each mode that takes an argument takes the next one.
    if (!is_channel(message.parameter(0))) return;
    const std::string_view modes = message.parameter(1);
    std::size_t argument = 2;
    bool adding = true;
    // Changes are collected in a copy, so "+o-o bot bot" on a bot without the right ends where it
    // began and reports nothing.
    bool is_operator = is_operator_;
    for (char mode : modes) {
        if (mode == '+' || mode == '-') {
            adding = mode == '+';
            continue;
        }
        // Each mode has to take exactly its own arguments, or later ones are matched to the wrong
        // nick. In "+lo 50 bot" the limit takes "50" and "o" takes "bot"; in "-lo bot" the limit
        // takes none.
        const bool takes_argument =
            kModesWithArgument.find(mode) != std::string_view::npos || (mode == 'l' && adding);
        if (!takes_argument) continue;
        // An argument the line lacks reads as empty, as parameter() allows any index.
        const std::string_view target = message.parameter(argument++);
        if (kOperatorModes.find(mode) != std::string_view::npos && is_own(target)) is_operator = adding;
    }
    if (is_operator == is_operator_) return;
    is_operator_ = is_operator;
    // A repeated LoginEvent tells of the changed right. During a join it is only stored, since
    // take_names_end() will report it.
    if (state_ == SessionState::Joined) out.events.push_back(LoginEvent{is_operator_});
}

void Session::take_privmsg(const Message& message, SessionOutput& out) {
    const std::string_view target = message.parameter(0);
    std::string_view text = message.parameter(1);
    // A server or a service speaking without a user's source is not chat.
    if (!message.from_user()) {
        take_notice(message, out);
        return;
    }
    bool action = false;
    if (text.starts_with(kActionStart)) {
        action = true;
        text.remove_prefix(kActionStart.size());
        // The closing byte is removed when present, but an action without it is accepted as well.
        if (text.ends_with(kCtcp)) text.remove_suffix(1);
    } else if (text.starts_with(kCtcp)) {
        return;  // other client-to-client requests are not chat
    }
    // Done after the tests above, and a text of nothing but formatting codes ends up empty and is
    // not passed on.
    const std::string plain = without_formatting(text);
    if (plain.empty()) return;
    const std::string sender(message.source_nick());
    // Channel text counts as chat only after the login was reported; a message to the bot's own
    // nick is private and is taken in any state.
    if (is_channel(target) && state_ == SessionState::Joined) {
        out.events.push_back(ChatLineEvent{sender, SenderKind::User, plain, action});
    } else if (is_own(target)) {
        out.events.push_back(PrivateMessageEvent{sender, plain, action});
    }
}

void Session::take_notice(const Message& message, SessionOutput& out) {
    const std::string text = without_formatting(message.parameter(1));
    // Client-to-client answers come as notices that start with this byte and are not meant to be
    // read.
    if (text.empty() || text.starts_with(kCtcp)) return;
    // For a server, source_nick() finds no "!" or "@" and gives its whole name.
    std::string shown = message.source.empty() ? text : std::string(message.source_nick()) + ": " + text;
    out.events.push_back(HubNoticeEvent{std::move(shown)});
}

}  // namespace hw::irc
