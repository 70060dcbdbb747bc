#pragma once
// The whole settings as a readable, diffable TOML file: the global settings
// under [settings] by the names `options get` shows, the word lists as arrays
// of their lines, the width table, and one [[hub]] table per hub in list order.
// Import checks everything first and reports every problem with its line; the
// settings are then replaced as a whole. Exporting and importing again gives
// the same settings file, byte for byte.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hw {

struct GlobalState;
struct Hub;

// Texts are UTF-8; passwords only when asked for.
std::string settings_to_toml(const GlobalState& state, bool with_passwords);

// Settings read from a TOML file, as the settings file would hold them.
struct ImportedSettings {
    struct ImportedHub {
        std::vector<std::uint8_t> record;
        // A file exported without passwords keeps the password of the hub with that address.
        bool has_password = false;
    };
    std::vector<std::uint8_t> global_block;
    std::vector<ImportedHub> hubs;
};

// Every problem of the file, each "line N: ..."; empty when `imported` was filled.
std::vector<std::string> settings_from_toml(std::string_view toml, ImportedSettings& imported);

// What an import would lose: the aliases of the hubs it would remove (those
// whose address the file does not hold) and of the hubs whose password it
// would empty (the file gives an empty one). A hub the file gives no password keeps its own.
struct ImportLosses {
    std::vector<std::string> removed_hubs;
    std::vector<std::string> dropped_passwords;
    bool any() const { return !removed_hubs.empty() || !dropped_passwords.empty(); }
};
ImportLosses import_losses(const GlobalState& state, const ImportedSettings& imported);

// Replaces the settings: the global block, and the hub list in the file's order.
// A hub whose address is in the list already keeps its record (and its
// connection); hubs not in the file are deleted, ending their workers. Returns
// the hubs that are new.
std::vector<Hub*> apply_imported_settings(GlobalState& state, const ImportedSettings& imported);

}  // namespace hw
