#include "control/control_client.h"

#include "console/terminal_text.h"
#include "control/request_json.h"
#include "platform/local_socket.h"

namespace hw {
namespace {

bool send_all(int socket, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const long n = platform::local_socket::send(socket, bytes.data() + sent, bytes.size() - sent);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads up to the first line end; what came after it stays in `rest`.
bool read_line(int socket, std::string& line, std::string& rest) {
    std::string in;
    char buffer[65536];
    while (true) {
        if (const std::size_t end = in.find('\n'); end != std::string::npos) {
            line = in.substr(0, end);
            rest = in.substr(end + 1);
            return true;
        }
        const long n = platform::local_socket::receive(socket, buffer, sizeof buffer);
        if (n <= 0) return false;
        in.append(buffer, static_cast<std::size_t>(n));
    }
}

Reply lost_bridge() {
    return Reply{1, {}, "the bridge closed the control connection without an answer\n"};
}

// The reply line that opens every answer.
Reply first_reply(int socket, const Request& request, std::string& rest) {
    // Refused as the bridge refuses it offline, rather than sent with its bytes replaced.
    if (!request_is_utf8(request)) return Reply{2, {}, "the command's text is not valid UTF-8\n"};
    // A bridge that turns the connection away answers before it reads: its answer
    // is still there to read when sending failed.
    send_all(socket, request_to_json(request) + "\n");
    std::string line;
    if (!read_line(socket, line, rest)) return lost_bridge();
    Reply reply;
    if (const std::string problem = reply_from_json(line, reply); !problem.empty())
        return Reply{1, {}, "the bridge's answer could not be read: " + problem + "\n"};
    return reply;
}

}  // namespace

int connect_to_bridge(const std::string& path, std::string& problem) {
    return platform::local_socket::connect_to(path, problem);
}

Reply exchange_request(int socket, const Request& request) {
    std::string rest;
    Reply reply = first_reply(socket, request, rest);
    platform::local_socket::close(socket);
    return reply;
}

int follow_console(int socket, std::FILE* out, std::FILE* err) {
    Request request;
    request.kind = RequestKind::Tail;
    std::string text;
    const Reply reply = first_reply(socket, request, text);
    std::fputs(reply.err.c_str(), err);
    if (reply.status != 0) {
        platform::local_socket::close(socket);
        return reply.status;
    }
    char buffer[65536];
    // What hub users wrote reaches a terminal: never as raw bytes.
    TerminalLines lines;
    text = lines.take(text);
    while (true) {
        std::fwrite(text.data(), 1, text.size(), out);
        std::fflush(out);
        const long n = platform::local_socket::receive(socket, buffer, sizeof buffer);
        if (n <= 0) break;
        text = lines.take(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
    platform::local_socket::close(socket);
    std::fputs("the bridge ended\n", err);
    return 0;
}

}  // namespace hw
