#include "control/command_runner.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "control/command_line.h"
#include "control/control_client.h"
#include "control/control_server.h"
#include "control/request_handler.h"
#include "core/global_state.h"
#include "core/settings_file.h"
#include "platform/folder_lock.h"
#include "platform/paths.h"

namespace hw {
namespace {

constexpr auto kStartingBridgeWait = std::chrono::seconds(3);
// A bridge asked to stop saves its settings and lets its output drain; one
// that holds the folder longer than this is said to be still running.
constexpr int kStoppingBridgeWaitMs = 15000;

// Every line of `text` as "hubweaver: line".
void put_messages(const std::string& text, std::FILE* err) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) std::fprintf(err, "hubweaver: %s\n", line.c_str());
}

// Messages go to `err` with the program's name in front, which leaves `out` with the bare answer
// for scripts to read.
int put_reply(const Reply& reply, std::FILE* out, std::FILE* err) {
    std::fputs(reply.out.c_str(), out);
    put_messages(reply.err, err);
    return reply.status;
}

// The first line of `in`, without its line end.
bool read_password(std::FILE* in, std::string& password) {
    // An empty line is accepted and gives an empty password; failure means that nothing could be
    // read. Both line end characters are stripped, so "abc\r\n" gives "abc".
    char buffer[256];
    if (std::fgets(buffer, sizeof buffer, in) == nullptr) return false;
    password = buffer;
    while (!password.empty() && (password.back() == '\n' || password.back() == '\r')) password.pop_back();
    return true;
}

}  // namespace

int run_command(const CommandLine& line, std::FILE* in, std::FILE* out, std::FILE* err) {
    Request request = line.request;
    if (line.password_from_stdin) {
        std::string password;
        if (!read_password(in, password))
            return put_reply(Reply{2, {}, "--password-stdin: standard input holds no line\n"}, out, err);
        request.change.password = std::move(password);
    }
    if (request.kind == RequestKind::Import) {
        std::ifstream file(line.import_path, std::ios::binary);
        if (!file)
            return put_reply(
                Reply{1, {}, "cannot read '" + line.import_path + "': " + std::strerror(errno) + "\n"}, out,
                err);
        request.text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    // Root's inputs are read above with root's rights; the folder's files are worked on as their owner.
    if (const std::string problem = platform::work_as_folder_owner(); !problem.empty())
        return put_reply(Reply{1, {}, problem + "\n"}, out, err);

    std::string problem;
    platform::FolderLock lock = platform::FolderLock::take(".", 0, problem);
    int socket = -1;
    if (lock.held()) {
        // A bridge whose lock file was removed under it still answers on its socket.
        socket = connect_to_bridge(kControlSocketName, problem);
        if (socket < 0) {
            // No bridge runs here, and none starts before the change is saved.
            auto state = std::make_unique<GlobalState>();
            if (!load_settings(*state, kSettingsFileName, &problem))
                return put_reply(Reply{1, {}, problem + "\n"}, out, err);
            RequestHandler handler(*state, kSettingsFileName, nullptr, nullptr);
            return put_reply(handler.handle(request), out, err);
        }
    } else if (!lock.held_elsewhere()) {
        return put_reply(Reply{1, {}, problem + "\n"}, out, err);
    }
    // A bridge that has just started holds the lock a moment before it listens.
    const auto deadline = std::chrono::steady_clock::now() + kStartingBridgeWait;
    while (socket < 0 && (socket = connect_to_bridge(kControlSocketName, problem)) < 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (socket < 0)
        return put_reply(Reply{1,
                               {},
                               "a bridge holds this folder, but its control socket '" +
                                   std::string(kControlSocketName) + "' does not answer: " + problem + "\n"},
                         out, err);
    if (request.kind == RequestKind::Tail) return follow_console(socket, out, err);
    Reply reply = exchange_request(socket, request);
    // The bridge lets go of the folder's lock only as its process ends, after the
    // save. (A bridge whose lock file was removed holds another: then this waits for nothing.)
    lock = platform::FolderLock();
    if (request.kind == RequestKind::Stop && reply.status == 0 &&
        !platform::FolderLock::take(".", kStoppingBridgeWaitMs, problem).held())
        reply = Reply{1,
                      {},
                      "the bridge was asked to stop, but it still runs after " +
                          std::to_string(kStoppingBridgeWaitMs / 1000) + " seconds: " + problem + "\n"};
    return put_reply(reply, out, err);
}

}  // namespace hw
