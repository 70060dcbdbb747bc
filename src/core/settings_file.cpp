#include "core/settings_file.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "console/terminal_text.h"
#include "core/defaults.h"
#include "platform/paths.h"
#include "platform/saved_file.h"

namespace hw {
namespace {

// How the texts name the file.
constexpr char kWhat[] = "the settings file";

constexpr std::array<std::uint8_t, 4> kMagic = {'#', 'C', '1', '#'};

// Offsets inside the global block (the file offset less the 4-byte magic).
namespace global_at {
constexpr std::size_t options = 0;
constexpr std::size_t reconnect_seconds = 4;
constexpr std::size_t ban_options = 6;
constexpr std::size_t prefix_size = 7;
constexpr std::size_t measure_flags = 9;
constexpr std::size_t message_length = 11;
constexpr std::size_t max_lines = 13;
constexpr std::size_t flood_count = 15;
constexpr std::size_t flood_period = 17;
// 256 entries of two bytes each: 19 + 512 gives 531, where the next field starts.
constexpr std::size_t width_table = 19;
constexpr std::size_t reserved = 531;
constexpr std::size_t font_style = 787;
constexpr std::size_t message_format = 1043;
constexpr std::size_t ignored_nicks_all = 1299;
constexpr std::size_t forbidden_words_all = 9491;
}  // namespace global_at

namespace hub_at {
constexpr std::size_t address = 0;
constexpr std::size_t alias = 256;
constexpr std::size_t hub_name = 356;
constexpr std::size_t nick = 612;
constexpr std::size_t password = 662;
constexpr std::size_t prefix_text = 712;
constexpr std::size_t flags = 812;
constexpr std::size_t ignored_nicks = 816;
constexpr std::size_t forbidden_words = 9008;
}  // namespace hub_at

// The last field must end exactly at the block's size: 9,491 + 8,192 = 17,683. This does not catch
// a slip between two earlier fields, so check a changed offset against its neighbours.
static_assert(global_at::forbidden_words_all + kWordListCapacity == kGlobalSettingsBytes);
static_assert(hub_at::forbidden_words + kWordListCapacity == kHubSettingsBytes);

// Stores the lowest byte first whatever the host's byte order: 300 (0x012C) with width 2 becomes
// 2C 01. Value bytes above the width are dropped.
void put_le(std::uint8_t* at, std::uint64_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Reverses put_le(): 2C 01 gives 0x2C | 0x01 << 8 = 300. Each byte is widened to 64 bits before
// the shift, since an int could not be shifted by 32 or more.
std::uint64_t get_le(const std::uint8_t* at, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value |= static_cast<std::uint64_t>(at[i]) << (8 * i);
    return value;
}

// Writes fields into a block at their offsets.
struct FieldWriter {
    std::uint8_t* block;
    template <class T>
    void number(std::size_t offset, const std::atomic<T>& field) {
        // The field's type sets its width in the file, so another T would run into the next field
        // or leave a gap. Each number is loaded on its own; the block is no snapshot of one
        // moment.
        put_le(block + offset, field.load(std::memory_order_relaxed), sizeof(T));
    }
    template <std::size_t N>
    void text(std::size_t offset, const FixedText<N>& field) {
        field.copy_raw_to(block + offset);
    }
};

// Reads fields from a block at their offsets.
struct FieldReader {
    const std::uint8_t* block;
    template <class T>
    void number(std::size_t offset, std::atomic<T>& field) {
        field.store(static_cast<T>(get_le(block + offset, sizeof(T))), std::memory_order_relaxed);
    }
    template <std::size_t N>
    void text(std::size_t offset, FixedText<N>& field) {
        field.assign_raw(block + offset, N);
    }
};

// The one list of the global block's fields and offsets, for writing and reading.
template <class Settings, class Fields>
void each_global_field(Settings& s, Fields fields) {
    // Settings is deduced as const for encoding and as non-const for decoding, which lets one list
    // serve both. A field left out here would be saved as zeros and not be loaded.
    fields.number(global_at::options, s.options);
    fields.number(global_at::reconnect_seconds, s.reconnect_seconds);
    fields.number(global_at::ban_options, s.ban_options);
    fields.number(global_at::prefix_size, s.prefix_size);
    fields.number(global_at::measure_flags, s.measure_flags);
    fields.number(global_at::message_length, s.message_length);
    fields.number(global_at::max_lines, s.max_lines);
    fields.number(global_at::flood_count, s.flood_count);
    fields.number(global_at::flood_period, s.flood_period);
    for (std::size_t k = 0; k < s.width_table.size(); ++k)
        fields.number(global_at::width_table + 2 * k, s.width_table[k]);
    fields.text(global_at::reserved, s.reserved);
    fields.text(global_at::font_style, s.font_style);
    fields.text(global_at::message_format, s.message_format);
    fields.text(global_at::ignored_nicks_all, s.ignored_nicks_all);
    fields.text(global_at::forbidden_words_all, s.forbidden_words_all);
}

// The one list of a hub record's fields and offsets.
template <class Settings, class Fields>
void each_hub_field(Settings& s, Fields fields) {
    fields.text(hub_at::address, s.address);
    fields.text(hub_at::alias, s.alias);
    fields.text(hub_at::hub_name, s.hub_name);
    fields.text(hub_at::nick, s.nick);
    fields.text(hub_at::password, s.password);
    fields.text(hub_at::prefix_text, s.prefix_text);
    fields.number(hub_at::flags, s.flags);
    fields.text(hub_at::ignored_nicks, s.ignored_nicks);
    fields.text(hub_at::forbidden_words, s.forbidden_words);
}


}  // namespace

std::vector<std::uint8_t> encode_global_settings(const GlobalSettings& settings) {
    std::vector<std::uint8_t> block(kGlobalSettingsBytes, 0);
    each_global_field(settings, FieldWriter{block.data()});
    return block;
}

void decode_global_settings(GlobalSettings& settings, const std::uint8_t* bytes, std::size_t size) {
    // Lay the file's bytes over the current values, so a block cut inside a field
    // keeps the current bytes of the rest of that field.
    std::vector<std::uint8_t> block = encode_global_settings(settings);
    // With 5 bytes, options is replaced whole but reconnect_seconds only in its low byte: a
    // current 300 (2C 01) under a file byte 0A becomes 0A 01, which is 266.
    std::memcpy(block.data(), bytes, std::min(size, block.size()));
    each_global_field(settings, FieldReader{block.data()});
}

std::vector<std::uint8_t> encode_hub_settings(const HubSettings& settings) {
    std::vector<std::uint8_t> record(kHubSettingsBytes, 0);
    each_hub_field(settings, FieldWriter{record.data()});
    return record;
}

void decode_hub_settings(HubSettings& settings, const std::uint8_t* bytes, std::size_t size) {
    // Unlike the global block, a record does not start from the current values: 300 bytes fill
    // address and the first 44 bytes of alias, and flags becomes 0.
    std::vector<std::uint8_t> record(kHubSettingsBytes, 0);
    std::memcpy(record.data(), bytes, std::min(size, record.size()));
    each_hub_field(settings, FieldReader{record.data()});
}

std::vector<std::uint8_t> encode_settings_file(const GlobalState& state) {
    std::vector<std::uint8_t> file(kMagic.begin(), kMagic.end());
    const std::vector<std::uint8_t> global = encode_global_settings(state.settings);
    file.insert(file.end(), global.begin(), global.end());
    // The count is known only after the walk, so four bytes are held open at 17,687 and filled
    // last. An index is kept, not a pointer, because the inserts may move the storage. Two hubs
    // give 17,691 + 2 * 17,200 = 52,091 bytes.
    const std::size_t count_at = file.size();
    file.resize(file.size() + 4);
    std::uint32_t count = 0;
    state.hubs.for_each([&](const Hub& hub) {
        const std::vector<std::uint8_t> record = encode_hub_settings(hub.settings);
        file.insert(file.end(), record.begin(), record.end());
        ++count;
    });
    put_le(file.data() + count_at, count, 4);
    return file;
}

bool load_settings(GlobalState& state, const std::string& path, std::string* problem) {
    apply_defaults(state);
    std::vector<std::uint8_t> file;
    if (const std::string why = platform::read_whole_file(path, kWhat, file); !why.empty()) {
        if (problem != nullptr) *problem = why;
        return false;
    }

    if (file.size() < kMagic.size() || !std::equal(kMagic.begin(), kMagic.end(), file.begin())) return true;
    std::size_t at = kMagic.size();

    const std::size_t global_size = std::min(kGlobalSettingsBytes, file.size() - at);
    decode_global_settings(state.settings, file.data() + at, global_size);
    if (global_size < kGlobalSettingsBytes) return true;
    at += kGlobalSettingsBytes;

    // A count cut short keeps the bytes present; the missing high bytes are 0.
    std::array<std::uint8_t, 4> count_bytes{};
    const std::size_t count_size = std::min<std::size_t>(4, file.size() - at);
    std::memcpy(count_bytes.data(), file.data() + at, count_size);
    at += count_size;
    const std::uint64_t count = get_le(count_bytes.data(), 4);

    const std::size_t records_present = (file.size() - at + kHubSettingsBytes - 1) / kHubSettingsBytes;
    const std::uint64_t to_create = std::min<std::uint64_t>(count, records_present + kMaxRecordsPastEnd);
    for (std::uint64_t i = 0; i < to_create; ++i) {
        Hub* hub = state.hubs.create();
        if (hub == nullptr) return true;  // out of memory: the hubs loaded so far stay
        const std::size_t size = at < file.size() ? std::min(kHubSettingsBytes, file.size() - at) : 0;
        if (size > 0) decode_hub_settings(hub->settings, file.data() + at, size);
        at += size;
        state.hubs.link_at_tail(*hub);
    }
    return true;
}

bool save_settings(const GlobalState& state, const std::string& path, std::string* problem) {
    const std::vector<std::uint8_t> file = encode_settings_file(state);
    const std::string why = platform::replace_whole_file(path, kWhat, file);
    if (problem != nullptr) *problem = why;
    return why.empty();
}

std::string settings_folder_text() {
    // A folder's name may hold controls (on Linux any byte but "/"): shown, they never act.
    std::string text = "settings folder: ";
    append_terminal_safe(text, platform::current_folder());
    return text;
}

}  // namespace hw
