/*
 * Turns each kind of hub event into one fixed line by visiting the variant with a set of
 * overloads. Tests compare these lines as whole strings, so a changed word or space here changes
 * what they must expect.
 */
#include "support/describe_event.h"

#include <variant>

namespace hw::test {

namespace {

// The mark carries its own leading space, so an ordinary user adds nothing to the line.
std::string kind_text(SenderKind kind) {
    switch (kind) {
        case SenderKind::User:
            return "";
        case SenderKind::Bot:
            return " [bot]";
        case SenderKind::Hub:
            return " [hub]";
        case SenderKind::Own:
            return " [own]";
    }
    return "";
}

// std::visit compiles only if every alternative of HubEvent is accepted here, so a new event type
// needs an overload.
struct Describe {
    std::string operator()(const HubNameEvent& e) const { return "hub name " + e.name; }
    std::string operator()(const NickEvent& e) const { return "nick " + e.nick; }
    std::string operator()(const LoginEvent& e) const {
        return e.is_operator ? "logged in as operator" : "logged in as normal user";
    }
    std::string operator()(const ChatLineEvent& e) const {
        // An action "waves" by ann of kind Own gives "chat <ann> [own] /me waves"; a plain "hi"
        // from a User gives "chat <ann> hi".
        return "chat <" + e.sender + ">" + kind_text(e.sender_kind) + (e.is_action ? " /me " : " ") + e.text;
    }
    std::string operator()(const HubMessageEvent& e) const { return "hub message " + e.text; }
    std::string operator()(const PrivateMessageEvent& e) const {
        return "private <" + e.sender + ">" + (e.is_action ? " /me " : " ") + e.text;
    }
    std::string operator()(const KickNoticeEvent& e) const {
        return "kick " + e.nick + " by " + e.by + ": " + e.reason;
    }
    std::string operator()(const HubNoticeEvent& e) const { return "notice " + e.text; }
    std::string operator()(const NickChangeEvent& e) const { return "nick change " + e.old_nick + " " + e.new_nick; }
    std::string operator()(const StatusEvent& e) const { return "status " + e.text; }
    std::string operator()(const LoginLostEvent& e) const { return "login lost " + e.status; }
    std::string operator()(const BanEvent& e) const { return "ban " + e.reason; }
    // A wrong password replaces the word "drop" and does not follow it.
    std::string operator()(const DropEvent& e) const { return (e.wrong_password ? "wrong password " : "drop ") + e.reason; }
    std::string operator()(const RedirectEvent& e) const { return "redirect " + e.address + ": " + e.reason; }
};

}  // namespace

std::string describe(const HubEvent& event) {
    return std::visit(Describe{}, event);
}

}  // namespace hw::test
