#include "nmdc/login.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "console/console_lines.h"
#include "console/day_logs.h"
#include "console/window_operations.h"
#include "core/bridge.h"
#include "core/global_state.h"
#include "core/hub_encoding.h"
#include "core/records.h"
#include "nmdc/lock_to_key.h"
#include "protocol/event_intake.h"
#include "protocol/hub_login.h"
#include "protocol/hub_reply.h"
#include "protocol/nick_folding.h"
#include "protocol/queued_form.h"
#include "protocol/share_size.h"
#include "relay/hub_prefix.h"
#include "relay/text_conversion.h"

namespace hw {

namespace {

constexpr std::string_view kExtendedLock = "$Lock EXTEND";
constexpr std::string_view kSupportsLine =
    "$Supports UserCommand NoGetINFO NoHello UserIP2 TTHSearch GetZBlock NickChange IN |";
constexpr std::size_t kLockStart = 6;  // "$Lock "
// The same bound as lock_to_key's own minimum: for a shorter lock answer_lock leaves out the whole
// "$Key " part and still sends the nick.
constexpr std::size_t kMinimumLockForKey = 3;

// A nick or password copied out of its record, so no text lock is held with the SendLock.
using ShortText = std::array<char, 50>;

// The returned view points into `area`, so the caller's array has to live as long as the view is
// used.
std::string_view copy_of(const FixedText<50>& text, ShortText& area) {
    return {area.data(), text.copy_to(area.data())};
}

// A nick or password as typed (Windows-1252) in the hub's encoding.
using HubText = std::array<char, 4 * 50>;
std::string_view in_hub_encoding(const Bridge& bridge, const Hub& hub, std::string_view typed,
                                 HubText& area) {
    return bridge.conversion.in_encoding(HubEncoding::Windows1252, hub_encoding(hub.settings), typed, area);
}

// Queues one login reply whole. A reply that does not fit drops the connection
// instead: the hub waits for it, so the login would stall, and the state must not
// claim a step (a key, the client information, the password) that was never sent.
template <class Build>
bool send_reply_or_drop(Hub& hub, Build&& build) {
    bool queued = false;
    {
        // The inner scope ends the reply, and with it the hold on the SendLock, before a Drop is
        // stored.
        HubReply reply(hub);
        build(reply);
        queued = reply.queue();
    }
    if (!queued) hub.command.store(WorkerCommand::Drop, std::memory_order_release);
    return queued;
}

std::string_view lock_of(std::string_view text) {
    // The dispatcher matches on "$Loc" alone, so the text can be shorter than "$Lock "; substr
    // past the end would throw.
    if (text.size() <= kLockStart) return {};
    const std::string_view lock = text.substr(kLockStart);
    // Without " Pk=" find gives npos and the whole rest is the lock; "$Lock ABCDEF Pk=xyz" yields
    // "ABCDEF".
    return lock.substr(0, lock.find(" Pk="));
}

}  // namespace

void answer_lock(Bridge& bridge, Hub& hub, std::string_view command) {
    const std::string_view text = command_text(command);
    const std::string_view lock = lock_of(text);
    ShortText nick_area{};
    std::string_view typed_nick = copy_of(hub.settings.nick, nick_area);
    if (typed_nick.empty()) typed_nick = kDefaultNick;
    // The hub knows the nick in its encoding: so it is sent and kept (whole
    // characters only, as many as the bot's current nick holds).
    HubText converted_nick{};
    const std::string_view nick = TextConversion::cut_at_character(
        hub_encoding(hub.settings), in_hub_encoding(bridge, hub, typed_nick, converted_nick),
        decltype(hub.current_nick)::max_length);

    send_reply_or_drop(hub, [&](HubReply& reply) {
        if (text.starts_with(kExtendedLock)) reply.put(kSupportsLine);
        if (lock.size() >= kMinimumLockForKey) {
            reply.put("$Key ");
            reply.put_with([&](char* out, std::size_t room) { return lock_to_key(lock, out, room); });
            reply.put('|');
        }
        reply.put("$ValidateNick ");
        reply.put(nick);
        reply.put('|');
    });
    hub.current_nick.assign(nick);
}

void take_client_nick(Bridge& /*bridge*/, Hub& hub, std::string_view command) {
    // Relies on the dispatcher having matched the prefix with its space; the rest, taken as it
    // stands, is the nick.
    hub.current_nick.assign(command_text(command).substr(std::string_view("$ClientNick ").size()));
}

void note_supports(Bridge& /*bridge*/, Hub& hub, std::string_view command) {
    std::string_view rest = command_text(command).substr(std::string_view("$Supports ").size());
    while (!rest.empty()) {
        const std::size_t start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos) return;
        rest.remove_prefix(start);
        const std::size_t end = rest.find(' ');
        // Compares a whole word, so the "IN" inside "NoGetINFO" does not count. For the last word
        // `end` is npos, and substr then takes all that is left.
        if (rest.substr(0, end) == "IN") {
            change_state(hub, hub_state::kSupportsIn, 0);
            return;
        }
        if (end == std::string_view::npos) return;
        rest.remove_prefix(end);
    }
}

void answer_hello(Bridge& bridge, Hub& hub, std::string_view /*command*/) {
    ShortText nick_area{};
    const std::string_view nick = copy_of(hub.current_nick, nick_area);
    // The nick, share and supports bit are gathered before the reply starts, so the SendLock is
    // held just for the putting together.
    const std::array<char, 12> digits = share_digits(hub.share_words, bridge.clock);
    const std::string_view share(digits.data(), digits.size());
    const bool supports_in = (hub.load_state() & hub_state::kSupportsIn) != 0;

    const bool queued = send_reply_or_drop(hub, [&](HubReply& reply) {
        reply.put("$Version 1,0091|$GetNickList|");
        if (supports_in) {
            reply.put("$IN ");
            reply.put(nick);
            reply.put("$D");
            reply.put(kBotDescription);
            reply.put("$CCable$F");
            reply.put('\x01');
            reply.put("$S");
            reply.put(share);
            reply.put("$Tc++ v0.674 mA h1/1/1 s9$|");
        } else {
            reply.put("$MyINFO $ALL ");
            reply.put(nick);
            reply.put(' ');
            reply.put(kBotDescription);
            reply.put(" <++ V:0.674,M:A,H:1/1/1,S:9>$ $Cable");
            reply.put('\x01');
            reply.put("$$");
            reply.put(share);
            reply.put("$|");
        }
    });
    // Runs after send_reply_or_drop has returned, so complete_login is called without the
    // SendLock.
    if (queued) complete_login(bridge, hub);
}

void take_nick_refusal(Bridge& bridge, Hub& hub, std::string_view /*command*/) {
    ShortText nick_area{};
    const std::string_view nick = copy_of(hub.current_nick, nick_area);
    take_hub_event(
        bridge, hub,
        DropEvent{"The hub refused the nick " + std::string(nick) + ": it is in use or not allowed there"});
}

void take_force_move(Bridge& bridge, Hub& hub, std::string_view command) {
    // "$ForceMove " and the address up to the closing "|".
    std::string_view address = command.substr(std::min(command.size(), std::string_view("$ForceMove ").size()));
    if (!address.empty() && address.back() == '|') address.remove_suffix(1);
    take_hub_event(bridge, hub, RedirectEvent{std::string(address), {}});
}

void answer_get_pass(Bridge& bridge, Hub& hub, std::string_view /*command*/) {
    ShortText password_area{};
    HubText converted_password{};
    const std::string_view password =
        in_hub_encoding(bridge, hub, copy_of(hub.settings.password, password_area), converted_password);
    send_reply_or_drop(hub, [&](HubReply& reply) {
        reply.put("$MyPass ");
        reply.put(password);
        reply.put('|');
    });
}

void note_op_list(Bridge& bridge, Hub& hub, std::string_view command) {
    ShortText nick_area{};
    const std::string_view nick = copy_of(hub.current_nick, nick_area);
    std::string_view rest = command_text(command).substr(std::string_view("$OpList ").size());
    while (true) {
        const std::size_t end = rest.find("$$");
        // Compared before the npos test, so a last name without a closing "$$" is looked at too.
        // In "Bob$$Ann" the first pass tests "Bob" and removes five characters, the second tests
        // "Ann".
        if (same_nick_folded(rest.substr(0, end), nick)) break;
        if (end == std::string_view::npos) return;
        rest.remove_prefix(end + 2);
    }
    set_operator(bridge, hub, true);
}

void note_bad_password(Bridge& /*bridge*/, Hub& hub, std::string_view /*command*/) {
    change_state(hub, hub_state::kBadPasswordSeen, 0);
}

void note_ban(Bridge& /*bridge*/, Hub& hub, std::string_view /*command*/) {
    // Sets a mark and orders no Drop, unlike drop_connection; the connection stays as it is until
    // something else ends it.
    change_state(hub, hub_state::kBanSeen, 0);
}

void take_hub_name(Bridge& bridge, Hub& hub, std::string_view command) {
    std::string_view name = command_text(command).substr(std::string_view("$HubName").size());
    // For an empty or all-space name find_first_not_of gives npos; min turns that into the size,
    // so the name becomes empty and remove_prefix stays in range.
    name.remove_prefix(std::min(name.find_first_not_of(' '), name.size()));
    set_hub_name(bridge, hub, name);
}


}  // namespace hw
