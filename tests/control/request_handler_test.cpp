// Requests answered by a running bridge, without the socket in between.

#include "control/request_handler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/hub_list.h"
#include "platform/socket_errors.h"
#include "support/live_bridge.h"

namespace hw {
namespace {

struct Handled {
    test::LiveBridge live;
    RequestHandler handler{live.state, live.folder.file("Hubweaver.dat"), &live.workers, nullptr};

    Reply answer(RequestKind kind, bool json = false) {
        Request request;
        request.kind = kind;
        request.json = json;
        return handler.handle(request);
    }
};

// What the hub editor shows of a hub is what `status` and `hubs list` show, in UTF-8.
TEST(RequestHandler, StatusAndListShowTheKeyPrintAndWhyAConnectFailed) {
    Handled h;
    Hub& secure = h.live.add_hub("nmdcs://secure.example:411", 0);
    secure.state.store(hub_state::kConnected | hub_state::kNormalUser);
    secure.tls_key_print.assign("SHA256/ABC");
    Hub& refused = h.live.add_hub("nmdcs://refused.example:411", 0);
    refused.state.store(hub_state::kSocketError);
    refused.last_error.store(platform::tls_failure::kHandshakeFailed);
    refused.connect_failure.assign("wrong version number");
    Hub& waiting = h.live.add_hub("irc://irc.example/#caf\xE9", 0);
    waiting.state.store(hub_state::kConnected);
    waiting.login_note.assign("Cannot join #caf\xE9: Cannot join channel (+k)");  // Windows-1252
    const std::string expected[] = {"Connected, normal user over TLS, key print SHA256/ABC",
                                    "Error, TLS handshake failed: wrong version number",
                                    "Connected, Cannot join #caf\xC3\xA9: Cannot join channel (+k)"};
    for (const RequestKind kind : {RequestKind::Status, RequestKind::HubsList}) {
        for (const bool json : {false, true}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(kind)) + (json ? " json" : " text"));
            const Reply reply = h.answer(kind, json);
            EXPECT_EQ(reply.status, 0) << reply.err;
            for (const std::string& status : expected) EXPECT_NE(reply.out.find(status), std::string::npos) << reply.out;
        }
    }
}

// `status` names the folder of the settings file and the day logs: the
// bridge's own folder, which it works in. A folder's name may hold controls
// that would act on the terminal or start a line of their own: the text shows
// them as pictures, the JSON keeps the name as it is.
TEST(RequestHandler, StatusNamesTheSettingsFolder) {
    Handled h;
    h.live.add_hub("one.example:411", 0);
    const struct {
        std::string name;
        std::string shown;
    } cases[] = {
        {"bridge", "bridge"},
        {"a\x1b[2Jb\nhub x: logged in", "a\u241b[2Jb\u240ahub x: logged in"},
    };
    for (const auto& c : cases) {
        const std::filesystem::path folder = h.live.folder.path() / c.name;
        std::filesystem::create_directory(folder);
        const std::filesystem::path started = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        const Reply text = h.answer(RequestKind::Status);
        const Reply json = h.answer(RequestKind::Status, true);
        std::filesystem::current_path(started);
        const std::string base = std::filesystem::canonical(h.live.folder.path()).string() + "/";
        const std::size_t second_line_end = text.out.find('\n', text.out.find('\n') + 1);
        ASSERT_NE(second_line_end, std::string::npos) << text.out;
        EXPECT_EQ(text.out.substr(0, second_line_end + 1),
                  "logged in to 0 of 1 hubs\nsettings folder: " + base + c.shown + "\n");
        EXPECT_EQ(nlohmann::json::parse(json.out).value("settings_folder", ""), base + c.name) << json.out;
    }
}

// A running bridge holding the most hubs refuses another, saying why and how to
// make room; nothing is added or saved.
TEST(RequestHandler, AddRefusesAHubPastTheMost) {
    Handled h;
    for (std::size_t k = 0; k < kMostHubs; ++k) h.live.add_hub("hub" + std::to_string(k) + ".example:411", 0);
    Request request;
    request.kind = RequestKind::HubsAdd;
    request.hub = "one.more.example:411";
    const Reply reply = h.handler.handle(request);
    EXPECT_EQ(reply.status, 1);
    EXPECT_EQ(reply.err,
              "the list holds 1000 hubs, the most a bridge holds: delete one first ('hubweaver hubs remove' "
              "deletes one)\n");
    EXPECT_EQ(h.live.state.hubs.count(), kMostHubs);
}

// The tables line up on a terminal: a column is as wide as its widest entry in
// characters, so a non-ASCII alias (stored in Windows-1252, shown in UTF-8)
// moves nothing after it.
TEST(RequestHandler, TablesLineUpWithNonAsciiTexts) {
    Handled h;
    h.live.add_aliased_hub("one.example:411", 0, "Z\xFCrich");    // Zürich
    h.live.add_aliased_hub("two.example:411", 0, "Caf\xE9\x80");  // Café€
    h.live.add_aliased_hub("three.example:411", 0, "Main");
    const auto characters_before = [](const std::string& line, std::size_t at) {
        std::size_t count = 0;
        for (std::size_t k = 0; k < at; ++k) count += (static_cast<unsigned char>(line[k]) & 0xC0) != 0x80;
        return count;
    };
    for (const RequestKind kind : {RequestKind::Status, RequestKind::HubsList}) {
        SCOPED_TRACE(static_cast<int>(kind));
        const Reply reply = h.answer(kind);
        ASSERT_EQ(reply.status, 0) << reply.err;
        std::vector<std::size_t> columns;
        std::size_t start = reply.out.find("ALIAS");
        for (std::size_t end = reply.out.find('\n', start); end != std::string::npos;
             start = end + 1, end = reply.out.find('\n', start)) {
            const std::string line = reply.out.substr(start, end - start);
            columns.push_back(characters_before(line, line.find_first_not_of(' ', line.find("  "))));
        }
        ASSERT_EQ(columns.size(), 4u) << reply.out;
        for (const std::size_t column : columns) EXPECT_EQ(column, columns.front()) << reply.out;
    }
}

// Pinning a key print changes the address of a hub in the running bridge; its
// password and the rest stay, and the next connect uses the new address.
TEST(RequestHandler, SetAddressChangesTheRunningHubsAddress) {
    const std::string kPinned = "nmdcs://hub.example:411/?kp=SHA256/" + std::string(52, 'A');
    Handled h;
    Hub& hub = h.live.add_aliased_hub("nmdcs://hub.example:411", 0, "Main");
    hub.settings.password.assign("pw");
    h.live.add_hub("other.example:411", 0);
    const struct {
        const char* address;
        int status;
        const char* said;
        const char* stored;
    } cases[] = {
        {kPinned.c_str(), 0, "changed the hub", kPinned.c_str()},
        {"nmdcs://hub.example:411/?kp=SHA256/ABC", 2, "key print 'SHA256/ABC' is not SHA256/", nullptr},
        {"OTHER.example:411", 1, "has the address 'OTHER.example:411' already", nullptr},
        {"adc://hub.example", 2, "ADC hubs have no default one", nullptr},
        {"hub.example:411\n$Lock", 2, "address must be one line", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const std::string before = hub.settings.address.str();
        Request request;
        request.kind = RequestKind::HubsSet;
        request.hub = "Main";
        request.change.address = c.address;
        const Reply reply = h.handler.handle(request);
        EXPECT_EQ(reply.status, c.status) << reply.out << reply.err;
        EXPECT_NE((reply.out + reply.err).find(c.said), std::string::npos) << reply.out << reply.err;
        EXPECT_EQ(hub.settings.address.str(), c.stored ? std::string(c.stored) : before);
        EXPECT_EQ(hub.settings.password.str(), "pw");
    }
}

}  // namespace
}  // namespace hw
