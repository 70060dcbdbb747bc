// A control connection's request line, whatever it holds: it is refused with a
// reason or parsed into a request that survives the trip again; carried out on
// settings with no bridge running, a request that is refused changes nothing.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "control/request_handler.h"
#include "control/request_json.h"
#include "core/defaults.h"
#include "core/global_state.h"
#include "core/settings_file.h"
#include "support/fuzz_check.h"

namespace {

// One folder per process, so parallel fuzzing jobs never share the settings file.
const std::string& settings_path() {
    static const std::string path = [] {
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / ("hubweaver-fuzz-control-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        return (folder / "Hubweaver.dat").string();
    }();
    return path;
}

// Settings with two hubs, so hub names and word lists have something to find.
void prepare(hw::GlobalState& state) {
    hw::apply_defaults(state);
    for (const char* address : {"one.example:411", "two.example"}) {
        hw::Hub& hub = *state.hubs.create();
        hub.settings.address.assign(address);
        hub.settings.alias.assign(std::string_view(address).substr(0, 3));
        hub.settings.flags = hw::hub_flag::kGet | hw::hub_flag::kSend | hw::hub_flag::kChecked;
        hub.settings.ignored_nicks.assign("alice\r\n");
        state.hubs.link_at_tail(hub);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    hw::Request request;
    const std::string problem = hw::request_from_json(line, request);
    if (!problem.empty()) return 0;

    hw::Request again;
    const std::string json = hw::request_to_json(request);
    hw::fuzz::require(hw::request_from_json(json, again).empty(), "a parsed request parses again");
    hw::fuzz::require(hw::request_to_json(again) == json, "a parsed request survives the trip");
    hw::fuzz::require(json.find('\n') == std::string::npos, "a request is one line");

    hw::GlobalState state;
    prepare(state);
    const std::vector<std::uint8_t> before = hw::encode_settings_file(state);
    hw::RequestHandler handler(state, settings_path(), nullptr, nullptr);
    const hw::Reply reply = handler.handle(request);
    hw::fuzz::require(reply.status >= 0 && reply.status <= 2, "the exit status is 0, 1 or 2");
    if (reply.status != 0)
        hw::fuzz::require(hw::encode_settings_file(state) == before, "a refused request changes nothing");
    return 0;
}
