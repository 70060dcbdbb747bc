// The commands from the command line: against a settings folder with no bridge
// running (they edit the settings file), and against a running headless bridge
// (they act at once), through the real executable.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/global_state.h"
#include "core/hub_encoding.h"
#include "core/hub_list.h"
#include "core/settings_file.h"
#include "program.h"
#include "relay/hub_prefix.h"
#include "support/scripted_hub.h"
#include "support/temp_folder.h"
#include "support/wait_until.h"

namespace hw {
namespace {

using test::run;

// Runs the executable on throwaway folders and judges it by exit status, by text in its two
// outputs and by what the settings file holds afterwards. The offline test walks a table of Step
// rows, while the live tests start a bridge on the folder and then give the same kind of commands,
// which now reach that bridge. Scripted hubs record what the bridge sends them, and
// load_settings() reads the saved file back without going through the commands. In the live tests
// the folder and the scripted hubs are declared before the bridge, so they outlive it when the
// test ends.
struct Step {
    std::vector<std::string> words;
    std::string input;  // standard input
    int status;
    std::string out;  // found in standard output ("" : anything)
    std::string err;  // found in standard error ("" : anything)
};

// The folder option goes in front of the command's own words, so {"status"} becomes --dir, the
// folder's path, status.
std::vector<std::string> in_folder(const test::TempFolder& folder, const std::vector<std::string>& words) {
    std::vector<std::string> all{"--dir", folder.path().string()};
    all.insert(all.end(), words.begin(), words.end());
    return all;
}

// One folder, one step after another; a refused step leaves the settings file as it was.
TEST(OfflineCommands, EditTheSettingsFileAndRefuseBadInput) {
    test::TempFolder folder;
    const std::string data = folder.file("Hubweaver.dat");
    const std::string changed = "no bridge runs on this folder: the settings file was changed";
    const Step steps[] = {
        {{"hubs", "list"}, "", 0, "", "no hubs"},
        {{"hubs", "add", "dchub://hub.example.org:411", "--alias", "Main", "--nick", "bot",
          "--password-stdin"},
         "s3cret\n",
         0,
         "added the hub 'Main'",
         changed},
        {{"hubs", "add", "second.example", "--no-send", "--log", "--unchecked", "--prefix", "[b] "},
         "",
         0,
         "added the hub 'second.example'",
         changed},
        {{"hubs", "list"}, "", 0, "Main            dchub://hub.example.org:411  bot   get,send,checked", ""},
        {{"hubs", "list"}, "", 0, "second.example  second.example                     get,log,prefix", ""},
        {{"hubs", "list", "--json"}, "", 0, "\"password_set\": true", ""},
        {{"hubs", "add", "DCHUB://HUB.example.org:411"}, "", 1, "", "has the address"},
        {{"hubs", "add", "x.example", "--nick", "has space"}, "", 2, "", "nick must not hold a space"},
        {{"hubs", "add", "x.example", "--nick", "x|$To: op"}, "", 2, "", "nick must not hold a space, '$', '|'"},
        {{"hubs", "add", "x.example", "--alias", "a\x1B[2Jb"}, "", 2, "", "alias must be one line"},
        {{"hubs", "add", "x.example", "--alias", "main"}, "", 1, "", "the alias 'main' names the hub 'Main'"},
        {{"hubs", "add", "x.example:105949"}, "", 2, "", "The address's port is above 65535"},
        {{"hubs", "add", "adc://x.example"}, "", 2, "", "The address has no port: ADC hubs have no default one"},
        {{"hubs", "add", "adcs://x.example:5/?kp=SHA256/X"}, "", 2, "", "key print 'SHA256/X' is not SHA256/"},
        {{"hubs", "set", "second.example", "--alias", "MAIN"}, "", 1, "", "the alias 'MAIN' names the hub"},
        {{"hubs", "add", "x.example", "--nick", std::string(50, 'n')},
         "",
         2,
         "",
         "nick is 50 bytes long; at most 49 fit"},
        {{"hubs", "add", "x.example", "--alias", "\xE2\x98\x83"},
         "",
         2,
         "",
         "alias holds a character that Windows-1252"},
        {{"hubs", "add", "x.example", "--alias", "caf\xE9"}, "", 2, "", "alias is not valid UTF-8"},
        {{"hubs", "add", "x.example", "--get", "--no-get"}, "", 2, "", "excludes"},
        {{"hubs", "add", "adc://adc.example:1511", "--alias", "Adc", "--encoding", "koi8-r"},
         "",
         2,
         "",
         "an ADC hub's encoding is UTF-8 and cannot be changed"},
        {{"hubs", "add", "adc://adc.example:1511", "--alias", "Adc"}, "", 0, "added the hub 'Adc'", changed},
        {{"hubs", "list", "--json"}, "", 0, "\"encoding\": \"UTF-8\"", ""},
        {{"hubs", "set", "Adc", "--encoding", "Windows-1251"}, "", 2, "", "an ADC hub's encoding is UTF-8"},
        {{"hubs", "set", "Adc", "--encoding", "utf-8", "--nick", "adcbot"},
         "",
         0,
         "changed the hub 'Adc'",
         changed},
        {{"hubs", "set", "Adc", "--address", "adcs://adc.example:1511/?kp=SHA256/" + std::string(52, 'A')},
         "",
         0,
         "changed the hub 'Adc'",
         changed},
        {{"hubs", "list"}, "", 0, "Adc             adcs://adc.example:1511/?kp=SHA256/" + std::string(52, 'A'), ""},
        {{"hubs", "set", "Adc", "--address", "adc://adc.example"}, "", 2, "", "ADC hubs have no default one"},
        {{"hubs", "set", "Adc", "--address", "bad host.example"}, "", 2, "", "host may hold only letters"},
        {{"hubs", "set", "Adc", "--address", ""}, "", 2, "", "address is empty"},
        {{"hubs", "set", "Adc", "--address", "dchub://HUB.example.org:411"}, "", 1, "", "has the address"},
        {{"hubs", "add", "hub|x.example"}, "", 2, "", "host may hold only letters"},
        {{"hubs", "remove", "Adc"}, "", 0, "removed the hub 'Adc'", changed},
        {{"hubs", "add", "irc://irc.example:6667"}, "", 2, "", "The address names no channel"},
        {{"hubs", "add", "adc://adc.example"}, "", 2, "", "The address has no port"},
        {{"hubs", "add", "irc://irc.example/#chat?key=sesame", "--alias", "Irc"},
         "",
         0,
         "added the hub 'Irc'",
         changed},
        {{"hubs", "list", "--json"}, "", 0, "\"encoding\": \"UTF-8\"", ""},
        {{"hubs", "set", "Irc", "--encoding", "windows-1251"}, "", 0, "changed the hub 'Irc'", changed},
        {{"hubs", "list"}, "", 0, "Windows-1251\n", ""},
        {{"hubs", "remove", "Irc"}, "", 0, "removed the hub 'Irc'", changed},
        {{"hubs", "set", "main", "--nick", "bot2", "--no-get"}, "", 0, "changed the hub 'Main'", changed},
        {{"hubs", "set", "nothing"}, "", 1, "", "no hub has the alias or address 'nothing'"},
        {{"hubs", "set", "second.example", "--encoding", "utf-8"}, "", 0, "changed the hub", changed},
        {{"hubs", "list"}, "", 0, "get,log,prefix  UTF-8\n", ""},
        {{"hubs", "set", "Main", "--encoding", "Windows-1251"}, "", 0, "changed the hub 'Main'", changed},
        {{"hubs", "list", "--json"}, "", 0, "\"encoding\": \"Windows-1251\"", ""},
        {{"hubs", "set", "Main", "--nick", "other", "--encoding", "Latin-9"},
         "",
         2,
         "",
         "encoding 'Latin-9' is not one of Windows-1252, UTF-8, Windows-1251"},
        {{"hubs", "add", "x.example", "--encoding", "EBCDIC"}, "", 2, "", "encoding 'EBCDIC' is not one of"},
        {{"hubs", "set", "Main", "--password-stdin"}, "", 2, "", "standard input holds no line"},
        {{"options", "get", "lines"}, "", 0, "4\n", ""},
        {{"options", "set", "lines", "65536"}, "", 2, "", "lines must be 0..65535, not '65536'"},
        {{"options", "set", "colour", "red"}, "", 2, "", "unknown setting 'colour'"},
        {{"options", "set", "message-format", "%[nick]: %[msg]"},
         "",
         0,
         "message-format = %[nick]: %[msg]",
         changed},
        {{"options", "set", "prefix-size-unit", "bytes"}, "", 0, "", changed},
        {{"options", "get", "--json"}, "", 0, "\"prefix-size-unit\": \"bytes\"", ""},
        {{"ignore", "add", "Alice"}, "", 0, "added 'Alice' to the list for all hubs", changed},
        {{"ignore", "add", "alice"}, "", 0, "is in the list for all hubs already", ""},
        {{"ignore", "add", "two words"}, "", 2, "", "holds a space"},
        {{"forbid", "add", "spam.example", "--hub", "Main"}, "", 0, "to the list of the hub 'Main'", changed},
        {{"forbid", "list", "--hub", "Main"}, "", 0, "spam.example\n", ""},
        {{"forbid", "remove", "nothing"}, "", 1, "", "'nothing' is not in the list for all hubs"},
        {{"forbid", "remove", "http"}, "", 0, "removed 'http'", changed},
        {{"status"}, "", 1, "", "no bridge runs on this folder"},
        {{"say", "all", "hello"}, "", 1, "", "no bridge runs on this folder"},
        {{"hubs", "connect", "Main"}, "", 1, "", "no bridge runs on this folder"},
        {{"hubs", "remove", "second.example"}, "", 0, "removed the hub 'second.example'", changed},
        {{"hubs", "list"}, "", 0, "Main", ""},
    };
    for (const Step& step : steps) {
        std::string joined;
        for (const auto& w : step.words) joined += w + " ";
        // Read afresh for each step, because the successful steps in between change the file.
        const std::string before = test::read_file_bytes(data);
        const test::CommandResult result = run(in_folder(folder, step.words), step.input);
        EXPECT_EQ(result.status, step.status) << joined << "\n" << result.out << result.err;
        // An empty expected text is found at position 0, so a row with "" passes here whatever was
        // printed.
        EXPECT_NE(result.out.find(step.out), std::string::npos) << joined << "\n" << result.out;
        EXPECT_NE(result.err.find(step.err), std::string::npos) << joined << "\n" << result.err;
        // Byte equality is asked of refused steps alone. A step can succeed and still change
        // nothing, as adding 'alice' after 'Alice' does, and that is not compared here.
        if (step.status != 0) {
            EXPECT_EQ(test::read_file_bytes(data), before) << joined;
        }
    }
    // The end state is read with the program's own loader, which shows that the changes reached
    // the file and not just the messages.
    GlobalState saved;
    load_settings(saved, data);
    // Four hubs were added in all, and 'Adc', 'Irc' and 'second.example' were removed again, which
    // leaves 'Main'.
    ASSERT_EQ(saved.hubs.count(), 1u);
    const HubSettings& main = saved.hubs.head()->settings;
    EXPECT_EQ(main.password.str(), "s3cret");
    // "bot2" comes from the step that named the hub 'main'. The later step with nick "other" also
    // carried the unknown encoding Latin-9, so it was refused as a whole and its nick was not
    // taken either.
    EXPECT_EQ(main.nick.str(), "bot2");
    // The encoding is kept in bits of the same flags value, so it is masked out before the
    // comparison. The hub began with get, send and checked, and --no-get took the first away.
    EXPECT_EQ(main.flags.load() & ~kEncodingMask, hub_flag::kSend | hub_flag::kChecked);
    EXPECT_EQ(hub_encoding(main), HubEncoding::Windows1251);
    // Word lists are stored as one text in which each entry ends in CR LF, the last one too.
    EXPECT_EQ(main.forbidden_words.str(), "spam.example\r\n");
    // The second add, 'alice', matched 'Alice' without regard to case, so the list keeps one entry
    // in its first spelling.
    EXPECT_EQ(saved.settings.ignored_nicks_all.str(), "Alice\r\n");
    EXPECT_EQ(saved.settings.message_format.str(), "%[nick]: %[msg]");
    // No step added 'http', yet removing it succeeded: it belongs to the list that a new settings
    // file starts with.
    EXPECT_EQ(saved.settings.forbidden_words_all.str().find("http"), std::string::npos);
}

TEST(OfflineCommands, PasswordsShowOnlyWhenAskedFor) {
    test::TempFolder folder;
    ASSERT_EQ(run(in_folder(folder, {"hubs", "add", "a.example", "--password-stdin"}), "pw-123\n").status, 0);
    // Neither form of the list nor a plain export may print the password.
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"hubs", "list"}, {"hubs", "list", "--json"}, {"export"}})
        EXPECT_EQ(run(in_folder(folder, words)).out.find("pw-123"), std::string::npos);
    // This also shows that the password was stored at all. Without it the searches above would
    // pass for a hub that has no password.
    EXPECT_NE(run(in_folder(folder, {"export", "--with-passwords"})).out.find("password = \"pw-123\""),
              std::string::npos);
}

TEST(OfflineCommands, ExportThenImportGivesTheSameFileByteForByte) {
    test::TempFolder folder;
    // The entries cover what could get lost on the way through the text file: letters outside
    // ASCII, flags that differ from the defaults, an encoding, a key print, a list that belongs to
    // one hub, and a format holding both kinds of quotes.
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"hubs", "add", "one.example", "--alias", "Caf\xC3\xA9", "--nick", "bot"},
          {"hubs", "add", "two.example", "--unchecked", "--flood"},
          {"hubs", "add", "three.example", "--encoding", "utf-8"},
          {"hubs", "add", "adcs://four.example:5/?kp=SHA256/" + std::string(52, 'Q')},
          {"ignore", "add", "b\xC3\xA9la", "--hub", "one.example"},
          {"options", "set", "message-format", "\xE2\x82\xAC %[msg] 'q' \"qq\""}})
        ASSERT_EQ(run(in_folder(folder, words)).status, 0);
    const std::string before = test::read_file_bytes(folder.file("Hubweaver.dat"));
    // Passwords are asked for so that the export holds everything the settings file does.
    const test::CommandResult exported = run(in_folder(folder, {"export", "--with-passwords"}));
    ASSERT_EQ(exported.status, 0);
    // The export is written to standard output, so the captured text is itself the file to import.
    test::write_file_bytes(folder.file("settings.toml"), exported.out);
    EXPECT_NE(exported.out.find("encoding = \"UTF-8\""), std::string::npos) << exported.out;

    // Into a fresh folder: the very same file.
    test::TempFolder fresh;
    const test::CommandResult imported = run(in_folder(fresh, {"import", folder.file("settings.toml")}));
    EXPECT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(test::read_file_bytes(fresh.file("Hubweaver.dat")), before);

    // A file with mistakes: every one with its line, and nothing changed.
    test::write_file_bytes(folder.file("bad.toml"),
                           "[settings]\nlines = -1\n\n[[hub]]\naddress = 'x'\nnick = 3\n");
    // The bad file's lines are: 1 [settings], 2 lines = -1, 3 empty, 4 [[hub]], 5 address, 6 nick
    // = 3. Both mistakes must be named in one run, so the import may not stop at the first.
    const test::CommandResult refused = run(in_folder(fresh, {"import", folder.file("bad.toml")}));
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("line 2: lines must be a whole number 0..65535"), std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("line 6: nick must be a text"), std::string::npos) << refused.err;
    EXPECT_EQ(test::read_file_bytes(fresh.file("Hubweaver.dat")), before);
}

// An import never wipes or loses settings unasked: an empty file is refused,
// removing hubs or emptying passwords needs --replace, and a file without
// passwords keeps each hub's own.
TEST(OfflineCommands, ImportLosesNothingUnasked) {
    test::TempFolder folder;
    // 'One' is the hub with a password, and 'two.example' has none, so the refusal about emptied
    // passwords names one hub.
    ASSERT_EQ(run(in_folder(folder, {"hubs", "add", "one.example", "--alias", "One", "--password-stdin"}), "pw-1\n")
                  .status,
              0);
    ASSERT_EQ(run(in_folder(folder, {"hubs", "add", "two.example"})).status, 0);
    // Exported without passwords, so importing this file later shows whether a hub keeps the
    // password that the file leaves out.
    const test::CommandResult exported = run(in_folder(folder, {"export"}));
    ASSERT_EQ(exported.status, 0);
    test::write_file_bytes(folder.file("all.toml"), exported.out);
    test::write_file_bytes(folder.file("empty.toml"), "");
    test::write_file_bytes(folder.file("one.toml"), "[[hub]]\naddress = 'one.example'\nalias = 'One'\n");
    test::write_file_bytes(folder.file("no-password.toml"),
                           "[[hub]]\naddress = 'one.example'\nalias = 'One'\npassword = ''\n"
                           "[[hub]]\naddress = 'two.example'\n");
    const std::string before = test::read_file_bytes(folder.file("Hubweaver.dat"));
    // The last two files differ in what they hold for 'One': one.toml has no password key, which
    // leaves the password alone, while no-password.toml sets it to '', which asks for it to be
    // emptied. Status 2 marks a file with nothing to import, and status 1 a file that could be
    // imported but would lose something.
    const struct {
        const char* file;
        int status;
        std::string err;
    } refused[] = {
        {"empty.toml", 2, "the file holds no [settings] and no [[hub]]: there is nothing to import"},
        {"one.toml", 1, "the import would remove what the file does not hold, 1 hub: 'two.example'"},
        {"no-password.toml", 1, "the import would empty the password of 1 hub: 'One'"},
    };
    for (const auto& c : refused) {
        const test::CommandResult result = run(in_folder(folder, {"import", folder.file(c.file)}));
        EXPECT_EQ(result.status, c.status) << c.file;
        EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
        EXPECT_EQ(test::read_file_bytes(folder.file("Hubweaver.dat")), before) << c.file;
    }
    // Looks through an export with passwords, since a plain one does not show them. It runs the
    // command anew at each call and so sees the file as it is then.
    const auto password_kept = [&] {
        return run(in_folder(folder, {"export", "--with-passwords"})).out.find("password = \"pw-1\"") !=
               std::string::npos;
    };
    // This file holds both hubs, so nothing would be removed, and it goes through without
    // --replace.
    EXPECT_EQ(run(in_folder(folder, {"import", folder.file("all.toml")})).status, 0);
    EXPECT_TRUE(password_kept());
    // --replace allows the loss that was refused above, and the output still has to name the hub
    // that went.
    const test::CommandResult replaced = run(in_folder(folder, {"import", folder.file("one.toml"), "--replace"}));
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_NE(replaced.out.find("removed what the file does not hold, 1 hub: 'two.example'"), std::string::npos)
        << replaced.out;
    // Even --replace does not empty a password that the file says nothing about.
    EXPECT_TRUE(password_kept());
}

// A running headless bridge on a folder, stopped (and saving) at the end.
struct RunningBridge {
    // The commands reach the bridge through its socket, so the constructor returns when the socket
    // file exists. The check is an EXPECT because googletest's ASSERT macros return from the
    // function, which a constructor does not allow.
    explicit RunningBridge(const test::TempFolder& folder_) : folder(folder_) {
        pid = test::spawn({"--headless", "--dir", folder.path().string()}, folder.file("bridge.txt"));
        EXPECT_TRUE(test::wait_until([&] { return std::filesystem::exists(folder.file("Hubweaver.sock")); }));
    }
    // Waiting for the process after stopping it lets the bridge write its settings before the
    // folder, declared earlier in the test, is deleted.
    ~RunningBridge() {
        test::stop(pid);
        test::wait_status(pid);
    }
    // Passes the same arguments as an offline run. Nothing here tells the executable that a bridge
    // is running, so it has to find that out from the folder.
    test::CommandResult command(const std::vector<std::string>& words, const std::string& input = {}) {
        return run(in_folder(folder, words), input);
    }
    // A reference, not a copy: the folder must live longer than this object.
    const test::TempFolder& folder;
    pid_t pid = -1;
};

// A file of `count` unchecked hubs.
std::string unchecked_hubs(std::size_t count) {
    std::string toml;
    // Counting from 0 gives each hub an address of its own, which matters because a second hub
    // with the same address is refused. A count of 1000 runs from hub0 to hub999.
    for (std::size_t k = 0; k < count; ++k)
        toml += "[[hub]]\naddress = 'hub" + std::to_string(k) + ".example:411'\nchecked = false\n";
    return toml;
}

// Every way in from the command line stops at the most hubs a bridge holds,
// offline and on a running bridge: an import of more is refused, and so is a
// hub added to a full list, until one is removed.
TEST(LiveCommands, NoWayInTakesMoreThanTheMostHubs) {
    test::TempFolder folder;
    // One hub above the limit and exactly the limit, to test both sides of the boundary.
    test::write_file_bytes(folder.file("more.toml"), unchecked_hubs(kMostHubs + 1));
    test::write_file_bytes(folder.file("most.toml"), unchecked_hubs(kMostHubs));
    // The two messages spell out 1001 and 1000, so they must be changed together with kMostHubs.
    const std::string too_many = "line 1: 1001 hubs are more than a bridge holds (1000)";
    const std::string full = "the list holds 1000 hubs, the most a bridge holds: delete one first";
    const std::vector<std::string> add_one{"hubs", "add", "one.more.example:411"};

    test::CommandResult result = run(in_folder(folder, {"import", folder.file("more.toml")}));
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find(too_many), std::string::npos) << result.err;
    // Exactly 1000 hubs are accepted, and the list is full from here on.
    ASSERT_EQ(run(in_folder(folder, {"import", folder.file("most.toml")})).status, 0);
    result = run(in_folder(folder, add_one));
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(full), std::string::npos) << result.err;

    // The bridge loads the full list from the file, so the same refusals are now tested on the
    // running process.
    RunningBridge bridge(folder);
    result = bridge.command(add_one);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(full), std::string::npos) << result.err;
    // With --replace the hubs already there would not add to the count. The refusal therefore
    // rests on the 1001 hubs in the file itself.
    result = bridge.command({"import", folder.file("more.toml"), "--replace"});
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find(too_many), std::string::npos) << result.err;
    // These hubs have no alias, so the hub is named by its address. The list drops to 999 and has
    // room for the one that follows.
    ASSERT_EQ(bridge.command({"hubs", "remove", "hub7.example:411"}).status, 0);
    result = bridge.command(add_one);
    EXPECT_EQ(result.status, 0) << result.err;
}

// Whoever can write the folder may remove the lock file under a running bridge:
// a command still finds the bridge, and never edits the settings behind it.
TEST(LiveCommands, ABridgeWhoseLockFileWasRemovedIsStillFound) {
    test::TempFolder folder;
    RunningBridge bridge(folder);
    ASSERT_TRUE(std::filesystem::remove(folder.file("Hubweaver.lock")));
    const test::CommandResult added = bridge.command({"hubs", "add", "hub.example", "--unchecked"});
    EXPECT_EQ(added.status, 0) << added.err;
    // An offline edit would also have returned status 0, so the missing notice is what shows that
    // the bridge took the command.
    EXPECT_EQ(added.err.find("no bridge runs"), std::string::npos) << added.err;
    // Without a bridge, status fails. Its success, with the new hub in the answer, shows that the
    // running process knows the hub.
    const test::CommandResult status = bridge.command({"status"});
    EXPECT_EQ(status.status, 0) << status.err;
    EXPECT_NE(status.out.find("hub.example"), std::string::npos) << status.out;
}

TEST(LiveCommands, ActOnTheRunningBridgeAtOnce) {
    test::ScriptedHub hub_a(test::login_script("A"));
    test::ScriptedHub hub_b(test::login_script("B"));
    test::TempFolder folder;
    // 'HubA' does not take relayed lines (--no-send), and 'HubB' below is not listened to
    // (--no-get). Lines therefore pass one way, from A to B.
    ASSERT_EQ(run(in_folder(folder, {"hubs", "add", hub_a.address(), "--alias", "HubA", "--nick", "bot",
                                     "--no-send"}))
                  .status,
              0);
    RunningBridge bridge(folder);
    // A client sends $MyINFO near the end of its login, so a line broadcast after it meets a
    // bridge that is ready to relay.
    ASSERT_TRUE(hub_a.wait_for_received(0, "$MyINFO $ALL bot "));

    // Added: it connects and relays.
    const test::CommandResult added =
        bridge.command({"hubs", "add", hub_b.address(), "--alias", "HubB", "--nick", "bot", "--no-get"});
    EXPECT_EQ(added.status, 0) << added.err;
    EXPECT_EQ(added.err.find("no bridge runs"), std::string::npos) << added.err;
    ASSERT_TRUE(hub_b.wait_for_received(0, "$MyINFO $ALL bot "));
    // The format is still the default here, and the line reaches the other hub under alice's own
    // nick. With the format set below it goes out as the bot's line, with her nick inside the
    // text.
    hub_a.broadcast("<alice> one|");
    EXPECT_TRUE(hub_b.wait_for_received(0, "<alice> one|")) << hub_b.received(0);

    // The message format: the next relayed line uses it.
    EXPECT_EQ(bridge.command({"options", "set", "message-format", "%[nick] via %[halias]: %[msg]"}).status,
              0);
    hub_a.broadcast("<alice> two|");
    // The hub prefix stands for the alias, padded to its fixed width.
    EXPECT_TRUE(hub_b.wait_for_received(0, "<bot> alice via            HubA: two|")) << hub_b.received(0);

    const test::CommandResult status = bridge.command({"status"});
    EXPECT_EQ(status.status, 0);
    EXPECT_NE(status.out.find("logged in to 2 of 2 hubs"), std::string::npos) << status.out;
    EXPECT_NE(status.out.find("Connected, normal user"), std::string::npos) << status.out;
    // The folder the bridge keeps its settings in, on a line of its own.
    EXPECT_NE(status.out.find("\nsettings folder: " + std::filesystem::canonical(folder.path()).string() + "\n"),
              std::string::npos)
        << status.out;

    // The encoding, checked and stored by the bridge.
    EXPECT_EQ(bridge.command({"hubs", "set", "HubB", "--encoding", "koi8-r"}).status, 0);
    // The refused name must leave the stored encoding alone: the list on the next line still shows
    // KOI8-R, from the "koi8-r" given before.
    EXPECT_EQ(bridge.command({"hubs", "set", "HubB", "--encoding", "Latin-9"}).status, 2);
    EXPECT_NE(bridge.command({"hubs", "list"}).out.find("KOI8-R"), std::string::npos);
    // say sends the typed text in the hub's encoding, "?" where it has no character.
    EXPECT_EQ(bridge.command({"say", "HubB", "\xD0\x96\xD1\x83\xD0\xBA \xC3\xA9"}).status, 0);
    // The three Cyrillic letters, two bytes each in UTF-8, become the single KOI8-R bytes F6 D5
    // CB. The accented e has no place in that encoding and turns into "?".
    EXPECT_TRUE(hub_b.wait_for_received(0, "<bot> \xF6\xD5\xCB ?|")) << hub_b.received(0);
    // The byte FF cannot occur in UTF-8. Such input is refused, unlike a valid character that the
    // hub's encoding lacks.
    EXPECT_EQ(bridge.command({"say", "HubB", "bad \xFF"}).status, 2);

    // say and raw, as the chat page sends them.
    EXPECT_EQ(bridge.command({"say", "HubB", "hello | all"}).status, 0);
    // '|' ends a command in this protocol, so one typed inside a chat line is sent as &#124; and
    // the hub sees a single line.
    EXPECT_TRUE(hub_b.wait_for_received(0, "<bot> hello &#124; all|")) << hub_b.received(0);
    // raw sends the text without the "<bot> " in front and adds the closing '|'. It also reaches
    // 'HubA', whose send flag is off.
    EXPECT_EQ(bridge.command({"raw", "HubA", "$MyPass x"}).status, 0);
    EXPECT_TRUE(hub_a.wait_for_received(0, "$MyPass x|")) << hub_a.received(0);
    const test::CommandResult say_nowhere = bridge.command({"say", "all", "x"});
    EXPECT_EQ(say_nowhere.status, 0) << say_nowhere.err;  // HubB takes it (send on)

    // Disconnected: its worker ends and its connection closes; no reconnect.
    EXPECT_EQ(bridge.command({"hubs", "disconnect", "HubB"}).status, 0);
    EXPECT_TRUE(test::wait_until([&] { return !hub_b.is_open(0); }));
    // Asked repeatedly, because the hub can see its connection close before the bridge's status
    // shows it. The total stays at 2, since a disconnected hub remains in the list.
    EXPECT_TRUE(test::wait_until([&] {
        return bridge.command({"status"}).out.find("logged in to 1 of 2 hubs") != std::string::npos;
    }));
    EXPECT_EQ(bridge.command({"hubs", "connect", "HubB"}).status, 0);
    // Connections are counted from the start of the test, so the reconnect is the second one
    // although the first is closed.
    EXPECT_TRUE(hub_b.wait_for_connections(2));

    // Removed: disconnected too, and gone from the saved settings.
    EXPECT_EQ(bridge.command({"hubs", "remove", "HubA"}).status, 0);
    EXPECT_TRUE(test::wait_until([&] { return !hub_a.is_open(0); }));
    // The bridge is still running here, so the file shows that changes are saved as they are made
    // and not just at the end.
    GlobalState saved;
    load_settings(saved, folder.file("Hubweaver.dat"));
    ASSERT_EQ(saved.hubs.count(), 1u);
    EXPECT_EQ(saved.hubs.head()->settings.alias.str(), "HubB");
    EXPECT_EQ(saved.settings.message_format.str(), "%[nick] via %[halias]: %[msg]");
}

TEST(LiveCommands, TailFollowsTheConsole) {
    test::ScriptedHub hub_a(test::login_script("A"));
    test::TempFolder folder;
    ASSERT_EQ(
        run(in_folder(folder, {"hubs", "add", hub_a.address(), "--alias", "HubA", "--nick", "bot"})).status,
        0);
    RunningBridge bridge(folder);
    ASSERT_TRUE(hub_a.wait_for_received(0, "$MyINFO $ALL bot "));
    const std::string output = folder.file("tail.txt");
    // tail keeps running until it is interrupted, so it is started in the background with its
    // output in a file that the test can read meanwhile.
    const pid_t tail = test::spawn({"--dir", folder.path().string(), "tail"}, output);
    // The line is broadcast again at each try, since one sent before tail has attached to the
    // bridge could be missed. The hub's single byte E9 must come out as the UTF-8 pair C3 A9.
    EXPECT_TRUE(test::wait_until([&] {
        hub_a.broadcast("<alice> caf\xE9|");
        return test::read_file_bytes(output).find("<alice> caf\xC3\xA9\n") != std::string::npos;
    })) << test::read_file_bytes(output);
    // A line break a user wrote inside a line shows as its pictures: no forged line.
    EXPECT_TRUE(test::wait_until([&] {
        hub_a.broadcast("<mallory> one\r\n[12:00] HubA: <op> two|");
        return test::read_file_bytes(output).find("<mallory> one\xE2\x90\x8D\xE2\x90\x8A[12:00] HubA: <op> two\n") !=
               std::string::npos;
    })) << test::read_file_bytes(output);
    ::kill(tail, SIGINT);
    // SIGINT is 2, so the expected status is 130, the shell's way of reporting an end by that
    // signal.
    EXPECT_EQ(test::wait_status(tail), 128 + SIGINT);
}

// `stop` ends the bridge as SIGTERM does: saved, status 0, and the command
// returns once the bridge has ended.
TEST(LiveCommands, StopEndsTheBridgeWhichSavesItsSettings) {
    test::TempFolder folder;
    // Started without RunningBridge, because the test collects the process itself below, and that
    // struct's destructor would stop and wait for it a second time.
    const pid_t bridge = test::spawn({"--headless", "--dir", folder.path().string()}, folder.file("bridge.txt"));
    ASSERT_TRUE(test::wait_until([&] { return std::filesystem::exists(folder.file("Hubweaver.sock")); }));
    ASSERT_EQ(run(in_folder(folder, {"hubs", "add", "hub.example", "--unchecked"})).status, 0);
    // Only the save at the end can bring the file back.
    ASSERT_TRUE(std::filesystem::remove(folder.file("Hubweaver.dat")));

    const test::CommandResult stopped = run(in_folder(folder, {"stop"}));
    EXPECT_EQ(stopped.status, 0) << stopped.err;
    EXPECT_EQ(stopped.out, "");
    int status = 0;
    // With WNOHANG, waitpid() does not wait: it gives the process id if the bridge has already
    // ended and 0 if it still runs. This is how the test knows that stop did not return too early.
    EXPECT_EQ(::waitpid(bridge, &status, WNOHANG), bridge) << "the bridge still ran when stop returned";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    GlobalState saved;
    // The file was deleted above, so loading it proves that it was written anew, and the hub in it
    // came from the bridge's memory.
    ASSERT_TRUE(load_settings(saved, folder.file("Hubweaver.dat")));
    ASSERT_EQ(saved.hubs.count(), 1u);
    EXPECT_EQ(saved.hubs.head()->settings.address.str(), "hub.example");

    // The bridge is gone, so a second stop has nothing to end and must say so with status 1.
    const test::CommandResult again = run(in_folder(folder, {"stop"}));
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err, "hubweaver: no bridge runs on this folder\n");
}

TEST(LiveCommands, ASecondBridgeOnTheFolderRefusesToStart) {
    test::TempFolder folder;
    RunningBridge bridge(folder);
    // run() returns when the program ends, so this line also depends on the second bridge giving
    // up by itself.
    const test::CommandResult second = run({"--headless", "--dir", folder.path().string()});
    EXPECT_EQ(second.status, 1);
    EXPECT_NE(second.err.find("another Hubweaver runs on the folder"), std::string::npos) << second.err;
    // A command meanwhile goes to the running bridge, not to the file.
    const test::CommandResult listed = bridge.command({"hubs", "list"});
    // The first bridge must still answer after the refused start: the second one may not have
    // disturbed its socket.
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.err.find("no bridge runs"), std::string::npos);
}

}  // namespace
}  // namespace hw
