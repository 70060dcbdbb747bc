/*
 * Checks how the words of a command line become an action, a settings folder and, for commands, a
 * request, and how the process then enters its settings folder. Most tests pass word lists to
 * parse_command_line and inspect the returned value; the commands themselves are not carried out.
 * A returned request is looked at only once the action is known to be RunCommand, or where the
 * words are plainly such a command. The settings folder test differs: it changes the current
 * folder of the whole process and has to put it back.
 */
#include "control/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/records.h"
#include "core/settings_file.h"
#include "platform/paths.h"
#include "support/temp_folder.h"

namespace hw {
namespace {

// Puts a space after each word, for failure messages only; an empty word shows as a doubled space.
std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const auto& w : words) text += w + " ";
    return text;
}

// The bridge's runs, the service's words and the option only the service's
// registered command line holds.
TEST(CommandLine, RunsTheBridgeOrFails) {
    using A = CommandLine::Action;
    struct Case {
        std::vector<std::string> words;
        A action;
        std::string folder;
        bool as_service = false;
    };
    // The folder option is accepted before or after the other words, and as one word or two. Help
    // wins over a command that is incomplete: "hubs" alone fails, but "hubs --help" shows help.
    // The last row shows that --as-service implies a headless run without --headless being given.
    const Case cases[] = {
        {{}, A::RunWindow, ""},
        {{"--headless"}, A::RunHeadless, ""},
        {{"--headless", "--dir", "/srv/bridge"}, A::RunHeadless, "/srv/bridge"},
        {{"--dir=/srv/b", "--headless"}, A::RunHeadless, "/srv/b"},
        {{"--dir", "d"}, A::RunWindow, "d"},
        {{"--help"}, A::ShowHelp, ""},
        {{"--headless", "-h"}, A::ShowHelp, ""},
        {{"hubs", "--help"}, A::ShowHelp, ""},
        {{"--dir"}, A::Fail, ""},
        {{"--dir", ""}, A::Fail, ""},
        {{"--verbose"}, A::Fail, ""},
        {{"headless"}, A::Fail, ""},
        {{"hubs"}, A::Fail, ""},
        {{"hubs", "add"}, A::Fail, ""},
        {{"hubs", "add", "a", "--get", "--no-get"}, A::Fail, ""},
        {{"options", "set", "lines"}, A::Fail, ""},
        {{"say", "all"}, A::Fail, ""},
        {{"service", "install"}, A::InstallService, ""},
        {{"service", "install", "--dir", "C:\\Bridge Folder"}, A::InstallService, "C:\\Bridge Folder"},
        {{"--dir", "D:\\b", "service", "install"}, A::InstallService, "D:\\b"},
        {{"service", "remove"}, A::RemoveService, ""},
        {{"service"}, A::Fail, ""},
        {{"service", "start"}, A::Fail, ""},
        {{"service", "install", "extra"}, A::Fail, ""},
        {{"--headless", "--as-service", "--dir", "C:\\x y"}, A::RunHeadless, "C:\\x y", true},
        {{"--as-service"}, A::RunHeadless, "", true},
    };
    for (const Case& c : cases) {
        const CommandLine line = parse_command_line(c.words);
        EXPECT_EQ(line.action, c.action) << "for: " << joined(c.words) << line.text;
        EXPECT_EQ(line.folder, c.folder) << "for: " << joined(c.words);
        EXPECT_EQ(line.as_service, c.as_service) << "for: " << joined(c.words);
        // Both sides are booleans, so this checks two things at once: a failure or a help request
        // always brings text to print, and a run or a service action brings none.
        EXPECT_EQ(line.action == A::Fail || line.action == A::ShowHelp, !line.text.empty())
            << "for: " << joined(c.words);
    }
    EXPECT_NE(parse_command_line({"--bogus"}).text.find("--bogus"), std::string::npos);
    EXPECT_NE(parse_command_line({"--help"}).text.find("--headless"), std::string::npos);
}

// The service's words are in --help; the option only the service's registered
// command line holds is not.
TEST(CommandLine, TheHelpNamesTheServiceCommands) {
    const std::string help = parse_command_line({"--help"}).text;
    EXPECT_NE(help.find("service"), std::string::npos) << help;
    // Hidden: a person starts the bridge with --headless.
    EXPECT_EQ(help.find("--as-service"), std::string::npos) << help;
    // Help asked for after "service" has text about that command, including the account name.
    EXPECT_NE(parse_command_line({"service", "--help"}).text.find("LocalService"), std::string::npos);
}

TEST(CommandLine, CommandsBecomeRequests) {
    using K = RequestKind;
    // The hub and text columns are compared even when empty, so a word that lands in the wrong
    // field fails its row.
    struct Case {
        std::vector<std::string> words;
        RequestKind kind;
        std::string hub;
        std::string text;
    };
    const Case cases[] = {
        {{"hubs", "list"}, K::HubsList, "", ""},
        {{"--dir", "d", "hubs", "remove", "Main"}, K::HubsRemove, "Main", ""},
        {{"hubs", "connect", "Main", "--dir", "d"}, K::HubsConnect, "Main", ""},
        {{"hubs", "disconnect", "Main"}, K::HubsDisconnect, "Main", ""},
        {{"options", "get"}, K::OptionsGet, "", ""},
        {{"options", "set", "lines", "7"}, K::OptionsSet, "", "7"},
        {{"ignore", "add", "alice", "--hub", "Main"}, K::WordAdd, "Main", ""},
        {{"forbid", "remove", "http"}, K::WordRemove, "", ""},
        {{"forbid", "list"}, K::WordList, "", ""},
        {{"export", "--with-passwords"}, K::Export, "", ""},
        {{"status", "--json"}, K::Status, "", ""},
        {{"say", "all", "hello there"}, K::Say, "all", "hello there"},
        {{"raw", "Main", "$Version 1|"}, K::Raw, "Main", "$Version 1|"},
        {{"tail"}, K::Tail, "", ""},
        {{"stop"}, K::Stop, "", ""},
    };
    for (const Case& c : cases) {
        const CommandLine line = parse_command_line(c.words);
        ASSERT_EQ(line.action, CommandLine::Action::RunCommand) << joined(c.words) << line.text;
        EXPECT_EQ(line.request.kind, c.kind) << joined(c.words);
        EXPECT_EQ(line.request.hub, c.hub) << joined(c.words);
        EXPECT_EQ(line.request.text, c.text) << joined(c.words);
    }
    // The table has no columns for the list, the word and the two switches, so these are checked
    // separately.
    const CommandLine forbid = parse_command_line({"forbid", "add", "spam.example"});
    EXPECT_EQ(forbid.request.list, WordListKind::ForbiddenWords);
    EXPECT_EQ(forbid.request.word, "spam.example");
    EXPECT_TRUE(parse_command_line({"status", "--json"}).request.json);
    EXPECT_TRUE(parse_command_line({"export", "--with-passwords"}).request.with_passwords);
}

TEST(CommandLine, HubOptionsSetAndClearFlags) {
    const CommandLine add =
        parse_command_line({"hubs", "add", "hub.example:411", "--alias", "Main", "--nick", "bot", "--no-send",
                            "--log", "--prefix", "[x] ", "--unchecked", "--password-stdin"});
    ASSERT_EQ(add.action, CommandLine::Action::RunCommand) << add.text;
    const HubChange& change = add.request.change;
    EXPECT_EQ(add.request.hub, "hub.example:411");
    EXPECT_EQ(change.alias, "Main");
    EXPECT_EQ(change.nick, "bot");
    EXPECT_EQ(change.prefix_text, "[x] ");
    EXPECT_FALSE(change.password.has_value());  // read from standard input, not the command line
    EXPECT_TRUE(add.password_from_stdin);
    // Each flag option lands in one of two masks: --log and --prefix set, --no-send and
    // --unchecked clear. A flag that no option named, such as kGet here, is in neither. --prefix
    // does double work, storing its text and setting kPrefixText.
    EXPECT_EQ(change.set_flags, hub_flag::kSaveLog | hub_flag::kPrefixText);
    EXPECT_EQ(change.clear_flags, hub_flag::kSend | hub_flag::kChecked);

    const CommandLine set = parse_command_line({"hubs", "set", "Main", "--no-prefix", "--checked"});
    // An absent value means the option was not given, which differs from one given as an empty
    // string.
    EXPECT_FALSE(set.request.change.address.has_value());
    EXPECT_EQ(parse_command_line({"hubs", "set", "Main", "--address", "adcs://hub.example:5"}).request.change.address,
              "adcs://hub.example:5");
    EXPECT_EQ(parse_command_line({"hubs", "add", "hub.example", "--address", "other.example"}).action,
              CommandLine::Action::Fail)
        << "hubs add takes its address as its argument";
    EXPECT_EQ(set.request.change.set_flags, hub_flag::kChecked);
    EXPECT_EQ(set.request.change.clear_flags, hub_flag::kPrefixText);
    EXPECT_FALSE(set.request.change.nick.has_value());
    // A password written as a word is refused; --password-stdin above is the accepted form.
    EXPECT_EQ(parse_command_line({"hubs", "set", "Main", "--password", "x"}).action,
              CommandLine::Action::Fail);
}

TEST(CommandLine, ImportFileIsNamedFromWhereTheCommandStarted) {
    const CommandLine line = parse_command_line({"import", "hubs.toml"});
    ASSERT_EQ(line.action, CommandLine::Action::RunCommand);
    EXPECT_EQ(line.request.kind, RequestKind::Import);
    // The path is made absolute while parsing. Entering the settings folder changes the current
    // folder, so a relative "hubs.toml" resolved after that would name another file.
    EXPECT_EQ(std::filesystem::path(line.import_path), std::filesystem::current_path() / "hubs.toml");
}

// --dir always names the settings folder; without it the program's default
// folder is used; a folder that cannot be entered is said by name.
TEST(SettingsFolder, ANamedFolderWinsOverTheDefault) {
    // The current folder belongs to the whole process, so it is remembered here before the calls
    // below move it.
    const std::filesystem::path started = std::filesystem::current_path();
    const test::TempFolder folder;
    EXPECT_EQ(enter_settings_folder(folder.path().string()), "");
    // Compares the folders themselves, not their spelling, since a temporary path may run through
    // a link.
    EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::current_path(), folder.path()));
    EXPECT_EQ(settings_folder_text(), "settings folder: " + platform::current_folder());
    EXPECT_EQ(enter_settings_folder(""), "");
    EXPECT_TRUE(std::filesystem::equivalent(
        std::filesystem::current_path(),
        platform::default_settings_folder(platform::executable_folder())));
    const std::string missing = folder.file("missing");
    // With a start position of 0, rfind can match only at the beginning, so this tests the prefix.
    // The reason after the colon is left unchecked.
    EXPECT_EQ(enter_settings_folder(missing).rfind("cannot use the folder '" + missing + "': ", 0), 0u);
    // The checks above are EXPECT, not ASSERT, so a failed one still reaches this line and later
    // tests start in the original folder.
    std::filesystem::current_path(started);
}

}  // namespace
}  // namespace hw
