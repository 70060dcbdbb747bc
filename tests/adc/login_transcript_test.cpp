// ADC login and chat transcripts over real sockets: an ADC session logs in to a
// scripted ADC hub, which records every byte the bot sends.

#include <gtest/gtest.h>

#include <string>

#include "support/adc_test_client.h"
#include "support/scripted_adc_hub.h"
#include "support/wait_until.h"

namespace hw {
namespace {

using test::AdcHubPlan;
using test::AdcTestClient;
using test::ScriptedHub;

// Description and share size keep their defaults, which is why kLogin has no DE field and says
// SS0.
adc::LoginSettings bot(std::string password = "") {
    adc::LoginSettings settings;
    settings.nick = "bot";
    settings.password = std::move(password);
    return settings;
}

// The received bytes with each random Base32 value (the IDs, the password
// answer) that follows one of the markers cut down to its length.
std::string with_random_values_measured(std::string received) {
    // The leading space keeps " ID" from matching letters inside another word.
    for (std::string_view marker : {" ID", " PD", "HPAS "}) {
        // Each search starts one character past the last marker. The inserted "<39>" holds no
        // marker, so the loop moves on and ends.
        for (std::size_t at = received.find(marker); at != std::string::npos;
             at = received.find(marker, at + 1)) {
            const std::size_t start = at + marker.size();
            std::size_t end = start;
            while (end < received.size() && ((received[end] >= 'A' && received[end] <= 'Z') ||
                                             (received[end] >= '2' && received[end] <= '7')))
                ++end;
            // The run ends at the first character outside A-Z and 2-7, a space or newline in the
            // bot's messages, so 39 random characters become "<39>" and the text compares equal in
            // every run.
            received.replace(start, end - start, "<" + std::to_string(end - start) + ">");
        }
    }
    return received;
}

// The bot's greeting and information, its IDs 39 Base32 characters each.
const std::string kLogin =
    "HSUP ADBASE ADTIGR\n"
    "BINF BAAA ID<39> PD<39> NIbot SS0 SF0 SL0 HN1 HR0 HO0 VEHubweaver\\s1.02\n";

TEST(AdcLoginTranscript, LogsInAndChats) {
    ScriptedHub hub(test::adc_login_script());
    AdcTestClient client(hub.port(), bot());
    ASSERT_TRUE(client.wait_for_event("logged in as normal user"));
    EXPECT_EQ(client.events(),
              (std::vector<std::string>{"nick bot", "hub name Scripted ADC", "logged in as normal user"}));
    EXPECT_EQ(with_random_values_measured(hub.received(0)), kLogin);

    ASSERT_TRUE(client.say("hello world\nsecond line"));
    ASSERT_TRUE(client.wait_for_event("chat <bot> [own] hello world\nsecond line"));
    EXPECT_EQ(with_random_values_measured(hub.received(0)),
              kLogin + "BMSG BAAA hello\\sworld\\nsecond\\sline\n");

    hub.send(0, "BMSG AAAC Welcome\\sbot ME1\nEMSG AAAC BAAA psst PMAAAC\n");
    ASSERT_TRUE(client.wait_for_event("private <Hub-Security> psst"));
    EXPECT_TRUE(client.wait_for_event("chat <Hub-Security> [bot] /me Welcome bot"));
}

TEST(AdcLoginTranscript, AnswersThePasswordAndLogsInAsOperator) {
    AdcHubPlan plan;
    plan.password = "secret";
    // Type 4 makes the login end as operator; the default plan gives a normal user.
    plan.bot_type = "4";
    ScriptedHub hub(test::adc_login_script(plan));
    AdcTestClient client(hub.port(), bot("secret"));
    ASSERT_TRUE(client.wait_for_event("logged in as operator"));
    // The answer is a 192-bit hash, so it takes 39 characters whatever the password's length.
    EXPECT_EQ(with_random_values_measured(hub.received(0)), kLogin + "HPAS <39>\n");
}

TEST(AdcLoginTranscript, AWrongPasswordEndsTheConnection) {
    AdcHubPlan plan;
    plan.password = "secret";
    ScriptedHub hub(test::adc_login_script(plan));
    AdcTestClient client(hub.port(), bot("wrong"));
    ASSERT_TRUE(client.wait_for_event("wrong password Password is wrong"));
    EXPECT_EQ(client.state(), adc::SessionState::Verify);
}

TEST(AdcLoginTranscript, ABanArrivesAsABan) {
    ScriptedHub hub(test::adc_login_script());
    AdcTestClient client(hub.port(), bot());
    ASSERT_TRUE(client.wait_for_event("logged in as normal user"));
    // The quit names the bot's own SID, and its TL3600 makes it a ban; without a time it would be
    // a plain drop.
    hub.send(0, "IQUI BAAA IDAAAC MSBanned\\sfor\\sflooding TL3600\n");
    ASSERT_TRUE(client.wait_for_event("ban Banned for flooding"));
    hub.close(0);
    EXPECT_TRUE(test::wait_until([&] { return client.closed(); }));
}

}  // namespace
}  // namespace hw
