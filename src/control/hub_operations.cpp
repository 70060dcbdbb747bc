/*
 * Checks and carries out edits to the hub list. The functions that return problems change nothing;
 * the ones that store or rename repeat hardly any of those checks, so a caller asks
 * store_hub_problems or rename_hub_problems first. Lookups and clash checks all compare through
 * addresses_match, which alone decides when two names are the same. Storing and renaming both end
 * by recomputing the hub's prefix.
 */
#include "control/hub_operations.h"

#include <algorithm>
#include <initializer_list>

#include "core/global_state.h"
#include "hubs/hub_address.h"
#include "hubs/hub_workers.h"
#include "relay/hub_prefix.h"

namespace hw {

namespace {
constexpr std::string_view kDefaultPrefixText = "+me ";
}  // namespace

HubEditorFields default_editor_fields() {
    HubEditorFields fields;
    fields.prefix_text = kDefaultPrefixText;
    fields.flag_bits = hub_flag::kGet | hub_flag::kSend;
    return fields;
}

// The check box bit is masked out of the flags, and the encoding is the one in effect, so an ADC
// hub shows UTF-8 even when its record holds another.
HubEditorFields editor_fields_of(const Hub& hub) {
    const HubSettings& s = hub.settings;
    return HubEditorFields{s.nick.str(),          s.password.str(),        s.prefix_text.str(),
                           s.ignored_nicks.str(), s.forbidden_words.str(), s.flags.load() & kEditorFlagBits,
                           hub_text_encoding(s)};
}

std::string unknown_encoding_problem(std::string_view name) {
    std::string names;
    for (const EncodingInfo& info : hub_encodings())
        names += (names.empty() ? "" : ", ") + std::string(info.name);
    return "encoding '" + std::string(name) + "' is not one of " + names;
}

HubEncoding hub_text_encoding(const HubSettings& settings) {
    const bool adc = settings.address.read([](std::string_view address) { return is_adc_address(address); });
    return adc ? HubEncoding::Utf8 : hub_encoding(settings);
}

std::string encoding_problem(std::string_view address, HubEncoding encoding) {
    // UTF-8 suits every address, so only another encoding needs the address looked at.
    if (encoding == HubEncoding::Utf8 || !is_adc_address(address)) return {};
    return "an ADC hub's encoding is " + std::string(encoding_info(HubEncoding::Utf8).name) +
           " and cannot be changed";
}

bool addresses_match(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // The byte is compared unsigned, or bytes from 0x80 up could count as negative and miss the
    // fold. 'A' (0x41) becomes 0x61 like 'a'; bytes below 0x41 stay as they are, or 0x10 would
    // match '0' (0x30).
    auto fold = [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x41 ? static_cast<unsigned char>(byte | 0x20) : byte;
    };
    for (std::size_t k = 0; k < a.size(); ++k)
        if (fold(a[k]) != fold(b[k])) return false;
    return true;
}

Hub* find_hub_by_address(const GlobalState& state, std::string_view address) {
    Hub* found = nullptr;
    // The walk has no early exit, so the null test is what keeps the first match rather than the
    // last.
    state.hubs.for_each([&](Hub& hub) {
        if (found == nullptr && addresses_match(hub.settings.address.str(), address)) found = &hub;
    });
    return found;
}

std::vector<Hub*> find_hubs_named(const GlobalState& state, std::string_view name) {
    std::vector<Hub*> found;
    state.hubs.for_each([&](Hub& hub) {
        // One condition for both names, so a hub whose alias equals its address is listed once.
        if (addresses_match(hub.settings.alias.str(), name) ||
            addresses_match(hub.settings.address.str(), name))
            found.push_back(&hub);
    });
    return found;
}

namespace {
bool is_control_character(char c) {
    // Unsigned, so that the bytes of a UTF-8 character are not taken for values below 0x20.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}
bool holds_control_character(std::string_view text) {
    return std::any_of(text.begin(), text.end(), is_control_character);
}
}  // namespace

std::string nick_problem(std::string_view nick) {
    if (nick.find_first_of(" $|") != std::string_view::npos || holds_control_character(nick))
        return "nick must not hold a space, '$', '|' or a control character";
    return {};
}

std::string alias_problem(std::string_view alias) {
    return holds_control_character(alias) ? "alias must be one line without control characters" : "";
}

// Either name may be passed empty to leave it out: a rename passes only the alias, the check of a
// new hub only the address.
std::string names_clash(std::string_view address, std::string_view alias, std::string_view other_address,
                        std::string_view other_alias) {
    // An empty name names nothing, so it matches nothing.
    const auto same = [](std::string_view a, std::string_view b) { return !a.empty() && addresses_match(a, b); };
    const std::string other = "the hub '" + std::string(other_alias) + "'";
    if (same(address, other_address)) return other + " has the address '" + std::string(address) + "' already";
    if (same(address, other_alias)) return other + " has the alias '" + std::string(address) + "'";
    if (same(alias, other_alias) || same(alias, other_address))
        return "the alias '" + std::string(alias) + "' names " + other + " already";
    return {};
}

std::string names_clash_in_list(const GlobalState& state, const Hub* self, std::string_view address,
                                std::string_view alias) {
    std::string clash;
    state.hubs.for_each([&](const Hub& hub) {
        // `self` is skipped by identity, so a hub may keep its own names; once a clash is found,
        // later hubs do not replace it.
        if (&hub != self && clash.empty())
            clash = names_clash(address, alias, hub.settings.address.str(), hub.settings.alias.str());
    });
    return clash;
}

std::string alias_of_address(std::string_view address) {
    // For an address of blanks only the search gives npos; the minimum turns that into the whole
    // length, and the alias comes out empty.
    address.remove_prefix(std::min(address.find_first_not_of(" \t"), address.size()));
    std::string alias;
    for (const char c : address) {
        // Counts the characters kept, so dropped control characters take none of the room.
        if (alias.size() == kNewAliasLength) break;
        if (!is_control_character(c)) alias += c;
    }
    return alias;
}

std::string new_hub_alias(const GlobalState& state, std::string_view address) {
    const std::string start = alias_of_address(address);
    std::string alias = start;
    for (int number = 2; !names_clash_in_list(state, nullptr, {}, alias).empty(); ++number)
        alias = start + " (" + std::to_string(number) + ")";
    return alias;
}

std::string hub_count_problem(std::size_t count) {
    if (count <= kMostHubs) return {};
    return std::to_string(count) + " hubs are more than a bridge holds (" + std::to_string(kMostHubs) + ")";
}

std::string hub_count_problem(const GlobalState& state) {
    // Strictly less, as one more hub is to be added; the overload for a count judges a complete
    // list, which may be exactly full.
    if (state.hubs.count() < kMostHubs) return {};
    return "the list holds " + std::to_string(kMostHubs) + " hubs, the most a bridge holds: delete one first";
}

namespace {

std::vector<std::string> found(std::initializer_list<std::string> problems) {
    std::vector<std::string> kept;
    for (const std::string& problem : problems)
        if (!problem.empty()) kept.push_back(problem);
    return kept;
}

}  // namespace

std::vector<std::string> store_hub_problems(const GlobalState& state, std::string_view address,
                                            const HubEditorFields& fields) {
    // Decides which checks apply: an address already in the list means an update, which needs no
    // room and brings no new name.
    const bool is_new = find_hub_by_address(state, address) == nullptr;
    return found({is_new ? address_problem(address) : std::string(),
                  is_new ? names_clash_in_list(state, nullptr, address, {}) : std::string(),
                  is_new ? hub_count_problem(state) : std::string(), nick_problem(fields.nick)});
}

std::vector<std::string> rename_hub_problems(const GlobalState& state, const Hub& hub, std::string_view alias) {
    return found({alias_problem(alias), names_clash_in_list(state, &hub, {}, alias)});
}

StoredHub store_hub(GlobalState& state, std::string_view address, const HubEditorFields& fields) {
    if (address.empty()) return {};
    Hub* hub = find_hub_by_address(state, address);
    const bool is_new = hub == nullptr;
    if (is_new) {
        if (!hub_count_problem(state).empty()) return {};
        hub = state.hubs.create();
        if (hub == nullptr) return {};  // no memory: the list stays as it was
        hub->settings.address.assign(address);
        hub->settings.alias.assign(new_hub_alias(state, address));
        // Set before store_hub_fields, which replaces only the editor bits and so leaves the new
        // hub checked.
        hub->settings.flags.store(hub_flag::kChecked);
    }
    store_hub_fields(state, *hub, fields);
    if (is_new) state.hubs.link_at_tail(*hub);  // whole before any worker can meet it
    return {hub, is_new};
}

void store_hub_fields(GlobalState& state, Hub& hub, const HubEditorFields& fields) {
    HubSettings& s = hub.settings;
    assign_if_changed(s.nick, fields.nick);
    assign_if_changed(s.password, fields.password);
    assign_if_changed(s.prefix_text, fields.prefix_text);
    assign_if_changed(s.ignored_nicks, fields.ignored_nicks);
    assign_if_changed(s.forbidden_words, fields.forbidden_words);
    std::uint32_t flags = s.flags.load();
    // A failed exchange reloads `flags`, so a check box change made meanwhile is kept. Flags 0x43
    // with editor bits 0x05 become 0x45.
    while (!s.flags.compare_exchange_weak(
        flags, (flags & ~kEditorFlagBits) | (fields.flag_bits & kEditorFlagBits))) {
    }
    const HubEncoding encoding = is_adc_address(s.address.str()) ? HubEncoding::Utf8 : fields.encoding;
    // Compared with the record's own encoding, not hub_text_encoding, which would report UTF-8 for
    // an ADC hub and leave a differing record uncorrected.
    if (encoding != hub_encoding(s)) set_hub_encoding(s, encoding);
    compute_hub_prefix(state.settings, hub);
}

// The alias is stored unchecked; rename_hub_problems is where clashes and control characters are
// found.
void rename_hub(GlobalState& state, Hub& hub, std::string_view alias) {
    hub.settings.alias.assign(alias);
    compute_hub_prefix(state.settings, hub);
}

void set_hub_checked(Hub& hub, bool checked) {
    // Atomic operations on the one bit, so a simultaneous change to other flags is not
    // overwritten.
    if (checked)
        hub.settings.flags.fetch_or(hub_flag::kChecked);
    else
        hub.settings.flags.fetch_and(~hub_flag::kChecked);
}

void delete_hub(GlobalState& state, Hub& hub) {
    Hub* selected = &hub;
    // Clears the selection only if it is this hub. Otherwise the exchange fails and merely writes
    // the current selection into the local `selected`.
    state.selected_hub.compare_exchange_strong(selected, nullptr);
    request_worker_stop(hub);
    // Last, because the record may be freed after it leaves the list and its worker ends.
    state.hubs.unlink(hub);
}

}  // namespace hw
