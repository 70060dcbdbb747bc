/*
 * Looks up, creates, edits and removes hubs in the global list, working on the editor's fields as
 * one set. Storing finds a hub by address or makes a new one, fills in its fields and recomputes
 * its prefix; a new hub joins the list only after that. Hubs with an ADC address are treated as
 * UTF-8 both when read and when stored, whatever encoding the fields ask for.
 */
#include "control/hub_operations.h"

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

HubEditorFields editor_fields_of(const Hub& hub) {
    const HubSettings& s = hub.settings;
    // Flags outside the editor's mask are left out, so the fields hold only what the editor may
    // change.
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

// The address decides first: an ADC hub gives UTF-8 even if its settings hold another encoding.
HubEncoding hub_text_encoding(const HubSettings& settings) {
    const bool adc = settings.address.read([](std::string_view address) { return is_adc_address(address); });
    return adc ? HubEncoding::Utf8 : hub_encoding(settings);
}

std::string encoding_problem(std::string_view address, HubEncoding encoding) {
    if (encoding == HubEncoding::Utf8 || !is_adc_address(address)) return {};
    return "an ADC hub's encoding is " + std::string(encoding_info(HubEncoding::Utf8).name) +
           " and cannot be changed";
}

bool addresses_match(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // Setting bit 0x20 folds letter case: 'A' is 0x41 and becomes 0x61, 'a'. Bytes below 0x41,
    // such as digits, dots and colons, are compared as they are.
    auto fold = [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x41 ? static_cast<unsigned char>(byte | 0x20) : byte;
    };
    for (std::size_t k = 0; k < a.size(); ++k)
        if (fold(a[k]) != fold(b[k])) return false;
    return true;
}

// Returns the first match in list order, or null.
Hub* find_hub_by_address(const GlobalState& state, std::string_view address) {
    for (Hub* hub = state.hubs.head(); hub != nullptr; hub = HubList::next_of(*hub))
        if (addresses_match(hub->settings.address.str(), address)) return hub;
    return nullptr;
}

// A name may be an alias or an address, and several hubs can share an alias, so the caller gets
// all matches in list order and must handle none or many.
std::vector<Hub*> find_hubs_named(const GlobalState& state, std::string_view name) {
    std::vector<Hub*> found;
    state.hubs.for_each([&](Hub& hub) {
        if (addresses_match(hub.settings.alias.str(), name) ||
            addresses_match(hub.settings.address.str(), name))
            found.push_back(&hub);
    });
    return found;
}

StoredHub store_hub(GlobalState& state, std::string_view address, const HubEditorFields& fields) {
    // An empty address or a failed creation gives a default result, which callers must tell apart
    // from a stored hub.
    if (address.empty()) return {};
    Hub* hub = find_hub_by_address(state, address);
    const bool is_new = hub == nullptr;
    if (is_new) {
        hub = state.hubs.create();
        if (hub == nullptr) return {};  // no memory: the list stays as it was
        hub->settings.address.assign(address);
        // The alias starts as the beginning of the address, cut to its own limit. An existing hub
        // keeps its alias and checked state.
        hub->settings.alias.assign(address.substr(0, kNewAliasLength));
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
    // Replaces just the editor's bits. If another thread changes the flags meanwhile, the exchange
    // fails, reloads `flags` and tries again, so that change survives. With an editor mask of 0x3,
    // flags 0x9 and new bits 0x2 give 0xA.
    while (!s.flags.compare_exchange_weak(
        flags, (flags & ~kEditorFlagBits) | (fields.flag_bits & kEditorFlagBits))) {
    }
    const HubEncoding encoding = is_adc_address(s.address.str()) ? HubEncoding::Utf8 : fields.encoding;
    // Compares with the encoding held in the settings, not the effective one, so an ADC hub with a
    // different stored value is brought to UTF-8.
    if (encoding != hub_encoding(s)) set_hub_encoding(s, encoding);
    // Comes last, so the prefix is built from the fields just stored.
    compute_hub_prefix(state.settings, hub);
}

void rename_hub(GlobalState& state, Hub& hub, std::string_view alias) {
    hub.settings.alias.assign(alias);
    compute_hub_prefix(state.settings, hub);
}

void set_hub_checked(Hub& hub, bool checked) {
    if (checked)
        hub.settings.flags.fetch_or(hub_flag::kChecked);
    else
        hub.settings.flags.fetch_and(~hub_flag::kChecked);
}

void delete_hub(GlobalState& state, Hub& hub) {
    // Off the list first, so lookups no longer find the hub when its worker is asked to stop.
    state.hubs.unlink(hub);
    request_worker_stop(hub);
}

}  // namespace hw
