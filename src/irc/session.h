#pragma once
// The client side of one IRC server connection, for one channel, as a state
// machine: received lines in, protocol-neutral events and the bot's replies out.
//   Capabilities  the bot asked which capabilities the server offers ("CAP LS 302";
//                 a server that ignores it gets the registration after 3 s);
//   Registering   the bot sent its nick and user (and a SASL login when the hub
//                 has a password and the server offers "sasl"), and waits for the
//                 welcome; a nick in use is tried again with "_" added;
//   Joining       welcomed, the bot joins the channel (with its key);
//   Joined        the channel's user list is complete: logged in.
// A join refused (banned, invite only, bad key, full) or a kick of the bot is
// shown as the hub's status with the server's reason, and the join is tried
// again after the reconnect wait. A silent server is pinged after 4 minutes and
// dropped when it stays silent for another minute.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "irc/message.h"
#include "irc/wire_form.h"
#include "protocol/line_session.h"
#include "protocol/line_splitter.h"

namespace hw::irc {

enum class SessionState { Capabilities, Registering, Joining, Joined };

struct LoginSettings {
    std::string nick;
    std::string password;  // empty: none
    std::string channel;   // with its prefix ("#chat")
    std::string channel_key;
    std::string real_name;
    bool utf8 = true;  // the hub's text is UTF-8
};

// The longest line kept: IRC lines are 512 bytes, tags up to 8 KiB more.
inline constexpr std::size_t kLineLimit = 9000;
// Users beyond this many are not added to the channel's list.
inline constexpr std::size_t kUserLimit = 100000;
// A server silent this long is pinged; silent this much longer, dropped.
inline constexpr std::uint64_t kSilenceBeforePingMs = 240'000;
inline constexpr std::uint64_t kSilenceAfterPingMs = 60'000;
// Lines leave in bursts of at most this many, then one per interval: servers
// with default settings keep a client that sends this fast.
inline constexpr LinePacing kIrcPacing{8, 1000};
// A server that does not answer "CAP LS" this long after the connection
// started knows no capabilities: the bot registers without them.
inline constexpr std::uint64_t kCapabilityWaitMs = 3000;
// Nick retries after "in use" or "erroneous" before the bot gives up.
inline constexpr int kNickAttempts = 10;

class Session final : public LineSession {
public:
    explicit Session(LoginSettings settings);

    std::string first_message() const override;
    void receive(std::string_view bytes, SessionOutput& out) override;
    void tick(const SessionClock& clock, SessionOutput& out) override;
    // The form names the bot's nick, which the server may change: only the worker makes it.
    bool wire_form_is_settled() const override { return false; }
    void append_wire_form(std::string& wire, std::string_view queued) const override;
    std::optional<LinePacing> pacing() const override { return kIrcPacing; }

    // One line without its LF.
    void handle_line(std::string_view line, SessionOutput& out);

    SessionState state() const { return state_; }
    const std::string& nick() const { return nick_; }
    // The channel's users as the server listed them, without their status prefixes.
    const std::set<std::string>& users() const { return users_; }
    // The room for one PRIVMSG's text.
    ChatTarget chat_target() const;

private:
    void take_capabilities(const Message& message, SessionOutput& out);
    void register_user(SessionOutput& out, bool with_pass);
    void take_authenticate(const Message& message, SessionOutput& out);
    void take_sasl_result(const Message& message, SessionOutput& out);
    void take_welcome(const Message& message, SessionOutput& out);
    void take_nick_refused(const Message& message, SessionOutput& out);
    void take_join(const Message& message, SessionOutput& out);
    void take_names(const Message& message);
    void take_names_end(const Message& message, SessionOutput& out);
    void take_join_refused(const Message& message, SessionOutput& out);
    void take_part(const Message& message, SessionOutput& out);
    void take_kick(const Message& message, SessionOutput& out);
    void take_quit(const Message& message);
    void take_nick(const Message& message, SessionOutput& out);
    void take_mode(const Message& message, SessionOutput& out);
    void take_privmsg(const Message& message, SessionOutput& out);
    void take_notice(const Message& message, SessionOutput& out);

    bool is_own(std::string_view name) const { return same_irc_name(name, nick_); }
    bool is_channel(std::string_view name) const { return same_irc_name(name, settings_.channel); }
    void send_join(SessionOutput& out);
    // Out of the channel: the hub's status says why, and the join is tried again.
    void leave_channel(std::string text, SessionOutput& out);
    void add_user(std::string_view nick);
    void remove_user(std::string_view nick);

    LoginSettings settings_;
    SessionState state_ = SessionState::Capabilities;
    std::string nick_;  // the nick asked for, then the one the server gave
    int nick_attempts_ = 0;
    std::string offered_capabilities_;  // of a "CAP LS" that goes on
    bool sasl_ = false;                 // a SASL login is under way
    bool is_operator_ = false;          // the bot's status in the channel
    std::size_t own_source_length_ = 0;  // "nick!user@host" as the server showed it; 0: not seen
    std::set<std::string> users_;
    std::uint64_t now_ms_ = 0;           // at the last tick
    std::optional<std::uint64_t> started_ms_;  // at the first tick
    std::uint64_t reconnect_wait_ms_ = 0;
    std::uint64_t rejoin_at_ms_ = 0;  // 0: no join waits
    bool ping_sent_ = false;
    LineSplitter lines_{kLineLimit};
};

}  // namespace hw::irc
