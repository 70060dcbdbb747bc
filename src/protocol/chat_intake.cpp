#include "protocol/chat_intake.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "console/console_lines.h"
#include "console/day_logs.h"
#include "console/window_operations.h"
#include "core/bridge.h"
#include "core/global_state.h"
#include "core/hub_encoding.h"
#include "core/records.h"
#include "core/text_helpers.h"
#include "platform/command_line_quoting.h"
#include "protocol/echo_loop.h"
#include "protocol/learned_nicks.h"
#include "protocol/nick_folding.h"
#include "protocol/queued_form.h"
#include "relay/relay_line.h"
#include "relay/text_conversion.h"

namespace hw {

namespace {

constexpr std::string_view kEchoLoopNotice =
    "Multiple instances detected, one instance of this hub is now disabled|";
constexpr std::string_view kEchoLoopShown =
    "Multiple instances detected: this hub is reached through another hub record too, so this record is now "
    "unchecked and disconnected";
constexpr std::size_t kShownSenderBytes = 1000;
constexpr std::size_t kShownMessageBytes = 1000;  // sender and text together
constexpr std::size_t kOldNickBytes = 1000;
constexpr std::size_t kNoticeNickBytes = 1010;  // old and new nick together

// "bann" in any letter case, each byte compared with bit 5 set.
bool mentions_ban(std::string_view line) {
    constexpr std::string_view kBan = "bann";
    return std::search(line.begin(), line.end(), kBan.begin(), kBan.end(), [](char byte, char wanted) {
               return static_cast<char>(byte | 0x20) == wanted;
           }) != line.end();
}

// A kick notice: " is kicking " and, from its closing space on, " because:".
bool is_kick_notice(std::string_view line) {
    constexpr std::string_view kKicking = " is kicking ";
    const std::size_t kicking = line.find(kKicking);
    return kicking != std::string_view::npos &&
           line.find(" because:", kicking + kKicking.size() - 1) != std::string_view::npos;
}

// The sender as the nick lists hold nicks: in Windows-1252. A hub that speaks
// another encoding has its sender converted into `area`.
std::optional<std::string_view> listed_sender(const Bridge& bridge, const Hub& hub,
                                              std::optional<std::string_view> sender,
                                              std::array<char, kBufferCapacity>& area) {
    if (!sender) return sender;
    return bridge.conversion.in_encoding(hub_encoding(hub.settings), HubEncoding::Windows1252, *sender, area);
}

bool is_ignored(const Bridge& bridge, const Hub& hub, std::optional<std::string_view> sender) {
    if (!sender) return false;
    const auto holds_sender = [&](std::string_view list) { return nick_in_list(list, *sender); };
    return hub.settings.ignored_nicks.read(holds_sender) ||
           bridge.state.settings.ignored_nicks_all.read(holds_sender);
}

bool is_own_line(const Hub& hub, std::optional<std::string_view> sender) {
    return sender &&
           hub.current_nick.read([&](std::string_view nick) { return same_nick_folded(*sender, nick); });
}

// A candidate's nick joins the hub's ignored nicks: that is the hub's security
// bot. The console says so once, with the command that takes it back, the
// names quoted for where the user types it (cmd or PowerShell on Windows).
// `sender` is the nick in the hub's encoding, `listed` as the nick lists hold it.
void learn_security_bot(Bridge& bridge, Hub& hub, std::string_view line, std::optional<std::string_view> sender,
                        std::optional<std::string_view> listed, bool candidate) {
    if (bridge.state.settings.has_option(option::kIgnoreHubSecurity) && candidate && listed &&
        !line.starts_with("<>") && learn_nick(hub.settings.ignored_nicks, *listed)) {
        const HubEncoding encoding = hub_encoding(hub.settings);
        const std::string alias =
            bridge.conversion.convert(HubEncoding::Windows1252, encoding, hub.settings.alias.str());
        console_plain(bridge, hub,
                      "Learned " + platform::typed_word(*sender) +
                          " as the hub's security bot: its lines are ignored. To undo: hubweaver ignore remove "
                          "--hub " +
                          platform::typed_word(alias) + " " + platform::typed_word(*sender) +
                          " (or take it out of the hub's Ignored nicks)");
        bridge.window.ignored_nicks_changed(hub);
    }
    hub.state.fetch_or(hub_state::kFirstChatSeen, std::memory_order_acq_rel);
}

bool is_destination(const Hub& source, const Hub& hub) {
    return &hub != &source && is_logged_in(hub.load_state()) && hub.settings.has_flag(hub_flag::kSend);
}

void relay_one(Bridge& bridge, Hub& source, Hub& destination, std::string_view text) {
    relay_line(bridge.state, bridge.word_lists, bridge.conversion, destination, source, text);
}

// The hub is reached through another record too: this record has given way
// (it is unchecked, so it is not reconnected). The list and the console show it,
// the other hubs hear why, and its worker disconnects and ends.
void disable_echoing_record(Bridge& bridge, Hub& hub) {
    console_plain(bridge, hub, kEchoLoopShown);
    bridge.window.uncheck_hub_item(hub);
    relay_to_destinations(bridge, hub, kEchoLoopNotice);
    hub.command.store(WorkerCommand::Connect, std::memory_order_release);
}

// Received text as its users wrote it, shown in the console and written to the
// global log while the console shows chat rather than every received command.
void show_received(Bridge& bridge, Hub& hub, std::string_view text, std::uint32_t options) {
    if ((options & option::kUpdateWindow) == 0 || (options & option::kShowEverything) != 0) return;
    console_plain(bridge, hub, text.substr(0, kShownChatBytes));
    if ((options & option::kSaveGlobalLog) != 0) bridge.logs.log_received_to_global(hub, text);
}

std::string_view word_until_space(std::string_view text) {
    return text.substr(0, text.find(' '));
}

void skip_one_space(std::string_view& text) {
    if (text.starts_with(' ')) text.remove_prefix(1);
}

}  // namespace

std::optional<std::string_view> sender_nick(std::string_view line) {
    const std::size_t close = line.find('>');
    if (!line.starts_with('<') || close == std::string_view::npos) return std::nullopt;
    return line.substr(1, close - 1);
}

void relay_to_destinations(Bridge& bridge, Hub& source, std::string_view text) {
    bridge.state.hubs.for_each([&](Hub& each) {
        if (is_destination(source, each)) relay_one(bridge, source, each, text);
    });
}

void main_chat_intake(Bridge& bridge, Hub& hub, std::string_view command, bool sender_listed_as_user) {
    // The senders of every line before the login completes, and of the first
    // line of the connection.
    const std::uint32_t state = hub.load_state();
    const bool early = !is_logged_in(state) || (state & hub_state::kFirstChatSeen) == 0;
    chat_line_intake(bridge, hub, command, LineOrigin{early && !sender_listed_as_user, false});
}

void chat_line_intake(Bridge& bridge, Hub& hub, std::string_view command, LineOrigin origin) {
    const std::string_view line = command_text(command);
    const std::uint32_t options = bridge.state.settings.options.load(std::memory_order_relaxed);
    const bool show_everything = (options & option::kShowEverything) != 0;
    // Nicks are compared as their users wrote them, never in the queued form's escapes.
    std::array<char, kBufferCapacity> sender_area;
    std::optional<std::string_view> sender = sender_nick(line);
    if (sender) sender = plain_text(*sender, sender_area);
    std::array<char, kBufferCapacity> listed_area;
    const std::optional<std::string_view> listed = listed_sender(bridge, hub, sender, listed_area);

    if (mentions_ban(line)) hub.state.fetch_or(hub_state::kBanSeen, std::memory_order_acq_rel);
    // The hub's own log keeps every line, filtered or not.
    if (hub.settings.has_flag(hub_flag::kSaveLog) && !show_everything)
        bridge.logs.log_received_to_hub(hub, line);
    learn_security_bot(bridge, hub, line, sender, listed, origin.security_bot_candidate);

    if ((options & option::kFilterKicks) != 0 && is_kick_notice(line)) return;
    if (is_ignored(bridge, hub, listed)) return;
    if (!hub.settings.has_flag(hub_flag::kGet)) return;
    if (origin.is_own || is_own_line(hub, sender)) return;
    if (line.starts_with("<>")) return;

    // The line leaves for the other hubs before it is shown and logged, so the
    // console and the log do not delay the relay.
    const bool echo_loop = echo_loop_found(bridge.state, hub, line, sender);
    if (!echo_loop) relay_to_destinations(bridge, hub, command.substr(0, line.size() + 1));
    std::array<char, kBufferCapacity> plain_area;
    show_received(bridge, hub, plain_text(line, plain_area), options);
    if (echo_loop) disable_echoing_record(bridge, hub);
}

void hub_message_intake(Bridge& bridge, Hub& hub, std::string_view text) {
    const std::uint32_t options = bridge.state.settings.options.load(std::memory_order_relaxed);
    if (hub.settings.has_flag(hub_flag::kSaveLog) && (options & option::kShowEverything) == 0)
        bridge.logs.log_received_to_hub(hub, text);
    show_received(bridge, hub, text, options);
}

void action_line_intake(Bridge& bridge, Hub& hub, std::string_view command, bool sender_listed_as_user) {
    std::string_view rest = command_text(command).substr(2);
    const std::string_view nick = word_until_space(rest);
    if (nick.empty()) return;
    rest.remove_prefix(nick.size());
    skip_one_space(rest);
    std::string line = "<";
    line += nick;
    line += "> ";
    line += kActionMark;
    line += rest;
    line += '|';
    main_chat_intake(bridge, hub, line, sender_listed_as_user);
}

void private_message_intake(Bridge& bridge, Hub& hub, std::string_view command) {
    // Taken only while the console shows chat and does not already show every received command.
    const std::uint32_t options = bridge.state.settings.options.load(std::memory_order_relaxed);
    if ((options & option::kUpdateWindow) == 0 || (options & option::kShowEverything) != 0) return;
    std::string_view rest = command_text(command).substr(std::string_view("$To:").size());
    skip_one_space(rest);
    rest.remove_prefix(word_until_space(rest).size());
    std::optional<std::string_view> sender;
    if (rest.starts_with(" From: ")) {
        rest.remove_prefix(std::string_view(" From: ").size());
        const std::string_view whole_sender = word_until_space(rest);
        rest.remove_prefix(whole_sender.size());
        sender = whole_sender.substr(0, kShownSenderBytes);
    }
    const std::size_t dollar = rest.find('$');
    // Shown and logged as the users wrote it, without the escapes.
    std::array<char, kBufferCapacity> text_area;
    const std::string_view text = plain_text(
        dollar == std::string_view::npos ? std::string_view() : rest.substr(dollar + 1), text_area);
    std::array<char, kShownSenderBytes> sender_area;
    if (sender) sender = plain_text(*sender, sender_area);

    // Built in place: "Private message from ", the sender and ": " when there is
    // one, then the text (cut for the console, whole for the logs).
    std::array<char, kBufferCapacity + 64> area{};
    TextWriter writer(area.data(), area.size());
    writer.put("Private message from ");
    if (sender) {
        writer.put(*sender);
        writer.put(": ");
    }
    const std::size_t head = writer.position();
    writer.put(text);
    const std::string_view whole = writer.view();
    const std::size_t shown_text = kShownMessageBytes - (sender ? sender->size() : 0);
    const std::string_view shown = whole.substr(0, head + std::min(text.size(), shown_text));

    const bool get = hub.settings.has_flag(hub_flag::kGet);
    if (get) console_plain(bridge, hub, shown);
    if (get && bridge.state.settings.has_option(option::kSaveGlobalLog))
        bridge.logs.log_received_to_global(hub, whole);
    if (hub.settings.has_flag(hub_flag::kSaveLog)) bridge.logs.log_received_to_hub(hub, whole);
}

void nick_change_intake(Bridge& bridge, Hub& hub, std::string_view command) {
    std::string_view rest = command_text(command);
    rest.remove_prefix(std::min(rest.find(' '), rest.size()));
    skip_one_space(rest);
    const std::string_view old_nick = word_until_space(rest);
    rest.remove_prefix(old_nick.size());
    skip_one_space(rest);
    const std::string_view shown_old = old_nick.substr(0, kOldNickBytes);
    const std::string_view new_nick = rest.substr(0, kNoticeNickBytes - shown_old.size());

    std::array<char, kNoticeNickBytes + 32> area{};
    TextWriter writer(area.data(), area.size());
    writer.put(shown_old);
    writer.put(" is now known as ");
    writer.put(new_nick);
    writer.put('|');
    const std::string_view framed = writer.view();
    const std::string_view notice = framed.substr(0, framed.size() - 1);

    bridge.logs.log_write(hub, notice);
    if (bridge.state.settings.has_option(option::kShowEverything)) {
        console_verbose(bridge, hub, notice);
    } else {
        console_plain(bridge, hub, notice);
    }
    if (hub.settings.has_flag(hub_flag::kGet)) relay_to_destinations(bridge, hub, framed);
}

}  // namespace hw
