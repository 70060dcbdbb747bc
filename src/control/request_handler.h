#pragma once
// Carries out one control request on the settings: against a running bridge
// (its workers start and stop, its window shows the change) or, with none
// running, against the settings loaded from the file. Every text is checked
// before anything changes, so a refused request changes nothing; a request
// that changed the settings saves them (the same atomic save as "&Save settings").
// Runs on the one thread that edits settings.

#include <string>

#include "control/request.h"
#include "control/word_list_edits.h"
#include "relay/text_conversion.h"

namespace hw {

struct GlobalState;
struct Hub;
class HubWorkers;
class SettingsView;

class RequestHandler {
public:
    // `workers` and `view` belong to the running bridge; both null when no bridge
    // runs and the request edits the settings file.
    RequestHandler(GlobalState& state, std::string settings_path, HubWorkers* workers, SettingsView* view);

    Reply handle(const Request& request);

private:
    Reply list_hubs(const Request& request);
    Reply add_hub(const Request& request);
    Reply set_hub(const Request& request);
    Reply remove_hub(const Request& request);
    Reply connect_hub(const Request& request);
    Reply disconnect_hub(const Request& request);
    Reply get_options(const Request& request);
    Reply set_option(const Request& request);
    Reply edit_word_list(const Request& request);
    Reply list_words(const Request& request);
    Reply export_settings(const Request& request);
    Reply import_settings(const Request& request);
    Reply status(const Request& request);
    Reply say(const Request& request, bool raw);

    // The word list the request names (the hub's own with --hub); null with the
    // reply saying why when the hub is unknown.
    WordListText* chosen_list(const Request& request, Hub*& hub, Reply& reply);
    // The one hub `name` names, or a reply saying none or several do.
    Hub* named_hub(const std::string& name, Reply& reply) const;
    // After a change: saves the settings and lets the window show them.
    Reply saved(Reply reply, bool hubs_changed, bool options_changed);

    GlobalState& state_;
    // Said text goes to each hub in its own encoding.
    TextConversion conversion_;
    std::string settings_path_;
    HubWorkers* workers_;
    SettingsView* view_;
};

}  // namespace hw
