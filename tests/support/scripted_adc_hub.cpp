/*
 * Builds the script that plays the hub's side of an ADC login. Each newline-ended command is
 * parsed and answered by its name: SUP gets features, SID and hub information, a broadcast INF
 * gets the user list or the password challenge, and a correct PAS gets the user list. The nick
 * from INF is kept per connection, because the user list sent after PAS needs it again.
 */
#include "support/scripted_adc_hub.h"

#include <map>

#include "adc/base32.h"
#include "adc/identity.h"
#include "adc/message.h"

namespace hw::test {

std::string adc_bot_sid(std::size_t connection) {
    // Connection 0 gets BAAA and 1 gets BAAB; the letters start over after 26, so connection 26
    // has BAAA again.
    return std::string("BAA") + static_cast<char>('A' + connection % 26);
}

HubScript adc_login_script(AdcHubPlan plan, HubResponder more) {
    HubScript script;
    script.terminator = '\n';
    script.broadcast_chat = false;
    // Called on the hub's server thread only, so the nicks need no lock.
    script.respond = [plan = std::move(plan), more = std::move(more),
                      nicks = std::map<std::size_t, std::string>()](std::size_t connection,
                                                                    std::string_view command) mutable {
        const std::string sid = adc_bot_sid(connection);
        // The parser gets the command without its newline, which the hub leaves on each command it
        // cuts.
        const auto message = adc::parse_message(command.substr(0, command.size() - 1));
        std::string reply;
        const auto user_list = [&](std::string_view nick) {
            reply += plan.user_list + "BINF " + sid + " NI" + adc::escape(nick);
            if (!plan.bot_type.empty()) reply += " CT" + plan.bot_type;
            reply += "\n";
        };
        if (message && message->command == "SUP") {
            reply = "ISUP ADBASE ADTIGR\nISID " + sid + "\nIINF CT32 VEscripted NI" +
                    adc::escape(plan.hub_name) + "\n";
        } else if (message && message->type == adc::MessageType::Broadcast && message->command == "INF") {
            nicks[connection] = message->find("NI").value_or("");
            if (plan.password.empty()) {
                user_list(nicks[connection]);
            } else {
                reply = "IGPA " + std::string(kAdcChallenge) + "\n";
            }
        } else if (message && message->command == "PAS") {
            const auto challenge = adc::base32_decode(kAdcChallenge);
            // The check for an empty list comes before the index, so a PAS without an answer gets
            // the error status.
            if (!message->positional.empty() && challenge &&
                message->positional[0] == adc::password_answer(plan.password, *challenge)) {
                user_list(nicks[connection]);
            } else {
                reply = "ISTA 223 Password\\sis\\swrong\n";
            }
        } else if (plan.echo_chat && message && message->type == adc::MessageType::Broadcast &&
                   message->command == "MSG") {
            reply = std::string(command);
        }
        // The extra responder sees every command, even one that does not parse, and its answer
        // follows the built-in one.
        if (more) reply += more(connection, command);
        return reply;
    };
    return script;
}

}  // namespace hw::test
