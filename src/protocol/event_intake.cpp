#include "protocol/event_intake.h"

#include <string>

#include "console/console_lines.h"
#include "console/window_operations.h"
#include "core/bridge.h"
#include "core/global_state.h"
#include "core/records.h"
#include "protocol/chat_intake.h"
#include "protocol/hub_login.h"
#include "protocol/queued_form.h"

namespace hw {
namespace {

class EventIntake {
public:
    EventIntake(Bridge& bridge, Hub& hub) : bridge_(bridge), hub_(hub) {}

    void operator()(const HubNameEvent& event) { set_hub_name(bridge_, hub_, event.name); }
    void operator()(const NickEvent& event) { hub_.current_nick.assign(event.nick); }
    void operator()(const LoginEvent& event) {
        if (!is_logged_in(hub_.load_state())) complete_login(bridge_, hub_);
        if (event.is_operator || (hub_.load_state() & hub_state::kOperator) != 0) {
            set_operator(bridge_, hub_, event.is_operator);
        }
    }
    void operator()(const ChatLineEvent& event) {
        // Before the login completes, the hub's own bots and other bots are the security bot.
        const bool candidate = !is_logged_in(hub_.load_state()) &&
                               (event.sender_kind == SenderKind::Hub || event.sender_kind == SenderKind::Bot);
        std::string line;
        append_queued_chat_line(line, event.sender, event.text, event.is_action);
        chat_line_intake(bridge_, hub_, line, LineOrigin{candidate, event.sender_kind == SenderKind::Own});
    }
    void operator()(const HubMessageEvent& event) { hub_message_intake(bridge_, hub_, event.text); }
    void operator()(const PrivateMessageEvent& event) {
        // As an NMDC hub delivers it: "$To: bot From: sender $<sender> text|".
        std::string command = "$To: ";
        command += hub_.current_nick.str();
        command += " From: ";
        append_queued_text(command, event.sender);
        command += " $";
        append_queued_chat_line(command, event.sender, event.text, event.is_action);
        private_message_intake(bridge_, hub_, command);
    }
    void operator()(const KickNoticeEvent& event) {
        // The line an NMDC hub shows for a kick, so "Filter kicks" drops it.
        std::string text = event.by + " is kicking " + event.nick + " because: " + event.reason;
        std::string line;
        append_queued_chat_line(line, event.by, text, false);
        chat_line_intake(bridge_, hub_, line, LineOrigin{});
    }
    void operator()(const HubNoticeEvent& event) { console_plain(bridge_, hub_, event.text); }
    void operator()(const NickChangeEvent& event) {
        // As an NMDC hub tells it: "$NickChange old new|".
        nick_change_intake(bridge_, hub_, "$NickChange " + event.old_nick + " " + event.new_nick + "|");
    }
    void operator()(const StatusEvent& event) { note_login_wait(bridge_, hub_, event.text); }
    void operator()(const LoginLostEvent& event) {
        end_login(bridge_, hub_);
        note_login_wait(bridge_, hub_, event.status);
    }
    void operator()(const BanEvent& event) {
        hub_.state.fetch_or(hub_state::kBanSeen, std::memory_order_acq_rel);
        drop(event.reason);
    }
    void operator()(const DropEvent& event) {
        if (event.wrong_password) hub_.state.fetch_or(hub_state::kBadPasswordSeen, std::memory_order_acq_rel);
        drop(event.reason);
    }
    void operator()(const RedirectEvent& event) {
        // The worker decides at the drop whether the address is followed.
        hub_.redirect_request.assign(event.address);
        drop(event.reason);
    }

private:
    // The hub's reason is shown, so the user sees why the bot left.
    void drop(const std::string& reason) {
        if (!reason.empty()) console_plain(bridge_, hub_, reason);
        hub_.command.store(WorkerCommand::Drop, std::memory_order_release);
    }

    Bridge& bridge_;
    Hub& hub_;
};

}  // namespace

void take_hub_event(Bridge& bridge, Hub& hub, const HubEvent& event) {
    std::visit(EventIntake(bridge, hub), event);
}

}  // namespace hw
