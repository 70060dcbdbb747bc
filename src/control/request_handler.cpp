/*
 * Carries out one parsed control command and turns the outcome into a Reply. handle() first
 * refuses what needs a bridge when there is none, then passes the request to one method per
 * command. Methods that change something check all input before they touch the shared state,
 * collecting problems in a list, and end in saved(), which tells the view and writes the settings
 * file. A null worker pool means that no bridge runs and the command works on the settings alone.
 * Stored texts are Windows-1252 and replies are UTF-8, so texts are converted on the way in and on
 * the way out.
 */
#include "control/request_handler.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <vector>

#include "console/text_codec.h"
#include "control/global_options.h"
#include "control/hub_operations.h"
#include "control/settings_toml.h"
#include "control/settings_view.h"
#include "control/word_list_edits.h"
#include "core/global_state.h"
#include "core/hub_encoding.h"
#include "core/send_buffer.h"
#include "core/settings_file.h"
#include "hubs/compose_chat.h"
#include "hubs/hub_address.h"
#include "hubs/hub_workers.h"
#include "hubs/status_line.h"
#include "platform/paths.h"

namespace hw {
namespace {

using nlohmann::json;

// kUsage is for a request that is wrong in itself, such as an unknown setting or a text that is
// too long; kFailure is for one that the present state refuses, such as a hub name that matches
// nothing.
constexpr int kFailure = 1;
constexpr int kUsage = 2;
// Counted in UTF-8 bytes, before conversion to a hub's encoding: a text of exactly 16382 bytes
// passes and one of 16383 is refused.
constexpr std::size_t kSayLimit = 16382;

// Adds the line end itself, so callers pass the message without one.
Reply failure(std::string message, int status = kFailure) {
    return Reply{status, {}, std::move(message) + "\n"};
}

// A text from the command as the settings' bytes, checked against its field;
// a problem naming the field is added when it does not fit.
std::string field_bytes(const std::string& text, std::string_view field, std::size_t max_length,
                        std::vector<std::string>& problems) {
    // The bytes are returned even when a problem was added, so a caller must look at the problem
    // list before it stores them.
    std::string bytes;
    if (const std::string problem = utf8_to_windows1252_problem(text, bytes); !problem.empty()) {
        problems.push_back(std::string(field) + " " + problem);
    } else if (bytes.size() > max_length) {
        // The length is measured after conversion: "é" is two bytes as typed but counts as one
        // here.
        problems.push_back(std::string(field) + " is " + std::to_string(bytes.size()) +
                           " bytes long; at most " + std::to_string(max_length) + " fit");
    } else if (bytes.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
        // The explicit length 3 keeps the NUL in the set of refused characters; without it the
        // view would end before the NUL and only CR and LF would be found.
        problems.push_back(std::string(field) + " must be one line");
    }
    return bytes;
}

std::string utf8(std::string_view bytes) {
    return windows1252_to_utf8(bytes);
}

// Reports all collected problems at once, one to a line, so that the user can mend them in one go.
Reply problems_reply(const std::vector<std::string>& problems) {
    std::string all;
    for (const std::string& problem : problems) all += problem + "\n";
    return Reply{kUsage, {}, all};
}

// The words serve twice: joined in the FLAGS column and as the JSON keys of `hubs list`. Changing
// one changes the output that scripts read, and the table's order is the order shown.
constexpr struct {
    std::uint32_t bit;
    const char* word;
} kFlagWords[] = {
    {hub_flag::kGet, "get"},         {hub_flag::kSend, "send"},    {hub_flag::kSaveLog, "log"},
    {hub_flag::kCanFlood, "flood"},  {hub_flag::kCanSpam, "spam"}, {hub_flag::kPrefixText, "prefix"},
    {hub_flag::kChecked, "checked"},
};

std::string flag_words(std::uint32_t flags) {
    std::string words;
    for (const auto& [bit, word] : kFlagWords) {
        if ((flags & bit) == 0) continue;
        if (!words.empty()) words += ',';
        words += word;
    }
    // A hub with kGet and kCanSpam set gives "get,spam"; one with none of these bits gives "-", so
    // the column is never blank.
    return words.empty() ? "-" : words;
}

// How many characters a terminal shows for UTF-8 text: the bytes that start one.
std::size_t shown_width(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char byte) {
        // UTF-8 continuation bytes have 10 as their top two bits. "é" is C3 A9: C3 counts, A9 does
        // not, so the width is 1.
        return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    }));
}

// Rows of words (UTF-8) as columns, each as wide as its widest entry.
std::string columns(const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::size_t> widths;
    for (const auto& row : rows)
        for (std::size_t k = 0; k < row.size(); ++k) {
            // Rows may differ in length; the list of widths grows to the longest one.
            if (widths.size() <= k) widths.push_back(0);
            widths[k] = std::max(widths[k], shown_width(row[k]));
        }
    std::string text;
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t k = 0; k < row.size(); ++k) {
            line += row[k];
            // Padding is counted in shown characters, not bytes, or accented names would push
            // later columns out of line. With a width of 5, "Bob" gets 5 - 3 + 2 = 4 spaces. The
            // widths were taken from these same rows, so the subtraction cannot go below zero, and
            // the last entry gets no padding.
            if (k + 1 < row.size()) line += std::string(widths[k] - shown_width(row[k]) + 2, ' ');
        }
        text += line + "\n";
    }
    return text;
}

// The length is read while the guard holds the hub's send lock; the lock is released after the
// value has been taken.
std::uint32_t queued_bytes(Hub& hub) {
    SendLockGuard guard(hub);
    return guard.buffer().length;
}

// The word doubles as the field name in the messages of edit_word_list.
const char* list_name(WordListKind kind) {
    return kind == WordListKind::IgnoredNicks ? "nick" : "word";
}

// How many hubs, and their aliases: "2 hubs: 'A', 'B'".
std::string counted_aliases(const std::vector<std::string>& aliases) {
    std::string text = std::to_string(aliases.size()) + (aliases.size() == 1 ? " hub:" : " hubs:");
    for (std::size_t k = 0; k < aliases.size(); ++k) text += (k == 0 ? " '" : ", '") + utf8(aliases[k]) + "'";
    return text;
}

// What an import loses, a line for the removed hubs and one for the emptied passwords.
std::string losses_text(const ImportLosses& losses, const std::string& remove, const std::string& empty) {
    // The caller supplies the verbs, so one function words both the warning before an import ("the
    // import would remove") and the report after it ("removed"). With no losses the text is empty
    // and adds nothing to the reply.
    std::string text;
    if (!losses.removed_hubs.empty())
        text += remove + " what the file does not hold, " + counted_aliases(losses.removed_hubs) + "\n";
    if (!losses.dropped_passwords.empty())
        text += empty + " the password of " + counted_aliases(losses.dropped_passwords) + "\n";
    return text;
}

}  // namespace

// Both pointers may be null: without workers there is no running bridge, and without a view nobody
// is told of changes.
RequestHandler::RequestHandler(GlobalState& state, std::string settings_path, HubWorkers* workers,
                               SettingsView* view)
    : state_(state), settings_path_(std::move(settings_path)), workers_(workers), view_(view) {}

Reply RequestHandler::handle(const Request& r) {
    // Stop is tested before the general check to get a shorter message: advice to start a bridge
    // would make no sense to someone stopping one.
    if (workers_ == nullptr && r.kind == RequestKind::Stop) return failure("no bridge runs on this folder");
    // connect_hub uses workers_ without a test of its own and relies on this check.
    if (workers_ == nullptr && needs_running_bridge(r.kind))
        return failure(
            "no bridge runs on this folder, and this command needs one (start it with "
            "'hubweaver --headless')");
    switch (r.kind) {
        case RequestKind::HubsList:
            return list_hubs(r);
        case RequestKind::HubsAdd:
            return add_hub(r);
        case RequestKind::HubsSet:
            return set_hub(r);
        case RequestKind::HubsRemove:
            return remove_hub(r);
        case RequestKind::HubsConnect:
            return connect_hub(r);
        case RequestKind::HubsDisconnect:
            return disconnect_hub(r);
        case RequestKind::OptionsGet:
            return get_options(r);
        case RequestKind::OptionsSet:
            return set_option(r);
        case RequestKind::WordAdd:
        case RequestKind::WordRemove:
            return edit_word_list(r);
        case RequestKind::WordList:
            return list_words(r);
        case RequestKind::Export:
            return export_settings(r);
        case RequestKind::Import:
            return import_settings(r);
        case RequestKind::Status:
            return status(r);
        case RequestKind::Say:
            return say(r, false);
        case RequestKind::Raw:
            return say(r, true);
        // Tail and Stop are not carried out by this class. Without a bridge they have been refused
        // above; with one they end in the usage error below.
        case RequestKind::Tail:
        case RequestKind::Stop:
            break;
    }
    return failure("this command is not answered here", kUsage);
}

// Returns the hub only when exactly one matches. Otherwise it returns null with the reply already
// filled in, so callers hand that reply straight back; on success the reply is left as it was.
Hub* RequestHandler::named_hub(const std::string& name, Reply& reply) const {
    std::string bytes;
    // Stored names are Windows-1252, so a name that cannot be converted matches no hub and is
    // reported as not found.
    const std::vector<Hub*> found =
        utf8_to_windows1252(name, bytes) ? find_hubs_named(state_, bytes) : std::vector<Hub*>{};
    if (found.size() == 1) return found.front();
    if (found.empty()) {
        reply = failure("no hub has the alias or address '" + name + "' ('hubweaver hubs list' shows them)");
    } else {
        // Several hubs can match one name, so the reply lists each with its address, which the
        // user can type instead.
        std::string which;
        for (const Hub* hub : found)
            which += "\n  " + utf8(hub->settings.alias.str()) + "  " + utf8(hub->settings.address.str());
        reply = failure("'" + name + "' names " + std::to_string(found.size()) +
                        " hubs; use an address that names one:" + which);
    }
    return nullptr;
}

// Last step of the commands that change settings; the change must already be in the state. The two
// flags choose which parts of the view are told.
Reply RequestHandler::saved(Reply reply, bool hubs_changed, bool options_changed) {
    if (view_ != nullptr) {
        if (hubs_changed) view_->hubs_changed();
        if (options_changed) view_->options_changed();
    }
    std::string problem;
    // What a failed save means depends on the bridge. With one, the change is live in memory, so
    // the success text stays and the status becomes a failure. Without one, the whole reply is
    // replaced, because a change that did not reach the file is lost.
    if (!save_settings(state_, settings_path_, &problem)) {
        // Without a bridge the change lives only in the file: nothing was done.
        if (workers_ == nullptr) return Reply{kFailure, {}, problem + "; nothing was changed\n"};
        reply.status = kFailure;
        reply.err += "the running bridge has the change, but " + problem + "\n";
    } else if (workers_ == nullptr) {
        reply.err += "no bridge runs on this folder: the settings file was changed\n";
    }
    return reply;
}

Reply RequestHandler::list_hubs(const Request& r) {
    json hubs = json::array();
    std::vector<std::vector<std::string>> rows{{"ALIAS", "ADDRESS", "NICK", "FLAGS", "ENCODING"}};
    // This header and the status entry added to each row below hang on the same condition, which
    // keeps the columns in step.
    if (workers_ != nullptr) rows.front().push_back("STATUS");
    state_.hubs.for_each([&](Hub& hub) {
        const HubSettings& s = hub.settings;
        const std::uint32_t flags = s.flags.load();
        const std::string status = utf8(status_line_of(hub));
        const std::string encoding(encoding_info(hub_text_encoding(s)).name);
        // The password itself is never listed, only whether one is set.
        json entry = {{"alias", utf8(s.alias.str())},
                      {"address", utf8(s.address.str())},
                      {"hub_name", utf8(s.hub_name.str())},
                      {"nick", utf8(s.nick.str())},
                      {"password_set", !s.password.empty()},
                      {"prefix_text", utf8(s.prefix_text.str())},
                      {"encoding", encoding}};
        for (const auto& [bit, word] : kFlagWords) entry[word] = (flags & bit) != 0;
        if (workers_ != nullptr) entry["status"] = status;
        hubs.push_back(std::move(entry));
        rows.push_back(
            {utf8(s.alias.str()), utf8(s.address.str()), utf8(s.nick.str()), flag_words(flags), encoding});
        if (workers_ != nullptr) rows.back().push_back(status);
    });
    if (r.json) return Reply{0, hubs.dump(2) + "\n", {}};
    // The header is always the first row, so more than one row means at least one hub. With none,
    // standard output stays empty and the note goes to standard error; the JSON form prints an
    // empty array instead.
    return Reply{0, rows.size() > 1 ? columns(rows) : std::string(), rows.size() > 1 ? "" : "no hubs\n"};
}

namespace {

// The change's texts and bits laid over the editor's fields of the hub with that
// address; problems name the field.
void apply_change(const HubChange& change, std::string_view address, HubEditorFields& fields,
                  std::vector<std::string>& problems) {
    // Only fields present in the change are written; the others keep what the caller put in, which
    // is the defaults for a new hub and the current values for an existing one.
    if (change.nick) {
        fields.nick = field_bytes(*change.nick, "nick", decltype(HubSettings::nick)::max_length, problems);
        if (std::string problem = nick_problem(fields.nick); !problem.empty()) problems.push_back(problem);
    }
    if (change.password)
        fields.password =
            field_bytes(*change.password, "password", decltype(HubSettings::password)::max_length, problems);
    if (change.prefix_text)
        fields.prefix_text = field_bytes(*change.prefix_text, "prefix",
                                         decltype(HubSettings::prefix_text)::max_length, problems);
    if (change.encoding) {
        const std::optional<HubEncoding> encoding = encoding_named(*change.encoding);
        // Whether an encoding is allowed depends on the address, so the caller must pass the
        // address the hub will have after the change, not the one it has now.
        const std::string problem =
            encoding ? encoding_problem(address, *encoding) : unknown_encoding_problem(*change.encoding);
        if (problem.empty())
            fields.encoding = *encoding;
        else
            problems.push_back(problem);
    }
    // Clearing comes last, so a bit named in both masks ends up clear. With bits 000101, set
    // 000010 and clear 000001, the result is 000110. The mask keeps out bits that are not the
    // editor's; the check box is handled in apply_list_change.
    fields.flag_bits =
        (fields.flag_bits | (change.set_flags & kEditorFlagBits)) & ~(change.clear_flags & kEditorFlagBits);
}

// The check box and the alias, which "Add / &Update" leaves to the list. An
// encoding named on the command line is stored even over a value this program
// does not know, which "Add / &Update" keeps.
void apply_list_change(GlobalState& state, Hub& hub, const HubChange& change, const std::string& alias,
                       HubEncoding encoding) {
    // Runs after the hub's fields have been stored, since it works on the hub itself and its
    // encoding must have the last word.
    if (change.alias) rename_hub(state, hub, alias);
    if (change.encoding) set_hub_encoding(hub.settings, encoding);
    if ((change.set_flags & hub_flag::kChecked) != 0) set_hub_checked(hub, true);
    if ((change.clear_flags & hub_flag::kChecked) != 0) set_hub_checked(hub, false);
}

// The alias the change names, checked as a text; empty when it names none.
std::string changed_alias(const HubChange& change, std::vector<std::string>& problems) {
    if (!change.alias) return {};
    std::string alias = field_bytes(*change.alias, "alias", decltype(HubSettings::alias)::max_length, problems);
    if (std::string problem = alias_problem(alias); !problem.empty()) problems.push_back(problem);
    return alias;
}

// A typed address as the settings hold it, with what keeps it from being one
// the bridge can connect to.
std::string typed_address(const std::string& typed, std::vector<std::string>& problems) {
    // The count tells whether field_bytes added a problem, whatever the list held before. The
    // address rules are applied only to a text that converted and fits, so one bad address does
    // not yield a second, misleading message.
    const std::size_t before = problems.size();
    std::string address = field_bytes(typed, "address", decltype(HubSettings::address)::max_length, problems);
    if (typed.empty()) {
        problems.push_back("address is empty");
    } else if (problems.size() == before) {
        if (const std::string problem = address_problem(address); !problem.empty()) problems.push_back(problem);
    }
    return address;
}

}  // namespace

Reply RequestHandler::add_hub(const Request& r) {
    std::vector<std::string> problems;
    const std::string address = typed_address(r.hub, problems);
    // Starting values, laid down before apply_change so that whatever the command names replaces
    // them, the encoding for IRC included.
    HubEditorFields fields = default_editor_fields();
    // An IRC channel's text is UTF-8 unless another encoding is named.
    if (is_irc_address(address)) fields.encoding = HubEncoding::Utf8;
    apply_change(r.change, address, fields, problems);
    const std::string alias = changed_alias(r.change, problems);
    // Nothing has been stored up to here, and the two checks that follow only read the state, so a
    // refused command leaves no half-made hub behind.
    if (!problems.empty()) return problems_reply(problems);
    // There is no hub to leave out of the comparison yet, hence the null pointer; set_hub passes
    // its own hub there.
    if (const std::string clash = names_clash_in_list(state_, nullptr, address, alias); !clash.empty())
        return failure(utf8(clash) + " ('hubweaver hubs set' changes a hub)");
    if (const std::string full = hub_count_problem(state_); !full.empty())
        return failure(full + " ('hubweaver hubs remove' deletes one)");

    const StoredHub stored = store_hub(state_, address, fields);
    if (stored.hub == nullptr) return failure("no memory for another hub");
    apply_list_change(state_, *stored.hub, r.change, alias, fields.encoding);
    // The alias is read back from the stored hub, because the command may have named none.
    Reply reply{0, "added the hub '" + utf8(stored.hub->settings.alias.str()) + "' (" + r.hub + ")\n", {}};
    // A running bridge connects a checked hub at once, as it connects every checked hub at start.
    if (workers_ != nullptr && stored.hub->settings.has_flag(hub_flag::kChecked)) {
        workers_->toggle_connection(*stored.hub);
        reply.out += "connecting it\n";
    }
    return saved(std::move(reply), true, false);
}

Reply RequestHandler::set_hub(const Request& r) {
    Reply reply;
    Hub* hub = named_hub(r.hub, reply);
    if (hub == nullptr) return reply;
    std::vector<std::string> problems;
    const std::string address =
        r.change.address ? typed_address(*r.change.address, problems) : hub->settings.address.str();
    // Starts from the hub's current fields, so storing them all again below leaves those the
    // command did not name unchanged.
    HubEditorFields fields = editor_fields_of(*hub);
    apply_change(r.change, address, fields, problems);
    const std::string alias = changed_alias(r.change, problems);
    if (!problems.empty()) return problems_reply(problems);
    // The hub itself is passed so that its own names can be told from those of others. An empty
    // address or alias stands for one that does not change.
    const std::string clash = names_clash_in_list(state_, hub, r.change.address ? address : std::string(), alias);
    if (!clash.empty()) return failure(utf8(clash));
    // The worker reads the address at each connect attempt.
    if (r.change.address) hub->settings.address.assign(address);
    store_hub_fields(state_, *hub, fields);
    apply_list_change(state_, *hub, r.change, alias, fields.encoding);
    Reply changed{0, "changed the hub '" + utf8(hub->settings.alias.str()) + "'\n", {}};
    // The new address is already stored, but an open connection was made with the old one, so the
    // reply says how to move it.
    if (r.change.address && has_open_connection(hub->load_state()))
        changed.out +=
            "its connection stays on the old address until it reconnects ('hubweaver hubs disconnect', then "
            "'connect')\n";
    return saved(std::move(changed), true, false);
}

Reply RequestHandler::remove_hub(const Request& r) {
    Reply reply;
    Hub* hub = named_hub(r.hub, reply);
    if (hub == nullptr) return reply;
    // The text is put together before delete_hub, since the hub must not be read once it has been
    // deleted.
    reply.out = "removed the hub '" + utf8(hub->settings.alias.str()) + "'" +
                (hub->worker_running.load() ? " and ended its connection" : "") + "\n";
    delete_hub(state_, *hub);
    return saved(std::move(reply), true, false);
}

Reply RequestHandler::connect_hub(const Request& r) {
    Reply reply;
    Hub* hub = named_hub(r.hub, reply);
    if (hub == nullptr) return reply;
    const std::string alias = utf8(hub->settings.alias.str());
    // toggle_connection is a switch, so an open connection has to be ruled out first; asking to
    // connect twice is answered with success and changes nothing.
    if (has_open_connection(hub->load_state()))
        return Reply{0, "the hub '" + alias + "' is connected already\n", {}};
    workers_->toggle_connection(*hub);
    return Reply{0, "connecting the hub '" + alias + "'\n", {}};
}

Reply RequestHandler::disconnect_hub(const Request& r) {
    Reply reply;
    Hub* hub = named_hub(r.hub, reply);
    if (hub == nullptr) return reply;
    const std::string alias = utf8(hub->settings.alias.str());
    // Tests for a running worker, not for an open connection, so a hub that is still trying to
    // connect can be stopped as well.
    if (!hub->worker_running.load()) return Reply{0, "the hub '" + alias + "' is not connected\n", {}};
    request_worker_stop(*hub);
    return Reply{0, "disconnecting the hub '" + alias + "'\n", {}};
}

Reply RequestHandler::get_options(const Request& r) {
    const GlobalOption* only = nullptr;
    // An empty name means all settings and leaves the pointer null; only a name that was given and
    // not found is an error.
    if (!r.option.empty() && (only = find_global_option(r.option)) == nullptr)
        return failure("unknown setting '" + r.option + "' ('hubweaver options get' lists them)", kUsage);
    json values = json::object();
    std::vector<std::vector<std::string>> rows;
    for (const GlobalOption& option : global_options()) {
        // Compares addresses, so find_global_option must return a pointer into the sequence walked
        // here. If it pointed to a copy, no row would be added and rows.front() below would read
        // from an empty vector.
        if (only != nullptr && &option != only) continue;
        const std::string value = utf8(option_value_text(state_.settings, option));
        // Numbers become JSON numbers, which needs the value text of such an option to be plain
        // digits: std::stoul throws on anything else.
        if (option.kind == OptionKind::Number)
            values[std::string(option.name)] = std::stoul(value);
        else
            values[std::string(option.name)] = value;
        rows.push_back({std::string(option.name), value});
    }
    if (r.json) return Reply{0, values.dump(2) + "\n", {}};
    // A single setting is printed as its bare value without the name, which is handy in scripts.
    if (only != nullptr) return Reply{0, rows.front()[1] + "\n", {}};
    return Reply{0, columns(rows), {}};
}

Reply RequestHandler::set_option(const Request& r) {
    const GlobalOption* option = find_global_option(r.option);
    if (option == nullptr)
        return failure("unknown setting '" + r.option + "' ('hubweaver options get' lists them)", kUsage);
    std::string bytes;
    if (const std::string problem = utf8_to_windows1252_problem(r.text, bytes); !problem.empty())
        return failure(r.option + " " + problem, kUsage);
    // The value is parsed into a local first, so a refused text leaves the setting as it was.
    OptionValue value;
    if (const std::string problem = parse_option_value(*option, bytes, value); !problem.empty())
        return failure(utf8(problem), kUsage);
    store_option(state_, *option, value);
    // The reply shows the value read back from the settings, not the text as typed.
    return saved(Reply{0, r.option + " = " + utf8(option_value_text(state_.settings, *option)) + "\n", {}},
                 false, true);
}

// Null means only that a hub was named and not found, with the reply filled in. When a list is
// returned, a null hub says that it is the one for all hubs.
WordListText* RequestHandler::chosen_list(const Request& r, Hub*& hub, Reply& reply) {
    hub = nullptr;
    if (!r.hub.empty() && (hub = named_hub(r.hub, reply)) == nullptr) return nullptr;
    const bool nicks = r.list == WordListKind::IgnoredNicks;
    if (hub != nullptr) return nicks ? &hub->settings.ignored_nicks : &hub->settings.forbidden_words;
    return nicks ? &state_.settings.ignored_nicks_all : &state_.settings.forbidden_words_all;
}

Reply RequestHandler::edit_word_list(const Request& r) {
    Reply reply;
    Hub* hub = nullptr;
    WordListText* list = chosen_list(r, hub, reply);
    if (list == nullptr) return reply;
    const char* what = list_name(r.list);
    std::vector<std::string> problems;
    const std::string entry = field_bytes(r.word, what, kWordListCapacity - 1, problems);
    // The entry rules are checked only on a text that converted, fits and is one line.
    if (problems.empty()) {
        if (std::string problem = word_entry_problem(entry, what); !problem.empty())
            problems.push_back(problem);
    }
    if (!problems.empty()) return problems_reply(problems);
    const std::string where = hub != nullptr ? "the list of the hub '" + utf8(hub->settings.alias.str()) + "'"
                                             : "the list for all hubs";
    const std::string shown = "'" + r.word + "'";
    // A hub's list shows in the hub editor, a list for all hubs on the options page.
    const bool of_hub = hub != nullptr;
    // The edit itself happens in the switch expression. Only Added and Removed go on to saved();
    // the other results leave the file and the view alone.
    switch (r.kind == RequestKind::WordAdd ? add_word(*list, entry) : remove_word(*list, entry)) {
        case WordEdit::Added:
            return saved(Reply{0, "added " + shown + " to " + where + "\n", {}}, of_hub, !of_hub);
        case WordEdit::Removed:
            return saved(Reply{0, "removed " + shown + " from " + where + "\n", {}}, of_hub, !of_hub);
        // Adding a word twice is a success, since the list is as asked; removing one that is
        // absent is a failure.
        case WordEdit::AlreadyThere:
            return Reply{0, shown + " is in " + where + " already\n", {}};
        case WordEdit::NotThere:
            return failure(shown + " is not in " + where);
        case WordEdit::NoRoom:
            return failure(where + " is full: " + shown + " does not fit in its " +
                           std::to_string(kWordListCapacity - 1) + " bytes");
    }
    return failure("nothing changed");
}

Reply RequestHandler::list_words(const Request& r) {
    Reply reply;
    Hub* hub = nullptr;
    const WordListText* list = chosen_list(r, hub, reply);
    if (list == nullptr) return reply;
    // An empty list gives empty output and status 0.
    for (const std::string& entry : word_list_entries(list->str())) reply.out += utf8(entry) + "\n";
    return reply;
}

// The TOML text goes to standard output through the reply; passwords are included only when the
// request asks for them.
Reply RequestHandler::export_settings(const Request& r) {
    return Reply{0, settings_to_toml(state_, r.with_passwords), {}};
}

Reply RequestHandler::import_settings(const Request& r) {
    ImportedSettings imported;
    // The whole file is parsed into a separate object first, so a file with problems changes
    // nothing.
    if (const std::vector<std::string> problems = settings_from_toml(r.text, imported); !problems.empty())
        return problems_reply(problems);
    // Must be worked out before the import is applied: it compares the file with the present
    // settings, and the report below still needs the names of what was lost.
    const ImportLosses losses = import_losses(state_, imported);
    if (losses.any() && !r.replace)
        return Reply{kFailure, {},
                     losses_text(losses, "the import would remove", "the import would empty") +
                         "nothing was changed; import with --replace to do it all the same\n"};
    const std::vector<Hub*> added = apply_imported_settings(state_, imported);
    Reply reply{0,
                "imported the global settings and " + std::to_string(imported.hubs.size()) + " hubs\n" +
                    losses_text(losses, "removed", "emptied"),
                {}};
    if (workers_ != nullptr) {
        for (Hub* hub : added)
            if (hub->settings.has_flag(hub_flag::kChecked)) workers_->toggle_connection(*hub);
    }
    return saved(std::move(reply), true, true);
}

Reply RequestHandler::status(const Request& r) {
    json hubs = json::array();
    std::vector<std::vector<std::string>> rows{
        {"ALIAS", "ADDRESS", "STATUS", "QUEUED", "RELAYED", "DROPPED"}};
    std::size_t count = 0;
    state_.hubs.for_each([&](Hub& hub) {
        const std::string status = utf8(status_line_of(hub));
        const std::uint32_t queued = queued_bytes(hub);
        const std::uint32_t relayed = hub.lines_relayed.load();
        const std::uint32_t dropped = hub.lines_dropped.load();
        json lost = json::object();  // the dropped lines that a limit stopped, by limit
        // The counters are matched to their names by position, so lines_lost and kLossReasonTexts
        // must keep the same order. They appear in the JSON form only.
        for (std::size_t reason = 0; reason < kLossReasonTexts.size(); ++reason)
            lost[std::string(kLossReasonTexts[reason])] = hub.lines_lost[reason].load();
        hubs.push_back({{"alias", utf8(hub.settings.alias.str())},
                        {"address", utf8(hub.settings.address.str())},
                        {"status", status},
                        {"logged_in", is_logged_in(hub.load_state())},
                        {"queued_bytes", queued},
                        {"lines_relayed", relayed},
                        {"lines_dropped", dropped},
                        {"lines_lost", lost}});
        rows.push_back({utf8(hub.settings.alias.str()), utf8(hub.settings.address.str()), status,
                        std::to_string(queued), std::to_string(relayed), std::to_string(dropped)});
        ++count;
    });
    // A separate counter, read after the walk over the hubs, so while connections come and go it
    // can differ from the states listed for each hub.
    const std::uint32_t logged_in = state_.logged_in_count.load();
    if (r.json)
        return Reply{0,
                     json{{"logged_in", logged_in}, {"settings_folder", platform::current_folder()}, {"hubs", hubs}}
                             .dump(2) +
                         "\n",
                     {}};
    return Reply{0,
                 "logged in to " + std::to_string(logged_in) + " of " + std::to_string(count) + " hubs\n" +
                     settings_folder_text() + "\n" + (count > 0 ? columns(rows) : std::string()),
                 {}};
}

Reply RequestHandler::say(const Request& r, bool raw) {
    // The text stays UTF-8 until each hub's encoding takes it: exact where the
    // hub can hold it, "?" for a character it cannot.
    std::vector<std::string> problems;
    const std::string& text = r.text;
    // Converting UTF-8 to UTF-8 returns well-formed text unchanged, so a difference shows that the
    // input was malformed.
    if (conversion_.convert(HubEncoding::Utf8, HubEncoding::Utf8, text) != text)
        problems.push_back("the text is not UTF-8");
    else if (text.size() > kSayLimit)
        problems.push_back("the text is " + std::to_string(text.size()) + " bytes long; at most " +
                           std::to_string(kSayLimit) + " fit");
    else if (text.empty() || text.find('\0') != std::string::npos)
        problems.push_back("the text is empty or holds a NUL byte");
    if (!problems.empty()) return problems_reply(problems);
    // "all" has this meaning only for say; raw text always goes to a single hub, so there "all" is
    // looked up like any other name.
    if (!raw && r.hub == "all") {
        const std::size_t reached = compose_chat_for_all(state_, conversion_, text, false, HubEncoding::Utf8);
        // No hub reached counts as a failure, so a script notices that nothing was said.
        if (reached == 0) return failure("no hub takes the text: none is logged in with 'send' on");
        return Reply{0, "said it in " + std::to_string(reached) + " hubs\n", {}};
    }
    Reply reply;
    Hub* hub = named_hub(r.hub, reply);
    if (hub == nullptr) return reply;
    const std::string alias = utf8(hub->settings.alias.str());
    if ((hub->load_state() & hub_state::kConnected) == 0)
        return failure("the hub '" + alias + "' is not connected");
    // Converted for this one hub, after the checks, because the encoding differs from hub to hub;
    // the raw flag is passed on to compose_chat.
    compose_chat(*hub, in_hub_encoding(conversion_, *hub, text, HubEncoding::Utf8), raw);
    return Reply{0, std::string(raw ? "sent it to" : "said it in") + " the hub '" + alias + "'\n", {}};
}

}  // namespace hw
