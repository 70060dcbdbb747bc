#pragma once
// What the hub list and the hub editor do to the hub records, without the
// window: the window's buttons and the control commands call the same code.
// Every operation runs on the one thread that edits settings (the window
// thread, or the control thread of a bridge without a window).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/fixed_text.h"
#include "core/hub_encoding.h"

namespace hw {

struct GlobalState;
struct Hub;

// The editor bits of a hub's flags (bits 0 to 5); bit 6, the check box, is not one.
inline constexpr std::uint32_t kEditorFlagBits = 0x3F;
// A new hub's alias is the start of its address.
inline constexpr std::size_t kNewAliasLength = 16;

// What "Add / &Update" takes from the editor.
struct HubEditorFields {
    std::string nick;
    std::string password;
    std::string prefix_text;
    std::string ignored_nicks;
    std::string forbidden_words;
    std::uint32_t flag_bits = 0;  // bits 0 to 5
    // Stored only when it differs from the hub's, so an encoding this program
    // does not know stays as it was loaded.
    HubEncoding encoding = HubEncoding::Windows1252;
};

// The editor as it starts and as a new hub starts: get and send, the "+me " prefix text not in use.
HubEditorFields default_editor_fields();
// The editor filled from a hub, as selecting it fills it.
HubEditorFields editor_fields_of(const Hub& hub);

// Why a name is not an encoding, naming the field and every known name.
std::string unknown_encoding_problem(std::string_view name);

// The encoding a hub's text is in: an ADC hub's is UTF-8 by definition, whatever
// its record holds; any other hub's is its record's (hub_encoding).
HubEncoding hub_text_encoding(const HubSettings& settings);
// Why a hub with that address cannot be given that encoding, or empty.
std::string encoding_problem(std::string_view address, HubEncoding encoding);

// Addresses compare with bit 0x20 set in every byte from 0x41 up, so ASCII
// letters match in either case (and so do "[" and "{", "\" and "|", "]" and "}").
bool addresses_match(std::string_view a, std::string_view b);
// The first hub of the list whose address matches, or null.
Hub* find_hub_by_address(const GlobalState& state, std::string_view address);
// Every hub whose alias or address matches `name` (compared as addresses are).
std::vector<Hub*> find_hubs_named(const GlobalState& state, std::string_view name);

// Why a text cannot be a hub's nick (empty when it can): it is one word, for it
// ends the NMDC commands it is sent in, and holds no "$" or "|", which start and
// end those commands, nor a control character.
std::string nick_problem(std::string_view nick);
// Why a text cannot be a hub's alias: it is one line without control characters.
std::string alias_problem(std::string_view alias);
// Why a hub with these names cannot join a list that holds another hub with
// `other_address` and `other_alias` (empty when it can): two hubs never share an
// address, and an alias names one hub only, so it is neither another hub's
// alias nor its address. An empty alias names nothing.
std::string names_clash(std::string_view address, std::string_view alias, std::string_view other_address,
                        std::string_view other_alias);
// names_clash against every hub of the list but `self` (null for a new hub).
std::string names_clash_in_list(const GlobalState& state, const Hub* self, std::string_view address,
                                std::string_view alias);
// The alias an address gives a new hub: its first 16 bytes after the leading
// blanks the address's reader skips, without control characters, so that it
// is an alias alias_problem takes (an export holding it imports again).
std::string alias_of_address(std::string_view address);
// A new hub's alias: alias_of_address, followed by " (2)", " (3)" and so on
// when another hub of the list has that name already.
std::string new_hub_alias(const GlobalState& state, std::string_view address);

// Why the list takes no new hub (empty when it does): it holds kMostHubs already.
std::string hub_count_problem(const GlobalState& state);
// Why a list of `count` hubs cannot replace the list (empty when it can).
std::string hub_count_problem(std::size_t count);
// Why "Add / &Update" cannot store these editor contents under `address`: each
// problem found (none: it can). A hub found by its address keeps its address,
// so only a new hub's address and names, and the room for it, are checked; the
// nick always is.
std::vector<std::string> store_hub_problems(const GlobalState& state, std::string_view address,
                                            const HubEditorFields& fields);
// Why the hub cannot be renamed to `alias`: each problem found (none: it can).
std::vector<std::string> rename_hub_problems(const GlobalState& state, const Hub& hub, std::string_view alias);

struct StoredHub {
    Hub* hub = nullptr;  // null: an empty address, a full list, or no memory for a new record
    bool is_new = false;
};

// "Add / &Update": stores the fields into the hub with that address, or into a
// new checked hub linked at the end of the list (alias: new_hub_alias). Editor bits are replaced, the check box is kept; the prefix is recomputed.
// A connected hub keeps its connection.
StoredHub store_hub(GlobalState& state, std::string_view address, const HubEditorFields& fields);

// Stores the fields into that hub, as "Add / &Update" stores them into a hub it
// found. An ADC hub is given UTF-8 whatever encoding the fields hold.
void store_hub_fields(GlobalState& state, Hub& hub, const HubEditorFields& fields);

// Assigns the text (cut to the field) only when it differs from the field's, so
// an unchanged field keeps its bytes and its version.
template <std::size_t Capacity>
void assign_if_changed(FixedText<Capacity>& field, std::string_view text) {
    text = text.substr(0, FixedText<Capacity>::max_length);
    if (!field.read([&](std::string_view now) { return now == text; })) field.assign(text);
}

// A new alias, cut to its field; the prefix follows it.
void rename_hub(GlobalState& state, Hub& hub, std::string_view alias);

// The check box: the hub takes part in "&Connect to all checked" and in reconnection.
void set_hub_checked(Hub& hub, bool checked);

// "Dele&te": unlinks the hub, ends its worker (closing its connection) and
// unselects it. The record is freed once its worker has ended and no queued
// window call names it (HubList::reclaim); the caller does not use it afterwards.
void delete_hub(GlobalState& state, Hub& hub);

}  // namespace hw
