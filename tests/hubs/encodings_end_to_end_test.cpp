// Hubs of three encodings bridged end to end: real workers, loopback sockets,
// scripted hubs; each hub receives the others' lines in its own encoding, and
// the console shows each hub's lines as that hub's encoding means them.

#include <gtest/gtest.h>

#include <string>

#include "core/hub_encoding.h"
#include "relay/hub_prefix.h"
#include "support/live_bridge.h"
#include "support/scripted_hub.h"
#include "support/wait_until.h"

namespace hw {
namespace {

constexpr std::uint32_t kBoth = hub_flag::kChecked | hub_flag::kGet | hub_flag::kSend;

class EncodingsEndToEnd : public ::testing::Test {
protected:
    EncodingsEndToEnd() { live_.state.settings.flood_period = 0; }

    Hub& add(test::ScriptedHub& scripted, const std::string& alias, HubEncoding encoding) {
        Hub& hub = live_.add_aliased_hub(scripted.address(), kBoth, alias);
        set_hub_encoding(hub.settings, encoding);
        return hub;
    }
    static std::string relayed(const Hub& source, const std::string& nick, const std::string& message) {
        return "<bot> " + source.prefix.str() + ": <" + nick + "> " + message + "|";
    }

    test::LiveBridge live_;
};

TEST_F(EncodingsEndToEnd, EachHubReceivesTheOthersLinesInItsOwnEncoding) {
    test::ScriptedHub utf8_hub(test::login_script("Unicode"));
    test::ScriptedHub western_hub(test::login_script("Western"));
    test::ScriptedHub cyrillic_hub(test::login_script("Cyrillic"));
    Hub& utf8 = add(utf8_hub, "U", HubEncoding::Utf8);
    Hub& western = add(western_hub, "W", HubEncoding::Windows1252);
    Hub& cyrillic = add(cyrillic_hub, "C", HubEncoding::Windows1251);
    live_.workers.connect_all_checked();
    for (Hub* hub : {&utf8, &western, &cyrillic}) ASSERT_TRUE(live_.wait_for_state(*hub, hub_state::kNormalUser));

    utf8_hub.broadcast("<alice> \xC3\xA4\xC3\xB6\xC3\xBC \xE2\x82\xAC|");
    EXPECT_TRUE(western_hub.wait_for_received(0, relayed(utf8, "alice", "\xE4\xF6\xFC\x20\x80")))
        << western_hub.received(0);
    EXPECT_TRUE(cyrillic_hub.wait_for_received(0, relayed(utf8, "alice", "?" "?? \x88")))
        << cyrillic_hub.received(0);

    cyrillic_hub.broadcast("<\xC8\xE2\xE0\xED> \xCF\xF0\xE8\xE2\xE5\xF2|");
    EXPECT_TRUE(utf8_hub.wait_for_received(
        0, relayed(cyrillic, "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82")))
        << utf8_hub.received(0);
    EXPECT_TRUE(western_hub.wait_for_received(0, relayed(cyrillic, "?" "???", "?" "?????"))) << western_hub.received(0);

    western_hub.broadcast("<bob> caf\xE9|");
    EXPECT_TRUE(utf8_hub.wait_for_received(0, relayed(western, "bob", "caf\xC3\xA9"))) << utf8_hub.received(0);

    // The console shows every hub's line in UTF-8, decoded with that hub's encoding. A line is
    // relayed before it is shown, so the last one may reach its hub before the console.
    EXPECT_TRUE(test::wait_until([&] { return live_.window.console().find("<bob> caf\xC3\xA9") != std::string::npos; }));
    const std::string console = live_.window.console();
    EXPECT_NE(console.find("<alice> \xC3\xA4\xC3\xB6\xC3\xBC \xE2\x82\xAC"), std::string::npos) << console;
    EXPECT_NE(console.find("<\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD> \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"),
              std::string::npos);
    EXPECT_NE(console.find("<bob> caf\xC3\xA9"), std::string::npos);
    EXPECT_TRUE(live_.stop_workers());
}

}  // namespace
}  // namespace hw
