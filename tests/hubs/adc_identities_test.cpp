/*
 * Checks that an identity, looked up by a key made from host, port and nick, stays the same within
 * one store, in a second store on the same file, and over a reconnect. Two tests ask the store
 * directly; the last hangs one on a live bridge and compares what the scripted hub receives.
 */
#include "hubs/adc_identities.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "adc/message.h"
#include "relay/hub_prefix.h"
#include "support/live_bridge.h"
#include "support/scripted_adc_hub.h"
#include "support/scripted_hub.h"
#include "support/temp_folder.h"
#include "support/wait_until.h"

namespace hw {
namespace {

// Fails the test if the store reports a problem, so lookups that expect one call identity_for
// themselves.
std::string pid_for(AdcIdentities& identities, std::string_view key) {
    std::string problem;
    const std::string pid = identities.identity_for(key, problem).pid_text();
    EXPECT_EQ(problem, "");
    return pid;
}

TEST(AdcIdentities, EachRecordKeepsItsIdentityAcrossRestartsInAPrivateFile) {
    test::TempFolder folder;
    const std::string path = folder.file(kAdcIdentitiesFileName);
    AdcIdentities first(path);
    const std::string hub = pid_for(first, adc_identity_key("hub.example", 1511, "bot"));
    // This nick holds a non-ASCII byte and a newline; the file is read by lines, yet the key must
    // still be found after the restart.
    const std::string other_nick = pid_for(first, adc_identity_key("hub.example", 1511, "b\xf8t\nx"));
    const std::string other_port = pid_for(first, adc_identity_key("hub.example", 1512, "bot"));
    EXPECT_NE(hub, other_nick);
    EXPECT_NE(hub, other_port);
    EXPECT_EQ(pid_for(first, adc_identity_key("hub.example", 1511, "bot")), hub);

    // This store shares nothing with the first but the path, so equal PIDs show they were written
    // while the first was still open.
    AdcIdentities restarted(path);
    EXPECT_EQ(pid_for(restarted, adc_identity_key("hub.example", 1511, "b\xf8t\nx")), other_nick);
    EXPECT_EQ(pid_for(restarted, adc_identity_key("hub.example", 1511, "bot")), hub);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(AdcIdentities, DamagedLinesAreSkippedAndALinkIsNeverFollowed) {
    test::TempFolder folder;
    const std::string path = folder.file(kAdcIdentitiesFileName);
    // The last line lacks its newline: the store must add one before its own record, as the
    // "SHORT\n" checked below shows, and leave the damaged lines in place.
    test::write_file_bytes(path, "garbage\nMJXXI=== not-base32\nMJXXI SHORT");
    AdcIdentities identities(path);
    const std::string pid = pid_for(identities, "bot");
    // A PID is 24 bytes, or 192 bits; at 5 bits a character that takes 39.
    EXPECT_EQ(pid.size(), 39u);
    EXPECT_EQ(pid_for(identities, "bot"), pid);
    EXPECT_TRUE(test::read_file_bytes(path).starts_with("garbage\nMJXXI=== not-base32\nMJXXI SHORT\n"));

    const std::string target = folder.file("elsewhere");
    test::write_file_bytes(target, "");
    const std::string link = folder.file("linked");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    AdcIdentities linked(link);
    std::string problem;
    EXPECT_EQ(linked.identity_for("bot", problem).pid_text().size(), 39u);
    EXPECT_NE(problem.find("link"), std::string::npos) << problem;
    EXPECT_EQ(test::read_file_bytes(target), "");
}

// A reconnect logs in with the same IDs, so a hub that keys on them accepts it.
TEST(AdcIdentities, AReconnectLogsInWithTheSameIds) {
    test::ScriptedHub scripted(test::adc_login_script());
    test::LiveBridge live;
    AdcIdentities identities(live.folder.file(kAdcIdentitiesFileName));
    live.bridge.adc_identities = &identities;
    live.state.settings.reconnect_seconds = 0;
    Hub& hub = live.add_hub("adc://" + scripted.address(), hub_flag::kChecked | hub_flag::kGet);
    live.workers.connect_all_checked();
    ASSERT_TRUE(live.wait_for_state(hub, hub_state::kNormalUser));
    scripted.close(0);
    ASSERT_TRUE(scripted.wait_for_connections(2));
    // A connection can be counted before its login arrives, so wait for the nick before reading
    // the BINF.
    ASSERT_TRUE(scripted.wait_for_received(1, " NIbot"));
    const auto ids = [&](std::size_t connection) {
        const std::string sent = scripted.received(connection);
        const std::size_t start = sent.find("BINF ");
        const auto info = adc::parse_message(sent.substr(start, sent.find('\n', start) - start));
        EXPECT_TRUE(info.has_value()) << sent;
        return info ? std::string(info->find("ID").value_or("")) + std::string(info->find("PD").value_or(""))
                    : std::string();
    };
    // ID and PD are 39 characters each. A missing message or field gives a shorter text, so two
    // failed parses cannot pass as equal.
    EXPECT_EQ(ids(0).size(), 78u);
    EXPECT_EQ(ids(0), ids(1));
}

}  // namespace
}  // namespace hw
