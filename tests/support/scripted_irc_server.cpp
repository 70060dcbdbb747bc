/*
 * Builds a HubScript whose responder plays the server side of an IRC login. Each command is
 * parsed, matched by name and first parameter, and turned into zero or more reply lines. What a
 * client has done so far is kept per connection inside the responder, and after each command it is
 * checked whether the welcome is due. The caller's own responder runs last and can only add to the
 * reply.
 */
#include "support/scripted_irc_server.h"

#include <map>

#include "irc/message.h"
#include "platform/base64.h"

namespace hw::test {
namespace {

// Progress of one connection; the welcome needs a nick, the user and the end of the capability
// talk, in whatever order they come.
struct Registration {
    std::string nick;
    bool has_user = false;
    bool capabilities_ended = false;
    bool welcomed = false;
};

// Makes a server line: "001 bot :Hi" becomes ":irc.test 001 bot :Hi" with CR LF at the end.
std::string line(std::string_view text) {
    return std::string(":") + std::string(kIrcServerName) + " " + std::string(text) + "\r\n";
}

}  // namespace

std::string irc_source(std::string_view nick) {
    return std::string(nick) + "!~" + std::string(nick) + "@127.0.0.1";
}

HubScript irc_login_script(IrcServerPlan plan, HubResponder more) {
    HubScript script;
    script.terminator = '\n';
    script.broadcast_chat = false;
    // Called on the hub's server thread only, so the registrations need no lock.
    script.respond = [plan = std::move(plan), more = std::move(more), joins = std::size_t{0},
                      clients = std::map<std::size_t, Registration>()](std::size_t connection,
                                                                       std::string_view command) mutable {
        Registration& client = clients[connection];
        // Only the '\n' terminator is cut off; a '\r' before it still reaches parse_message.
        const auto message = irc::parse_message(command.substr(0, command.size() - 1));
        std::string reply;
        const std::string_view first = message ? message->parameter(0) : std::string_view();
        // The conditional yields a temporary string, which this reference keeps alive to the end
        // of the call. A line that does not parse gives an empty name and matches no branch.
        const std::string& name = message ? message->command : std::string();
        if (name == "CAP" && first == "LS") {
            reply = line(std::string("CAP * LS :multi-prefix") + (plan.sasl_password.empty() ? "" : " sasl"));
        } else if (name == "CAP" && first == "REQ") {
            reply = line("CAP * ACK :sasl");
        } else if (name == "CAP" && first == "END") {
            // This has no reply of its own, but it can make the welcome below due.
            client.capabilities_ended = true;
        } else if (name == "AUTHENTICATE" && first == "PLAIN") {
            // The "+" asks the client for its credentials, which arrive as the next AUTHENTICATE
            // and take the branch below. "PLAIN" must therefore be tested first.
            reply = "AUTHENTICATE +\r\n";
        } else if (name == "AUTHENTICATE") {
            // SASL PLAIN joins authorization identity, account and password with NUL bytes; the
            // account serves as both names here, so a client must send it twice.
            const std::string expected =
                platform::base64(plan.sasl_account + '\0' + plan.sasl_account + '\0' + plan.sasl_password);
            reply = line(first == expected ? "903 " + client.nick + " :SASL authentication successful"
                                           : "904 " + client.nick + " :SASL authentication failed");
        } else if (name == "NICK") {
            if (plan.nicks_in_use.contains(std::string(first))) {
                // The nick is not stored, so a client without an earlier one gets no welcome until
                // it tries a free nick.
                reply = line("433 * " + std::string(first) + " :Nickname is already in use");
            } else {
                client.nick = first;
            }
        } else if (name == "USER") {
            client.has_user = true;
        } else if (name == "JOIN") {
            const std::string channel(first);
            // Joins are counted over all connections and channels: with refused_joins = 1 the
            // first join is refused and the second succeeds, even after a reconnect.
            if (joins++ < plan.refused_joins) {
                std::string refusal = plan.join_refusal;
                // The refusal text must contain "{nick}", whose 6 characters are replaced: for the
                // nick "bot", "474 {nick} #chat" becomes "474 bot #chat".
                refusal.replace(refusal.find("{nick}"), 6, client.nick);
                reply = line(refusal);
            } else {
                // For an operator "bot" in "#chat" with the default names, the list line reads
                // "353 bot = #chat :@bot alice".
                reply = ":" + irc_source(client.nick) + " JOIN :" + channel + "\r\n" +
                        line("353 " + client.nick + " = " + channel + " :" + (plan.bot_is_operator ? "@" : "") +
                             client.nick + " " + plan.names) +
                        line("366 " + client.nick + " " + channel + " :End of /NAMES list.");
            }
        } else if (name == "PING") {
            reply = line("PONG " + std::string(kIrcServerName) + " :" + std::string(first));
        }
        // Checked after every command, because any of the three steps may be the last; the flag
        // keeps the welcome from being sent twice.
        if (!client.welcomed && !client.nick.empty() && client.has_user && client.capabilities_ended) {
            client.welcomed = true;
            reply += line("001 " + client.nick + " :Welcome to the scripted network");
        }
        if (more) reply += more(connection, command);
        return reply;
    };
    return script;
}

}  // namespace hw::test
