#pragma once
// The client side of one ADC hub connection as a state machine: received bytes
// in, protocol-neutral events and the bot's replies out. The states follow the
// hub's view of the client:
//   Protocol  the bot sent its features and waits for the hub's and its SID;
//   Identify  the bot sent its information and waits for the user list (or a
//             password challenge);
//   Verify    the bot answered the password challenge;
//   Normal    the hub sent the bot's own information back: logged in.
// The session keeps the SID-to-nick table from the users' information and quits,
// so each line's sender is known by nick.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "adc/identity.h"
#include "protocol/hub_events.h"
#include "protocol/line_session.h"
#include "protocol/line_splitter.h"

namespace hw::adc {

struct Message;

enum class SessionState { Protocol, Identify, Verify, Normal };

struct LoginSettings {
    std::string nick;
    std::string password;
    std::string description;
    std::string share_size = "0";  // decimal digits
};

using hw::SessionOutput;

// The longest line kept: a longer one is thrown away up to its newline.
inline constexpr std::size_t kLineLimit = 16000;
// Users beyond this many are not added to the nick table (a hub cannot make the bot grow without bound).
inline constexpr std::size_t kUserLimit = 100000;

class Session final : public LineSession {
public:
    Session(LoginSettings settings, ClientIdentity identity);

    // The first message of the connection: the features the bot speaks.
    static std::string greeting();
    std::string first_message() const override { return greeting(); }

    // Takes bytes as received; every whole line is handled in order.
    void receive(std::string_view bytes, SessionOutput& out) override;
    // One line without its newline; an empty line (the hub's keep-alive) does nothing.
    void handle_line(std::string_view line, SessionOutput& out);

    // The bot's main-chat command, once the hub gave the bot its SID.
    std::optional<std::string> chat_command(std::string_view text) const;

    // Chat commands name the bot's SID, set once.
    bool wire_form_is_settled() const override { return !own_sid_.empty(); }
    // Chat commands become "BMSG" (adc/wire_form.h).
    void append_wire_form(std::string& wire, std::string_view queued) const override;

    SessionState state() const { return state_; }
    // The bot's SID: valid from Identify on.
    const std::string& own_sid() const { return own_sid_; }
    // The nick of a user the hub announced, if any.
    std::optional<std::string> nick_of(std::string_view sid) const;

private:
    struct User {
        std::string nick;
        std::uint32_t client_type = 0;  // the CT bits
    };

    void take_sid(const Message& message, SessionOutput& out);
    void take_hub_info(const Message& message, SessionOutput& out);
    void answer_password(const Message& message, SessionOutput& out);
    void take_user_info(const Message& message, SessionOutput& out);
    void take_chat(const Message& message, SessionOutput& out);
    void take_hub_chat(const Message& message, SessionOutput& out);
    void take_private(const Message& message, SessionOutput& out);
    void take_quit(const Message& message, SessionOutput& out);
    void take_status(const Message& message, SessionOutput& out);

    std::string sender_nick(const std::string& sid) const;
    SenderKind sender_kind(const std::string& sid) const;

    LoginSettings settings_;
    ClientIdentity identity_;
    SessionState state_ = SessionState::Protocol;
    std::string own_sid_;       // from Identify on
    std::string hub_name_;      // once the hub sent its information
    bool is_operator_ = false;  // in Normal
    std::unordered_map<std::string, User> users_;
    LineSplitter lines_{kLineLimit};
};

}  // namespace hw::adc
