#pragma once
// One control command, parsed once from the command line (or from a control
// connection) and then carried out by the request handler, against a running
// bridge or against the settings file. Texts are UTF-8 as typed; the handler
// converts them to the settings' bytes and refuses what does not fit.

#include <cstdint>
#include <optional>
#include <string>

namespace hw {

enum class RequestKind : std::uint8_t {
    HubsList,
    HubsAdd,
    HubsSet,
    HubsRemove,
    HubsConnect,
    HubsDisconnect,
    OptionsGet,
    OptionsSet,
    WordAdd,
    WordRemove,
    WordList,
    Export,
    Import,
    Status,
    Say,
    Raw,
    Tail,
    Stop,
};

enum class WordListKind : std::uint8_t { IgnoredNicks, ForbiddenWords };

// What `hubs add` and `hubs set` change; absent fields keep their value (a new
// hub starts from the hub editor's defaults).
struct HubChange {
    std::optional<std::string> address;  // `hubs set` only: the hub's new address
    std::optional<std::string> alias;
    std::optional<std::string> nick;
    std::optional<std::string> password;
    std::optional<std::string> prefix_text;
    std::optional<std::string> encoding;  // a name as typed; the handler checks it
    // Hub flag bits to set and to clear: the editor's bits 0 to 5 and bit 6, the check box.
    std::uint32_t set_flags = 0;
    std::uint32_t clear_flags = 0;
};

struct Request {
    RequestKind kind = RequestKind::HubsList;
    std::string hub;  // the hub named (alias or address), the address for `hubs add`, "all" for `say`
    HubChange change;
    std::string option;  // `options get` (empty: all) and `options set`
    WordListKind list = WordListKind::IgnoredNicks;
    std::string word;  // ignore/forbid add and remove
    std::string text;  // say/raw text, the option's new value, the import file's contents
    bool json = false;
    bool with_passwords = false;
    bool replace = false;  // import: remove hubs and drop passwords as the file says
};

// What a command answers: its exit status (0, 1 for a failure, 2 for a usage
// error), what goes to standard output and what goes to standard error (UTF-8).
struct Reply {
    int status = 0;
    std::string out;
    std::string err;
};

// Needs a running bridge: nothing in the settings file answers it.
bool needs_running_bridge(RequestKind kind);
// Changes the settings (which are saved afterwards).
bool changes_settings(RequestKind kind);

}  // namespace hw
