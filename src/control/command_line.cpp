/*
 * Turns the argument list into one CommandLine and, separately, moves the process into the
 * settings folder. Parsing runs in three stages: the command tree is built with options bound by
 * reference to one Parsed object, CLI11 fills that object, and then the leaf command that was
 * parsed decides the action and the request kind. Hub options take an extra step, because a change
 * must record which of them were given and not just their values. Help and errors end early with
 * text instead of a request. An import path is made absolute, so a later folder change cannot
 * redirect it.
 */
#include "control/command_line.h"

#include <CLI/CLI.hpp>
#include <filesystem>
#include <sstream>

#include "core/records.h"
#include "platform/paths.h"
#include "platform/system_service.h"

namespace hw {
namespace {

constexpr char kDescription[] = "Joins the main chats of several Direct Connect hubs.";
constexpr char kFooter[] =
    "With no command, runs the bridge: the window, or with --headless none (every\n"
    "checked hub is connected, the chat goes to standard output, and SIGINT,\n"
    "SIGTERM or 'hubweaver stop' saves the settings and stops). A command goes to\n"
    "the bridge running on the folder and takes effect at once; with none running\n"
    "it edits the settings file (status, say, raw, tail, stop, hubs connect and\n"
    "hubs disconnect need a bridge).";

// A pair of flags that set or clear one hub flag bit.
struct FlagPair {
    const char* on;
    const char* off;
    std::uint32_t bit;
    // Help text, shown with the `on` flag; the `off` flag is listed without a description.
    const char* what;
};

// add_to and fill both walk this table, so a new row gives `hubs add` and `hubs set` both flags
// and their effect on the change. The row's position is also its index in HubOptions::flags.
constexpr FlagPair kFlagPairs[] = {
    {"--get", "--no-get", hub_flag::kGet, "relay the hub's main chat to the other hubs"},
    {"--send", "--no-send", hub_flag::kSend, "relay the other hubs' chat into this hub"},
    {"--log", "--no-log", hub_flag::kSaveLog, "keep a day log of the hub's chat"},
    {"--flood", "--no-flood", hub_flag::kCanFlood, "the bot may flood the hub (no flood limit)"},
    {"--spam", "--no-spam", hub_flag::kCanSpam, "the bot may spam the hub (no forbidden words)"},
    {"--checked", "--unchecked", hub_flag::kChecked, "connect the hub with the others and reconnect it"},
};

// The options `hubs add` and `hubs set` share.
struct HubOptions {
    std::string alias, nick, prefix, encoding;
    bool no_prefix = false;
    // One row for each pair: [k][1] is the `on` flag and [k][0] the `off` flag. Both false means
    // neither was given, and the hub's bit is then left out of the change.
    bool flags[std::size(kFlagPairs)][2] = {};

    // CLI11 keeps references to these members and writes them during the parse, so this object
    // must stay at its address until then.
    void add_to(CLI::App& command, bool& password_from_stdin) {
        command.add_option("--alias", alias, "the hub's name in the list and in relayed lines");
        command.add_option("--nick", nick, "the bot's nick on the hub");
        command.add_flag("--password-stdin", password_from_stdin,
                         "read the hub's password from the first line of standard input");
        command.add_option("--prefix", prefix, "prefix every line sent to the hub with TEXT");
        // The exclusion finds --prefix by name, so that option has to be on the command already.
        // It works both ways: giving the two together is a parse error in either order.
        command.add_flag("--no-prefix", no_prefix, "send lines without the prefix text")
            ->excludes("--prefix");
        for (std::size_t k = 0; k < std::size(kFlagPairs); ++k) {
            const FlagPair& pair = kFlagPairs[k];
            CLI::Option* on = command.add_flag(pair.on, flags[k][1], pair.what);
            command.add_flag(pair.off, flags[k][0])->excludes(on);
        }
        command
            .add_option("--encoding", encoding,
                        "the hub's text encoding (UTF-8, Windows-1251, ...; an ADC hub's is UTF-8, an IRC channel's UTF-8 unless named)")
            ->type_name("NAME");
    }

    // Copies just what was given, so an option left out stays unset in the change. `command` must
    // be one that add_to was called on, because count() throws for an option name the command does
    // not have.
    void fill(CLI::App& command, HubChange& change) const {
        // count() tells an option given with an empty value from one not given at all; testing the
        // string for emptiness would merge the two.
        if (command.count("--alias")) change.alias = alias;
        if (command.count("--nick")) change.nick = nick;
        if (command.count("--encoding")) change.encoding = encoding;
        // A prefix text also switches the prefix on. --no-prefix below clears the flag alone and
        // puts no new text into the change.
        if (command.count("--prefix")) {
            change.prefix_text = prefix;
            change.set_flags |= hub_flag::kPrefixText;
        }
        if (no_prefix) change.clear_flags |= hub_flag::kPrefixText;
        for (std::size_t k = 0; k < std::size(kFlagPairs); ++k) {
            // `--get --no-log` puts kGet into set_flags and kSaveLog into clear_flags, leaving the
            // other bits out of both. The exclusions in add_to keep a bit from landing in both
            // masks.
            if (flags[k][1]) change.set_flags |= kFlagPairs[k].bit;
            if (flags[k][0]) change.clear_flags |= kFlagPairs[k].bit;
        }
    }
};

// Everything the parser fills, kept together until the command is known.
struct Parsed {
    bool headless = false;
    bool as_service = false;
    std::string folder;
    // Most options write straight into this request. Several commands share a field, such as `hub`
    // or `text`, which works because one run parses at most one leaf command.
    Request request;
    bool password_from_stdin = false;
    std::string import_path;
    std::string new_address;  // hubs set --address
    // Kept apart so that each command's options are bound to their own variables;
    // parse_command_line calls fill on the one whose command was parsed.
    HubOptions add_options, set_options;
    std::string word_action;  // add, remove, list
};

void add_json_flag(CLI::App& command, Request& request) {
    command.add_flag("--json", request.json, "answer in JSON");
}

// The word-list commands: `ignore` and `forbid`, each add, remove or list.
CLI::App* add_word_list(CLI::App& app, const char* name, const char* what, const char* item, Parsed& p) {
    CLI::App* list = app.add_subcommand(name, what);
    list->require_subcommand(1);
    for (const char* action : {"add", "remove"}) {
        CLI::App* sub = list->add_subcommand(action, std::string(action) + " one " + item);
        // `item` is the positional's name as well as its description, so "NICK" also appears in
        // the help as "add one NICK". Both actions write the same word, and the action itself is
        // read back after the parse.
        sub->add_option(item, p.request.word, item)->required();
        sub->add_option("--hub", p.request.hub, "the hub's own list instead of the list for all hubs");
    }
    CLI::App* show = list->add_subcommand("list", std::string("list the ") + item + "s, one a line");
    show->add_option("--hub", p.request.hub, "the hub's own list instead of the list for all hubs");
    return list;
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& arguments) {
    // Declared before `app` so that it outlives the parser, whose options hold references into it.
    Parsed p;
    CLI::App app(kDescription, "hubweaver");
    app.footer(kFooter);
    app.add_flag("--headless", p.headless, "run the bridge without a window");
    app.add_option(
           "--dir", p.folder,
           "keep the settings file (Hubweaver.dat) and the day logs in DIR instead of " +
               platform::default_settings_folder_description())
        ->type_name("DIR")
        ->check([](const std::string& value) {
            // A validator in CLI11 reports an error by returning text. An empty folder is refused
            // because CommandLine uses the empty string for "no --dir given".
            return value.empty() ? std::string("--dir needs a folder") : std::string();
        });
    // Only in the service's registered command line: the service manager starts the bridge.
    app.add_flag("--as-service", p.as_service)->group("");
    // No command at all is valid and runs the bridge; two top-level commands in one call are not.
    app.require_subcommand(0, 1);

    CLI::App* hubs = app.add_subcommand("hubs", "list, add, change, remove, connect and disconnect hubs");
    hubs->require_subcommand(1);
    // Lets an option the command does not know go up to its parent, so `hubs list --dir DIR`
    // works. It must come before the subcommands are added, because each copies the setting from
    // its parent when it is created.
    hubs->fallthrough();
    CLI::App* hubs_list = hubs->add_subcommand("list", "list the hubs in their order");
    add_json_flag(*hubs_list, p.request);
    CLI::App* hubs_add = hubs->add_subcommand("add", "add a hub (checked, with get and send unless told)");
    // The new hub's address travels in the same request field that the other hub commands use for
    // an alias or address.
    hubs_add->add_option("ADDRESS", p.request.hub, "host[:port] (NMDC), or with dchub://, nmdcs://, adc:// or adcs:// in front; an IRC channel as irc://host[:port]/#channel[?key=KEY] or ircs://...")->required();
    p.add_options.add_to(*hubs_add, p.password_from_stdin);
    CLI::App* hubs_set = hubs->add_subcommand("set", "change a hub");
    hubs_set->add_option("HUB", p.request.hub, "the hub's alias or address")->required();
    p.set_options.add_to(*hubs_set, p.password_from_stdin);
    hubs_set->add_option("--address", p.new_address,
                         "the hub's new address, in the forms hubs add takes (used from its next connect)");
    CLI::App* hubs_remove = hubs->add_subcommand("remove", "remove a hub (disconnecting it)");
    hubs_remove->add_option("HUB", p.request.hub, "the hub's alias or address")->required();
    CLI::App* hubs_connect = hubs->add_subcommand("connect", "connect a hub now");
    hubs_connect->add_option("HUB", p.request.hub, "the hub's alias or address")->required();
    CLI::App* hubs_disconnect = hubs->add_subcommand("disconnect", "disconnect a hub (no reconnect)");
    hubs_disconnect->add_option("HUB", p.request.hub, "the hub's alias or address")->required();

    CLI::App* options = app.add_subcommand("options", "show or change the global settings");
    options->require_subcommand(1);
    CLI::App* options_get = options->add_subcommand("get", "show one setting, or all");
    // Not required: without a name the request's option stays empty, which stands for all
    // settings.
    options_get->add_option("NAME", p.request.option, "the setting's name");
    add_json_flag(*options_get, p.request);
    CLI::App* options_set = options->add_subcommand("set", "change one setting");
    options_set->add_option("NAME", p.request.option, "the setting's name")->required();
    options_set->add_option("VALUE", p.request.text, "its new value")->required();

    CLI::App* ignore = add_word_list(app, "ignore", "nicks whose lines are not relayed", "NICK", p);
    CLI::App* forbid = add_word_list(app, "forbid", "words that keep a line from being relayed", "WORD", p);

    CLI::App* export_settings = app.add_subcommand("export", "write the settings as TOML to standard output");
    export_settings->add_flag("--with-passwords", p.request.with_passwords, "include the hubs' passwords");
    CLI::App* import_settings = app.add_subcommand("import", "replace the settings with a TOML file's");
    import_settings->add_option("FILE", p.import_path, "a file written by export")->required();
    import_settings->add_flag("--replace", p.request.replace,
                              "remove the hubs the file does not hold, and drop the passwords it empties");

    CLI::App* status =
        app.add_subcommand("status", "each hub's connection and traffic since the bridge started");
    add_json_flag(*status, p.request);
    CLI::App* say = app.add_subcommand("say", "say TEXT in a hub's main chat as the bot, or in all");
    say->add_option("HUB", p.request.hub, "the hub's alias or address, or all")->required();
    say->add_option("TEXT", p.request.text, "what to say")->required();
    CLI::App* raw = app.add_subcommand("raw", "send TEXT to a hub as it is (a protocol command)");
    raw->add_option("HUB", p.request.hub, "the hub's alias or address")->required();
    raw->add_option("TEXT", p.request.text,
                    "the command in the hub's protocol; its closing | (a newline on ADC and IRC hubs) is added "
                    "when missing")
        ->required();
    CLI::App* tail = app.add_subcommand("tail", "follow the chat console until Ctrl+C");
    CLI::App* stop = app.add_subcommand(
        "stop", "end the bridge as Ctrl+C does (it saves the settings), and wait until it has ended");

    CLI::App* service = app.add_subcommand(
        "service", "install or remove the Windows service that runs the bridge headless on a folder");
    service->require_subcommand(1);
    // May be empty; the help text below then describes the folder in words instead of giving its
    // path.
    const std::string service_folder = platform::default_service_folder();
    CLI::App* service_install = service->add_subcommand(
        "install", "register the Windows service Hubweaver (started with the system, as NT AUTHORITY\\LocalService) on --dir DIR, by default " +
                       (service_folder.empty() ? std::string("Hubweaver in the program data folder") : service_folder) +
                       "; needs an administrator");
    CLI::App* service_remove =
        service->add_subcommand("remove", "stop the service (it saves its settings) and remove it; its folder stays");
    // Set on each of the two because `service` did not have the setting yet when they were
    // created. With it, `service install --dir DIR` reaches the top-level option.
    for (CLI::App* action : {service_install, service_remove}) action->fallthrough();

    // An empty filter selects all direct subcommands, parsed or not; calling it without an
    // argument would give the parsed ones, of which there are none yet.
    for (CLI::App* command : app.get_subcommands({})) command->fallthrough();

    // The first entry is the program name, which the parser skips. The others point into
    // `arguments`, which outlives the parse.
    std::vector<const char*> argv{"hubweaver"};
    for (const std::string& word : arguments) argv.push_back(word.c_str());
    CommandLine line;
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::ParseError& error) {
        std::ostringstream out, err;
        // CLI11 reports a request for help as an exception too, with status 0 and its text in
        // `out`. Real errors have another status and write to `err`, so the status chooses both
        // the action and the stream.
        const int exit_status = app.exit(error, out, err);
        line.action = exit_status == 0 ? CommandLine::Action::ShowHelp : CommandLine::Action::Fail;
        line.text = exit_status == 0 ? out.str() : "hubweaver: " + err.str();
        return line;
    }
    line.folder = p.folder;
    line.as_service = p.as_service;
    // The starting value when no command was given. The checks below overwrite it, so `--headless
    // status` runs the command and starts no bridge.
    line.action = p.headless || p.as_service ? CommandLine::Action::RunHeadless : CommandLine::Action::RunWindow;
    if (service_install->parsed()) line.action = CommandLine::Action::InstallService;
    if (service_remove->parsed()) line.action = CommandLine::Action::RemoveService;

    Request& r = p.request;
    // Ties each leaf command with a fixed request kind to that kind. A new one needs a row here,
    // or it would parse and then leave the action at running the bridge. The word lists are
    // handled after it, since their kind depends on the nested action.
    const struct {
        CLI::App* command;
        RequestKind kind;
    } commands[] = {
        {hubs_list, RequestKind::HubsList},
        {hubs_add, RequestKind::HubsAdd},
        {hubs_set, RequestKind::HubsSet},
        {hubs_remove, RequestKind::HubsRemove},
        {hubs_connect, RequestKind::HubsConnect},
        {hubs_disconnect, RequestKind::HubsDisconnect},
        {options_get, RequestKind::OptionsGet},
        {options_set, RequestKind::OptionsSet},
        {export_settings, RequestKind::Export},
        {import_settings, RequestKind::Import},
        {status, RequestKind::Status},
        {say, RequestKind::Say},
        {raw, RequestKind::Raw},
        {tail, RequestKind::Tail},
        {stop, RequestKind::Stop},
    };
    for (const auto& [command, kind] : commands) {
        if (command->parsed()) {
            line.action = CommandLine::Action::RunCommand;
            r.kind = kind;
        }
    }
    for (CLI::App* list : {ignore, forbid}) {
        if (!list->parsed()) continue;
        line.action = CommandLine::Action::RunCommand;
        r.list = list == forbid ? WordListKind::ForbiddenWords : WordListKind::IgnoredNicks;
        // Exactly one of add, remove and list was parsed, as the list requires one subcommand, so
        // what is neither add nor remove is list.
        r.kind = list->get_subcommand("add")->parsed()      ? RequestKind::WordAdd
                 : list->get_subcommand("remove")->parsed() ? RequestKind::WordRemove
                                                            : RequestKind::WordList;
    }
    if (hubs_add->parsed()) p.add_options.fill(*hubs_add, r.change);
    if (hubs_set->parsed()) {
        p.set_options.fill(*hubs_set, r.change);
        // Just `hubs set` has this option. It needs its own field because request.hub already
        // names the hub to change.
        if (hubs_set->count("--address")) r.change.address = p.new_address;
    }
    // Moves the request out, so everything that writes through `r` has to come before this line.
    line.request = std::move(r);
    line.password_from_stdin = p.password_from_stdin;
    // Named from where the command started, not from the settings folder it enters.
    if (!p.import_path.empty()) line.import_path = std::filesystem::absolute(p.import_path).string();
    return line;
}

std::string enter_settings_folder(const std::string& folder) {
    const std::string program_folder = platform::executable_folder();
    // A given folder is taken as it is, and a relative one counts from the current directory. With
    // none given, a known program folder leads to the platform's default, and an unknown one
    // leaves the target empty.
    const std::string target = !folder.empty() || program_folder.empty()
                                   ? folder
                                   : platform::default_settings_folder(program_folder);
    if (target.empty()) return {};  // the executable's folder is unknown: stay where we are
    if (const std::string why = platform::change_directory(target); !why.empty())
        return "cannot use the folder '" + target + "': " + why;
    return {};
}

}  // namespace hw
