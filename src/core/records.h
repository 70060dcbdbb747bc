#pragma once
// The records every part of the bridge reads and writes: the persisted global
// options (GlobalSettings), a hub's persisted configuration (HubSettings) and the
// Hub record that joins it with the runtime state of its connection.
//
// Fields that other threads read without a lock are atomics of the stated width;
// texts that one thread writes while another reads are FixedText (own leaf lock).
// A record is value-initialised, which zero-fills it: a new Hub is "Not
// connected", command Run, empty buffers.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>

#include "core/fixed_text.h"
#include "platform/wake_signal.h"

namespace hw {

// ---- capacities -----------------------------------------------------------

inline constexpr std::size_t kWordListCapacity = 8192;
inline constexpr std::size_t kBufferCapacity = 16384;
inline constexpr std::size_t kGlobalSettingsBytes = 17683;
inline constexpr std::size_t kHubSettingsBytes = 17200;
// A hub prefix holds up to 255 bytes of source text and 400 padding spaces.
inline constexpr std::size_t kHubPrefixCapacity = 656;

// ---- option bits ----------------------------------------------------------

namespace option {
inline constexpr std::uint32_t kUpdateWindow = 0x01;     // "Upd&ate window"
inline constexpr std::uint32_t kShowEverything = 0x02;   // "Sho&w everything"
inline constexpr std::uint32_t kSaveGlobalLog = 0x04;    // "Save to &hubweaver.log"
inline constexpr std::uint32_t kRaw = 0x08;              // "&Raw"
inline constexpr std::uint32_t kIgnoreHubSecurity = 0x10;  // "Automatically ignore Hub-Security"
inline constexpr std::uint32_t kFilterKicks = 0x80;      // "Filter kicks"
}  // namespace option

namespace ban_option {
inline constexpr std::uint8_t kSkipIfBanned = 0x01;
}

namespace measure {
inline constexpr std::uint16_t kPrefixInPixels = 0x01;
inline constexpr std::uint16_t kFixedPrefix = 0x02;
inline constexpr std::uint16_t kLeftPadding = 0x04;
inline constexpr std::uint16_t kMessageInPixels = 0x08;
inline constexpr std::uint16_t kFloodInMinutes = 0x10;
}  // namespace measure

namespace hub_flag {
inline constexpr std::uint32_t kGet = 0x01;          // "&Get messages from this hub"
inline constexpr std::uint32_t kSend = 0x02;         // "S&end messages to this hub"
inline constexpr std::uint32_t kSaveLog = 0x04;      // "Save chat to &log"
inline constexpr std::uint32_t kCanFlood = 0x08;     // "The bot can &flood the hub"
inline constexpr std::uint32_t kCanSpam = 0x10;      // "The bot can sp&am the hub"
inline constexpr std::uint32_t kPrefixText = 0x20;   // "&Prefix all messages here with:"
inline constexpr std::uint32_t kChecked = 0x40;      // the hub list's check box
}  // namespace hub_flag

// ---- HubState and WorkerCommand ------------------------------------------

namespace hub_state {
inline constexpr std::uint32_t kNotConnected = 0;
inline constexpr std::uint32_t kOperator = 0x1;
inline constexpr std::uint32_t kNormalUser = 0x2;
inline constexpr std::uint32_t kResolveError = 0x4;
inline constexpr std::uint32_t kBanned = 0x20;
inline constexpr std::uint32_t kDroppedByHub = 0x40;
inline constexpr std::uint32_t kResolving = 0x100;
inline constexpr std::uint32_t kConnecting = 0x200;
inline constexpr std::uint32_t kConnected = 0x400;
inline constexpr std::uint32_t kBanSeen = 0x800;
inline constexpr std::uint32_t kFirstChatSeen = 0x1000;
inline constexpr std::uint32_t kSupportsIn = 0x2000;
// The hub refused the bot's password during login (NMDC $BadPass, ADC STA x23);
// the connection that ends then ends as kWrongPassword, not kDroppedByHub.
inline constexpr std::uint32_t kBadPasswordSeen = 0x4000;
inline constexpr std::uint32_t kWrongPassword = 0x8000;
inline constexpr std::uint32_t kSocketError = 0x80000000u;

inline constexpr std::uint32_t kLoggedInMask = kOperator | kNormalUser;
inline constexpr std::uint32_t kOpenConnectionMask = kOperator | kNormalUser | kConnected;
}  // namespace hub_state

inline bool is_logged_in(std::uint32_t state) { return (state & hub_state::kLoggedInMask) != 0; }
inline bool has_open_connection(std::uint32_t state) {
    return (state & hub_state::kOpenConnectionMask) != 0;
}

enum class WorkerCommand : std::uint8_t { Run = 0, Connect = 1, Drop = 2, Wait = 3 };

// ---- GlobalSettings -------------------------------------------------------

struct GlobalSettings {
    std::atomic<std::uint32_t> options{0};
    std::atomic<std::uint16_t> reconnect_seconds{0};
    std::atomic<std::uint8_t> ban_options{0};
    std::atomic<std::uint16_t> prefix_size{0};
    std::atomic<std::uint16_t> measure_flags{0};
    std::atomic<std::uint16_t> message_length{0};
    std::atomic<std::uint16_t> max_lines{0};
    std::atomic<std::uint16_t> flood_count{0};
    std::atomic<std::uint16_t> flood_period{0};
    // Pixel width of each byte value; written by the font chooser, read by the relay.
    std::array<std::atomic<std::uint16_t>, 256> width_table{};
    FixedText<256> reserved;     // never interpreted; carried through the settings file
    FixedText<256> font_style;   // written by the font chooser, read by nothing
    FixedText<256> message_format;
    FixedText<kWordListCapacity> ignored_nicks_all;
    FixedText<kWordListCapacity> forbidden_words_all;

    bool has_option(std::uint32_t mask) const {
        return (options.load(std::memory_order_relaxed) & mask) != 0;
    }
    std::uint16_t width_of(unsigned char byte) const {
        return width_table[byte].load(std::memory_order_relaxed);
    }
};

// ---- HubSettings ----------------------------------------------------------

struct HubSettings {
    FixedText<256> address;
    FixedText<100> alias;
    FixedText<256> hub_name;
    FixedText<50> nick;
    FixedText<50> password;
    FixedText<100> prefix_text;
    std::atomic<std::uint32_t> flags{0};
    FixedText<kWordListCapacity> ignored_nicks;
    FixedText<kWordListCapacity> forbidden_words;

    bool has_flag(std::uint32_t mask) const {
        return (flags.load(std::memory_order_relaxed) & mask) != 0;
    }
};

// ---- SendBuffer -----------------------------------------------------------

// Where the count of the chat commands at the end of a queue stands within a
// command.
enum class ChatScan : std::uint8_t { CommandStart, OtherCommand, ChatHead, ChatHeadAfterGt, ChatText };

// The relay's running count of the chat commands at the end of a queue: their
// text (after each one's first "> ") in bytes and in pixels, and its LFs. It
// covers the first `counted` bytes; core/send_buffer.cpp keeps it.
struct ChatRunTally {
    std::uint32_t counted = 0;
    std::uint32_t run_start = 0;  // where the chat commands at the end begin
    ChatScan at = ChatScan::CommandStart;
    ChatScan at_before_last_bar = ChatScan::CommandStart;
    std::uint32_t text_bytes = 0;
    std::uint32_t text_pixels = 0;
    std::uint32_t line_breaks = 0;
};

class QueueSender;

// The hub's outgoing queue of protocol commands, each ended by "|". `length`,
// `bytes`, `tally` and `sender` are touched only while `lock` (the SendLock) is
// held; core/send_buffer.h holds the operations and the lock rules.
struct SendBuffer {
    std::mutex lock;
    std::uint32_t length = 0;  // never above 16,383
    std::array<char, kBufferCapacity> bytes{};
    ChatRunTally tally;
    // What sends the queue from any thread that holds the lock, while the hub's
    // connection allows it; null otherwise.
    QueueSender* sender = nullptr;
};

// ---- Hub ------------------------------------------------------------------

// The two words of the generator behind the announced share size; touched only
// by the hub's own worker, so every hub draws its own sequence.
struct ShareGeneratorWords {
    std::uint32_t s1 = 0;
    std::uint32_t s2 = 0;
};

// Why the relay could not queue a line for a hub: what the console tells.
enum class LossReason : std::uint8_t {
    FloodLimit,   // the command waiting for the flood interval holds "Lines:" already, or the queue is full
    LineLimit,    // the line alone has more lines than "Lines:"
    LengthLimit,  // no room left under the message length for a single byte of it
};
inline constexpr std::array<std::string_view, 3> kLossReasonTexts{"flood limit", "line limit",
                                                                  "length limit"};

struct Hub {
    std::atomic<Hub*> next{nullptr};
    // How many HubHolds keep the record allocated (core/hub_list.h); a hold
    // changes no field of the hub, so it may be taken on a const one.
    mutable std::atomic<std::uint32_t> holders{0};
    // Unique per record for the program's life; the "hub_id_" prefix fallback shows it.
    std::uint32_t identity = 0;
    std::atomic<std::int32_t> list_index{0};
    std::atomic<std::uint8_t> echo_depth{0};
    std::atomic<std::uint8_t> echo_strikes{0};
    std::atomic<std::uint8_t> relay_sum{0};
    std::atomic<std::uint32_t> state{hub_state::kNotConnected};
    std::atomic<WorkerCommand> command{WorkerCommand::Run};
    std::atomic<std::uint32_t> last_error{0};
    // Lines the relay queued for this hub, and lines it dropped for it (a forbidden
    // word or a limit), since the program started.
    std::atomic<std::uint32_t> lines_relayed{0};
    std::atomic<std::uint32_t> lines_dropped{0};
    // The lines of lines_dropped that a limit stopped, by LossReason.
    std::array<std::atomic<std::uint32_t>, kLossReasonTexts.size()> lines_lost{};
    // True from the start of a worker until that worker has ended.
    std::atomic<bool> worker_running{false};
    // Set to end the worker at its next pass (closing an open connection), whatever
    // `command` holds then; a later start clears it. Kept apart from the mailbox,
    // whose last write wins, so a reconnect wait cannot overwrite it.
    std::atomic<bool> stop_requested{false};
    FixedText<50> current_nick;
    FixedText<kHubPrefixCapacity> prefix;  // the computed HubPrefix
    // This hub's own day log, relative to the logs' folder: the day folder's name
    // (its first 10 bytes, brought to the current day before each write), "/", the
    // file name made from the address when the worker started. Empty until then.
    FixedText<512> log_path;
    // The key print of the hub's certificate while a TLS connection is open
    // ("SHA256/<base32>"); empty for a plain connection and between connections.
    FixedText<64> tls_key_print;
    // Why the last connect attempt failed, in words, where its code alone does
    // not say (a TLS failure); empty otherwise.
    FixedText<160> connect_failure;
    // The address a hub redirected the bot to, as the hub wrote it: written by
    // the protocol handler with the Drop, taken by the worker at the Drop. One
    // byte longer than an address, so a longer one is refused, not cut.
    FixedText<257> redirect_request;
    // While the worker follows a redirect: the address it follows; empty otherwise.
    FixedText<256> redirected_to;
    // What the status line adds while a connection is open, in Windows-1252 as
    // the window shows it: why the login waits, as the server said it (an IRC
    // channel refusing the join or kicking the bot, a nick refused and the one
    // tried instead), or once logged in the nick the bot took where it is not
    // the one asked for. Emptied at each connection's start and end.
    FixedText<256> login_note;
    ShareGeneratorWords share_words;
    HubSettings settings;
    SendBuffer send;
    // Wakes this hub's worker: appenders signal it after releasing the SendLock.
    platform::WakeSignal wake;

    std::uint32_t load_state() const { return state.load(std::memory_order_acquire); }
};

}  // namespace hw
