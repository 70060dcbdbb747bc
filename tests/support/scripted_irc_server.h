#pragma once
// A scripted IRC server: the ScriptedHub with lines ended by CR LF, answering an
// IRC client's registration as a server does: its capabilities (with "sasl"
// when the plan has a SASL password), the SASL exchange, "433" for a nick in
// use, the welcome once the client sent its nick and user and ended the
// capability talk, then for JOIN either a refusal or the join, the names list
// and its end. Nothing the bot says to the channel comes back to it, as on IRC.

#include <cstddef>
#include <set>
#include <string>

#include "support/scripted_hub.h"

namespace hw::test {

inline constexpr std::string_view kIrcServerName = "irc.test";

struct IrcServerPlan {
    std::string sasl_account = "bot";
    std::string sasl_password;            // empty: no "sasl" offered
    std::set<std::string> nicks_in_use;   // answered with 433
    std::string names = "alice";          // the channel's others, after the bot
    bool bot_is_operator = false;         // the bot's name in the list has "@"
    std::string join_refusal;             // e.g. "474 {nick} #chat :Cannot join channel (+b)"; empty: none
    std::size_t refused_joins = 0;        // how many joins get the refusal
};

// The bot's source on that server: "nick!~nick@127.0.0.1".
std::string irc_source(std::string_view nick);

HubScript irc_login_script(IrcServerPlan plan = {}, HubResponder more = {});

}  // namespace hw::test
