#pragma once
// A scripted ADC hub: the ScriptedHub with commands ended by newlines, answering
// an ADC client's login as a hub does: its features, a SID, its information; the
// password challenge when it has a password; then the user list with the bot's
// own information last. Chat the bot sends comes back to it, as a hub echoes it.

#include <cstddef>
#include <string>
#include <string_view>

#include "support/scripted_hub.h"

namespace hw::test {

struct AdcHubPlan {
    std::string hub_name = "Scripted ADC";
    std::string password;  // empty: no password challenge
    std::string bot_type;  // the CT the hub gives the bot ("4": operator); empty: none
    std::string user_list = "BINF AAAC CT5 NIHub-Security\n";  // the others, before the bot
    bool echo_chat = true;  // the bot's chat comes back to it, as real hubs do
};

// The password challenge the hub sends: Base32 of the bytes "challenge!".
inline constexpr std::string_view kAdcChallenge = "MNUGC3DMMVXGOZJB";

// The SID the hub gives the bot on that connection.
std::string adc_bot_sid(std::size_t connection);

HubScript adc_login_script(AdcHubPlan plan = {}, HubResponder more = {});

}  // namespace hw::test
