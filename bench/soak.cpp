// The soak run: the real executable, headless, against many scripted hubs that
// chatter for a chosen time. One thread plays every hub with poll(); every few
// seconds the bridge process's RSS, open descriptors, threads and CPU are read
// from /proc and the relay latency of that interval is summed up. The run ends
// with a table and a verdict; the exit status is 0 only when the verdict holds.
//
//   hubweaver_bench_soak --executable PATH [--seconds 3600] [--hubs 50]
//       [--adc-hubs 5] [--sample-seconds 10] [--rate 10] [--latency-floor-ms 50]
//       [--seed 1] [--folder DIR]
//
// The hubs (every one both read from and written to by the bridge, each with its
// own day log besides the global one):
//   hub 0   stops reading after its login until the run ends (a tiny receive
//           buffer, so the bridge's queue for it reaches its bound);
//   hub 1   sends junk between its chat lines: random bytes, overlong and
//           unknown commands, malformed client information;
//   hubs 2-3 may not be flooded (the flood limit holds their lines back);
//   the rest may be flooded; the last ones (--adc-hubs) are ADC hubs, the
//   others NMDC hubs.
// All of them chatter: random lines at the given rate in total, now and then a
// burst from one hub, users logging in and out; every few seconds one hub drops
// the bridge's connection (the bridge logs in again after its reconnect wait).
//
// The verdict, after the warm-up (the first quarter, at most two minutes):
//   RSS flat: the highest RSS of the last half at most 10 % + 1 MB above that
//     of the first half;
//   descriptors and threads flat: the last half's highest at most 5 above the
//     first half's highest;
//   latency p99 steady: the median of the intervals' p99 in the last half at
//     most 3 times that of the first half plus the floor (--latency-floor-ms);
//   every hub still relaying: after the disturbances stop (the stalled hub reads
//     again), the bridge logs into every hub again, and one line from each hub
//     reaches every other hub that may be flooded; each hub that may not be
//     flooded receives relayed lines again;
//   the process is alive at the end and leaves on SIGTERM with status 0.
// Latency counts lines arriving at hubs that may be flooded and read.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "adc/message.h"
#include "core/records.h"
#include "platform/socket.h"
#include "support/bench_figures.h"
#include "support/child_process.h"

namespace hw {
namespace {

using Clock = std::chrono::steady_clock;

double seconds_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

struct Options {
    std::string executable;
    double seconds = 3600;
    int hubs = 50;
    int adc_hubs = 5;  // the last hubs of the list
    double sample_seconds = 10;
    double rate = 10;  // chat lines per second over all hubs
    double latency_floor_ms = 50;
    unsigned seed = 1;
    std::string folder;  // kept when given; a temporary folder otherwise
};

enum class Role { Stalled, Junk, FloodLimited, Flooded };

constexpr std::string_view kBotNick = "soakbot";
constexpr std::size_t kMaxHubs = 64;  // one bit per hub in a line's delivery mask

Role role_of(int index) {
    if (index == 0) return Role::Stalled;
    if (index == 1) return Role::Junk;
    if (index <= 3) return Role::FloodLimited;
    return Role::Flooded;
}

// ---- the bridge process -------------------------------------------------

struct ProcessSample {
    long rss_kb = 0;
    int descriptors = 0;
    int threads = 0;
    double cpu_seconds = 0;
};

ProcessSample sample_process(pid_t pid) {
    ProcessSample sample;
    const std::string base = "/proc/" + std::to_string(pid);
    std::ifstream status(base + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) sample.rss_kb = std::atol(line.c_str() + 6);
        if (line.rfind("Threads:", 0) == 0) sample.threads = std::atoi(line.c_str() + 8);
    }
    std::error_code gone;
    for (auto it = std::filesystem::directory_iterator(base + "/fd", gone);
         !gone && it != std::filesystem::end(it); it.increment(gone)) {
        ++sample.descriptors;
    }
    // utime and stime: fields 14 and 15, counted after the command name's ")".
    std::ifstream stat(base + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close != std::string::npos) {
        std::vector<std::string> fields;
        std::size_t at = close + 2;
        while (at < text.size()) {
            const std::size_t space = text.find(' ', at);
            fields.push_back(text.substr(at, space - at));
            if (space == std::string::npos) break;
            at = space + 1;
        }
        if (fields.size() > 12) {
            const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
            sample.cpu_seconds = (std::atof(fields[11].c_str()) + std::atof(fields[12].c_str())) / ticks;
        }
    }
    return sample;
}

pid_t spawn_bridge(const std::string& executable, const std::string& folder) {
    return test::spawn_with_output(executable, {"--headless", "--dir", folder}, folder + "/output.txt");
}

bool alive(pid_t pid) {
    return ::waitpid(pid, nullptr, WNOHANG) == 0;
}

// ---- the scripted hubs --------------------------------------------------

// The session ID an ADC hub gives the bridge on every connection.
constexpr std::string_view kBotSid = "BOTS";

struct SoakUser {
    std::string nick;
    std::string sid;  // on an ADC hub
};

struct SoakHub {
    int index = 0;
    Role role = Role::Flooded;
    bool adc = false;
    int listen_fd = -1;
    std::uint16_t port = 0;
    int fd = -1;             // the bridge's connection, when open
    bool logged_in = false;  // the bridge sent its client information
    bool reading = true;
    std::string inbox;   // received bytes not yet cut into commands
    std::string outbox;  // bytes not yet taken by the socket
    std::vector<SoakUser> users;
    int next_user = 0;
    int logins = 0;
    Clock::time_point last_receipt{};  // of a relayed line
};

// A line the hubs sent, with the hubs it has reached.
struct SentLine {
    Clock::time_point at;
    int source = 0;
    std::uint64_t reached = 0;
};

struct Interval {
    double end_seconds = 0;
    ProcessSample process;
    double cpu_share = 0;
    std::size_t lines_sent = 0;
    std::size_t deliveries = 0;
    std::vector<double> latencies_ms;
    int logged_in = 0;
    int drops = 0;
};

class HubPlayer {
public:
    HubPlayer(int hubs, int adc_hubs, unsigned seed) : random_(seed) {
        for (int i = 0; i < hubs; ++i) {
            SoakHub hub;
            hub.index = i;
            hub.role = role_of(i);
            hub.adc = i >= hubs - adc_hubs;
            listen(hub);
            for (int k = 0; k < 5; ++k) hub.users.push_back(new_user(hub));
            hubs_.push_back(std::move(hub));
        }
    }

    const std::vector<SoakHub>& hubs() const { return hubs_; }
    std::vector<SentLine>& lines() { return lines_; }
    Interval& interval() { return interval_; }
    bool disturbing = true;  // junk, stalls and drops; off for the final check

    // Serves every hub for `duration`, chattering at `rate` lines per second.
    void serve_for(double duration, double rate) {
        const auto end = Clock::now() +
                         std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(duration));
        std::exponential_distribution<double> gap(rate > 0 ? rate : 1);
        while (true) {
            const auto now = Clock::now();
            if (now >= end) break;
            if (rate > 0 && now >= next_line_) {
                send_chat(pick_logged_in_hub(), 1);
                next_line_ = now + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(gap(random_)));
            }
            if (now >= next_event_) {
                random_event();
                next_event_ = now + std::chrono::milliseconds(500);
            }
            poll_once(std::min(end, rate > 0 ? std::min(next_line_, next_event_) : next_event_));
        }
    }

    // Sends one chat line from the hub; returns its sequence number.
    std::optional<std::size_t> send_chat(SoakHub* hub, int count) {
        if (hub == nullptr) return std::nullopt;
        std::optional<std::size_t> first;
        static constexpr std::string_view kWords[] = {"river",   "stone",  "apple",  "window",
                                                      "morning", "coffee", "green",  "bridge",
                                                      "quiet",   "orange", "letter", "garden"};
        std::uniform_int_distribution<std::size_t> word(0, std::size(kWords) - 1);
        std::uniform_int_distribution<int> words(1, 12);
        std::uniform_int_distribution<std::size_t> user(0, hub->users.size() - 1);
        std::string bytes;
        for (int k = 0; k < count; ++k) {
            const std::size_t seq = lines_.size();
            if (!first) first = seq;
            std::string text(kWords[word(random_)]);
            for (int w = words(random_); w > 1; --w) text += " " + std::string(kWords[word(random_)]);
            const SoakUser& sender = hub->users[user(random_)];
            bytes += hub->adc
                         ? "BMSG " + sender.sid + " " + adc::escape(bench::numbered_text(seq, text)) + "\n"
                         : bench::numbered_line(sender.nick, seq, text);
            lines_.push_back(SentLine{Clock::now(), hub->index, 0});
            ++interval_.lines_sent;
        }
        write(*hub, bytes);
        return first;
    }

    SoakHub* pick_logged_in_hub() {
        std::uniform_int_distribution<std::size_t> pick(0, hubs_.size() - 1);
        for (int tries = 0; tries < 10; ++tries) {
            SoakHub& hub = hubs_[pick(random_)];
            if (hub.logged_in) return &hub;
        }
        return nullptr;
    }

    SoakHub& hub(int index) { return hubs_[static_cast<std::size_t>(index)]; }

    void resume_reading(SoakHub& hub) { hub.reading = true; }

private:
    void listen(SoakHub& hub) {
        hub.listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (hub.role == Role::Stalled) {
            // Accepted connections inherit it: the bridge's bytes pile up in its queue, not in the kernel.
            const int small = 4096;
            ::setsockopt(hub.listen_fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        }
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof local;
        if (hub.listen_fd < 0 ||
            ::bind(hub.listen_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            ::listen(hub.listen_fd, 8) != 0 ||
            ::getsockname(hub.listen_fd, reinterpret_cast<sockaddr*>(&local), &size) != 0) {
            std::fprintf(stderr, "soak: cannot listen on loopback\n");
            std::exit(2);
        }
        hub.port = ntohs(local.sin_port);
    }

    // A user's nick, and its session ID: "U" and the user's number in three base32 digits.
    static SoakUser new_user(SoakHub& hub) {
        const int number = hub.next_user++;
        std::string sid = "U";
        for (int shift = 10; shift >= 0; shift -= 5)
            sid += "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567"[(number >> shift) & 31];
        return {"u" + std::to_string(hub.index) + "_" + std::to_string(number), sid};
    }

    static std::string my_info(std::string_view nick) {
        return "$MyINFO $ALL " + std::string(nick) + " <++ V:0.868,M:A,H:1/0/0,S:3>$ $100\x01$$1234567890$|";
    }

    static std::string arrival(const SoakHub& hub, const SoakUser& user) {
        return hub.adc ? "BINF " + user.sid + " NI" + adc::escape(user.nick) + " SS1234567890 SL3 HN1\n"
                       : my_info(user.nick);
    }

    static std::string departure(const SoakHub& hub, const SoakUser& user) {
        return hub.adc ? "IQUI " + user.sid + "\n" : "$Quit " + user.nick + "|";
    }

    void random_event() {
        std::uniform_int_distribution<int> percent(0, 99);
        const int roll = percent(random_);
        if (roll < 30) {  // a user logs in or out
            SoakHub* hub = pick_logged_in_hub();
            if (hub == nullptr) return;
            if (hub->users.size() > 2 && percent(random_) < 50) {
                std::uniform_int_distribution<std::size_t> which(0, hub->users.size() - 1);
                const std::size_t k = which(random_);
                write(*hub, departure(*hub, hub->users[k]));
                hub->users.erase(hub->users.begin() + static_cast<std::ptrdiff_t>(k));
            } else {
                hub->users.push_back(new_user(*hub));
                write(*hub, arrival(*hub, hub->users.back()));
            }
        } else if (roll < 34) {  // a burst from one hub
            std::uniform_int_distribution<int> size(10, 40);
            send_chat(pick_logged_in_hub(), size(random_));
        } else if (roll < 37 && disturbing) {  // a hub drops the bridge
            SoakHub* hub = pick_logged_in_hub();
            if (hub != nullptr && hub->role == Role::Flooded) {
                close_connection(*hub);
                ++interval_.drops;
            }
        }
        if (disturbing && percent(random_) < 40) send_junk(hub(1));
    }

    void send_junk(SoakHub& hub) {
        if (!hub.logged_in) return;
        static constexpr std::string_view kOddCommands[] = {"$Frobnicate now|",
                                                            "$MyINFO broken|",
                                                            "$MyINFO $ALL|",
                                                            "$Quit|",
                                                            "$To: |",
                                                            "$To: x From:|",
                                                            "$NickChange |",
                                                            "$OpList |",
                                                            "$Supports|",
                                                            "<>|",
                                                            "< >|",
                                                            "<nobody|",
                                                            "|||",
                                                            "$|",
                                                            "<u> \x01\x02\x7f\xff|",
                                                            "$HubName |"};
        std::uniform_int_distribution<int> kind(0, 3);
        std::string junk;
        switch (kind(random_)) {
            case 0: {  // random bytes; no "$" starts a command, no " m<digits>." looks like a line number
                std::uniform_int_distribution<int> length(1, 600);
                std::uniform_int_distribution<int> byte(0, 255);
                for (int n = length(random_); n > 0; --n) {
                    char c = static_cast<char>(byte(random_));
                    if (c == '$') c = '#';
                    if (c == 'm') c = 'n';
                    junk += c;
                }
                junk += '|';
                break;
            }
            case 1:  // longer than the receive buffer, then a proper end
                junk = "<flood> " + std::string(20000, 'x') + "|";
                break;
            case 2: {
                std::uniform_int_distribution<std::size_t> which(0, std::size(kOddCommands) - 1);
                junk = kOddCommands[which(random_)];
                break;
            }
            default:  // a nick far too long for anything
                junk = "<" + std::string(3000, 'N') + "> long nick|" + my_info(std::string(500, 'M'));
                break;
        }
        write(hub, junk);
    }

    void close_connection(SoakHub& hub) {
        if (hub.fd < 0) return;
        ::close(hub.fd);
        hub.fd = -1;
        hub.logged_in = false;
        hub.inbox.clear();
        hub.outbox.clear();
    }

    void write(SoakHub& hub, std::string_view bytes) {
        if (hub.fd < 0) return;
        hub.outbox.append(bytes);
        flush(hub);
    }

    void flush(SoakHub& hub) {
        while (!hub.outbox.empty()) {
            const ssize_t n = ::send(hub.fd, hub.outbox.data(), hub.outbox.size(), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            if (n <= 0) {
                close_connection(hub);
                return;
            }
            hub.outbox.erase(0, static_cast<std::size_t>(n));
        }
    }

    void poll_once(Clock::time_point until) {
        std::vector<pollfd> entries;
        std::vector<std::pair<std::size_t, bool>> owners;  // hub, is the listening socket
        for (std::size_t i = 0; i < hubs_.size(); ++i) {
            SoakHub& hub = hubs_[i];
            if (hub.fd < 0) {
                entries.push_back(pollfd{hub.listen_fd, POLLIN, 0});
                owners.emplace_back(i, true);
                continue;
            }
            short events = 0;
            if (hub.reading) events |= POLLIN;
            if (!hub.outbox.empty()) events |= POLLOUT;
            entries.push_back(pollfd{hub.fd, events, 0});
            owners.emplace_back(i, false);
        }
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (::poll(entries.data(), entries.size(), static_cast<int>(std::clamp<long long>(wait, 0, 100))) <=
            0)
            return;
        for (std::size_t k = 0; k < entries.size(); ++k) {
            if (entries[k].revents == 0) continue;
            SoakHub& hub = hubs_[owners[k].first];
            if (owners[k].second) {
                accept(hub);
                continue;
            }
            if (hub.fd < 0) continue;
            if (entries[k].revents & POLLOUT) flush(hub);
            if (hub.fd >= 0 && (entries[k].revents & (POLLIN | POLLHUP | POLLERR))) read(hub);
        }
    }

    void accept(SoakHub& hub) {
        const int fd = ::accept4(hub.listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) return;
        hub.fd = fd;
        hub.reading = true;
        ++hub.logins;
        // An ADC hub waits for the client's greeting.
        if (!hub.adc)
            write(hub,
                  "$Lock EXTENDEDPROTOCOLABCABC Pk=soak|$HubName Soak" + std::to_string(hub.index) + "|");
    }

    void read(SoakHub& hub) {
        char chunk[65536];
        const ssize_t n = ::recv(hub.fd, chunk, sizeof chunk, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n <= 0) {
            close_connection(hub);
            return;
        }
        const auto now = Clock::now();
        hub.inbox.append(chunk, static_cast<std::size_t>(n));
        const char terminator = hub.adc ? '\n' : '|';
        std::size_t start = 0;
        for (std::size_t end = hub.inbox.find(terminator); end != std::string::npos;
             end = hub.inbox.find(terminator, start)) {
            const std::string_view command = std::string_view(hub.inbox).substr(start, end + 1 - start);
            if (hub.adc)
                answer_adc(hub, command, now);
            else
                answer_nmdc(hub, command, now);
            if (hub.fd < 0) return;
            start = end + 1;
        }
        hub.inbox.erase(0, start);
    }

    void answer_adc(SoakHub& hub, std::string_view command, Clock::time_point now) {
        const std::optional<adc::Message> message = adc::parse_message(command.substr(0, command.size() - 1));
        if (!message) return;
        if (message->command == "SUP") {
            write(hub, "ISUP ADBASE ADTIGR\nISID " + std::string(kBotSid) + "\nIINF CT32 VEsoak NISoak" +
                           std::to_string(hub.index) + "\n");
        } else if (message->type == adc::MessageType::Broadcast && message->command == "INF" &&
                   !hub.logged_in) {
            // The user list, the bridge's own information last: its login is complete.
            std::string list = "BINF AAAA CT5 NIHub-Security\n";
            for (const auto& user : hub.users) list += arrival(hub, user);
            write(hub, list + "BINF " + std::string(kBotSid) + " NI" + std::string(kBotNick) + "\n");
            logged_in(hub);
        } else if (message->type == adc::MessageType::Broadcast && message->command == "MSG" &&
                   !message->positional.empty()) {
            take_relayed(hub, message->positional[0], now);
            // A hub sends each main-chat message to everyone, the sender included.
            write(hub, command);
        }
    }

    void answer_nmdc(SoakHub& hub, std::string_view command, Clock::time_point now) {
        static constexpr std::string_view kValidate = "$ValidateNick ";
        if (command.rfind(kValidate, 0) == 0) {
            const std::string nick(command.substr(kValidate.size(), command.size() - kValidate.size() - 1));
            write(hub,
                  "$Hello " + nick + "|<Hub-Security> Welcome to Soak" + std::to_string(hub.index) + "|");
        } else if (command.rfind("$GetNickList", 0) == 0) {
            std::string list = "$NickList ";
            for (const auto& user : hub.users) list += user.nick + "$$";
            write(hub, list + "|$OpList Hub-Security$$|");
            for (const auto& user : hub.users) write(hub, my_info(user.nick));
        } else if (command.rfind("$MyINFO $ALL " + std::string(kBotNick) + " ", 0) == 0) {
            logged_in(hub);
        } else if (!command.empty() && command[0] == '<') {
            take_relayed(hub, command, now);
            // A hub sends each main-chat line to everyone, the sender included.
            write(hub, command);
        }
    }

    void logged_in(SoakHub& hub) {
        hub.logged_in = true;
        if (hub.role == Role::Stalled && disturbing) hub.reading = false;
    }

    // Counts the lines a relayed chat text carries as reaching the hub.
    void take_relayed(SoakHub& hub, std::string_view text, Clock::time_point now) {
        for (std::size_t seq : bench::line_numbers(text)) {
            if (seq >= lines_.size()) continue;
            SentLine& line = lines_[seq];
            const std::uint64_t bit = std::uint64_t{1} << hub.index;
            if (line.reached & bit) continue;
            line.reached |= bit;
            ++interval_.deliveries;
            hub.last_receipt = now;
            if (hub.role == Role::Flooded && disturbing) {
                interval_.latencies_ms.push_back(
                    std::chrono::duration<double, std::milli>(now - line.at).count());
            }
        }
    }

    std::mt19937 random_;
    std::vector<SoakHub> hubs_;
    std::vector<SentLine> lines_;
    Interval interval_;
    Clock::time_point next_line_{};
    Clock::time_point next_event_{};
};

// ---- the run ------------------------------------------------------------

bool write_settings(const std::string& folder, const HubPlayer& player) {
    std::vector<bench::HubEntry> entries;
    for (const SoakHub& hub : player.hubs()) {
        std::uint32_t flags = hub_flag::kGet | hub_flag::kSend | hub_flag::kSaveLog | hub_flag::kChecked;
        if (hub.role != Role::FloodLimited) flags |= hub_flag::kCanFlood;
        entries.push_back({(hub.adc ? "adc://127.0.0.1:" : "127.0.0.1:") + std::to_string(hub.port),
                           "S" + std::to_string(hub.index), flags});
    }
    return bench::write_bridge_settings(folder, entries, kBotNick);
}

int logged_in_count(const HubPlayer& player) {
    return static_cast<int>(std::count_if(player.hubs().begin(), player.hubs().end(),
                                          [](const SoakHub& hub) { return hub.logged_in; }));
}

double median(std::vector<double> values) {
    return bench::percentile(std::move(values), 0.5);
}

struct Verdict {
    std::vector<std::string> failures;
    void check(bool holds, const std::string& what) {
        std::printf("  %-4s %s\n", holds ? "ok" : "FAIL", what.c_str());
        if (!holds) failures.push_back(what);
    }
};

std::string format(const char* pattern, auto... values) {
    char text[512];
    std::snprintf(text, sizeof text, pattern, values...);
    return text;
}

// After the disturbances stop: every hub logged into again, one line from each
// hub reaching every other hub that may be flooded, and the hubs that may not
// be flooded receiving relayed lines again. Returns the hubs that failed.
std::vector<std::string> final_check(HubPlayer& player, double reconnect_seconds) {
    player.disturbing = false;
    player.resume_reading(player.hub(0));
    const auto quiet_from = Clock::now();
    const auto login_deadline = quiet_from + std::chrono::duration<double>(reconnect_seconds + 60);
    while (logged_in_count(player) < static_cast<int>(player.hubs().size()) &&
           Clock::now() < login_deadline) {
        player.serve_for(0.2, 0);
    }
    std::vector<std::size_t> probes;
    for (const SoakHub& hub : player.hubs()) {
        const std::optional<std::size_t> seq = player.send_chat(&player.hub(hub.index), 1);
        probes.push_back(seq.value_or(SIZE_MAX));
        player.serve_for(0.05, 0);
    }
    const auto complete = [&](const SoakHub& source, std::size_t seq) {
        if (seq == SIZE_MAX) return false;
        for (const SoakHub& destination : player.hubs()) {
            if (destination.index == source.index || destination.role == Role::FloodLimited) continue;
            if (!(player.lines()[seq].reached & (std::uint64_t{1} << destination.index))) return false;
        }
        return true;
    };
    const auto failing = [&] {
        std::vector<std::string> failed;
        for (const SoakHub& hub : player.hubs()) {
            const bool sends = complete(hub, probes[static_cast<std::size_t>(hub.index)]);
            const bool receives = hub.logged_in && hub.last_receipt > quiet_from;
            if (!sends || !receives) {
                failed.push_back(format("S%d (%s%s%s)", hub.index, hub.logged_in ? "" : "not logged in, ",
                                        sends ? "" : "its line did not reach every hub, ",
                                        receives ? "" : "receives nothing"));
            }
        }
        return failed;
    };
    const auto deadline = Clock::now() + std::chrono::seconds(90);
    while (!failing().empty() && Clock::now() < deadline) player.serve_for(0.5, 0);
    return failing();
}

int run(const Options& options) {
    if (options.hubs < 5 || static_cast<std::size_t>(options.hubs) > kMaxHubs) {
        std::fprintf(stderr, "soak: --hubs must be from 5 to %zu\n", kMaxHubs);
        return 2;
    }
    if (options.adc_hubs < 0 || options.adc_hubs > options.hubs - 4) {
        std::fprintf(stderr, "soak: --adc-hubs must be from 0 to %d (the first four hubs are NMDC hubs)\n",
                     options.hubs - 4);
        return 2;
    }
    std::filesystem::path folder = options.folder;
    const bool temporary = folder.empty();
    if (temporary) {
        char name[] = "/tmp/hubweaver-soak-XXXXXX";
        if (::mkdtemp(name) == nullptr) return 2;
        folder = name;
    }
    std::filesystem::create_directories(folder);
    folder = std::filesystem::absolute(folder);

    HubPlayer player(options.hubs, options.adc_hubs, options.seed);
    if (!write_settings(folder, player)) {
        std::fprintf(stderr, "soak: cannot write the settings file in %s\n", folder.c_str());
        return 2;
    }
    const pid_t pid = spawn_bridge(options.executable, folder);
    if (pid <= 0) {
        std::fprintf(stderr, "soak: cannot start %s\n", options.executable.c_str());
        return 2;
    }
    std::printf("soak: %s --headless --dir %s\n", options.executable.c_str(), folder.c_str());
    std::printf(
        "  %d hubs (%d of them ADC hubs), %.0f chat lines/s, %.0f s, a sample every %.0f s, seed %u\n\n",
        options.hubs, options.adc_hubs, options.rate, options.seconds, options.sample_seconds, options.seed);
    std::printf("%8s %9s %5s %7s %6s %7s %9s %8s %8s %6s %5s\n", "time s", "RSS kB", "fds", "threads",
                "CPU %", "lines", "delivered", "p50 ms", "p99 ms", "hubs", "drops");
    std::fflush(stdout);

    const auto start = Clock::now();
    std::vector<Interval> intervals;
    ProcessSample previous = sample_process(pid);
    auto previous_at = start;
    bool crashed = false;
    while (seconds_between(start, Clock::now()) < options.seconds) {
        player.interval() = Interval{};
        player.serve_for(
            std::min(options.sample_seconds, options.seconds - seconds_between(start, Clock::now())),
            options.rate);
        if (!alive(pid)) {
            crashed = true;
            break;
        }
        Interval interval = std::move(player.interval());
        const auto now = Clock::now();
        interval.end_seconds = seconds_between(start, now);
        interval.process = sample_process(pid);
        interval.cpu_share =
            (interval.process.cpu_seconds - previous.cpu_seconds) / seconds_between(previous_at, now);
        interval.logged_in = logged_in_count(player);
        previous = interval.process;
        previous_at = now;
        std::printf("%8.0f %9ld %5d %7d %6.1f %7zu %9zu %8.2f %8.2f %6d %5d\n", interval.end_seconds,
                    interval.process.rss_kb, interval.process.descriptors, interval.process.threads,
                    interval.cpu_share * 100, interval.lines_sent, interval.deliveries,
                    bench::percentile(interval.latencies_ms, 0.5),
                    bench::percentile(interval.latencies_ms, 0.99), interval.logged_in, interval.drops);
        std::fflush(stdout);
        intervals.push_back(std::move(interval));
    }

    std::printf("\nverdict:\n");
    Verdict verdict;
    verdict.check(!crashed, "the bridge ran to the end");
    if (crashed) {
        std::printf("\nverdict: FAIL\n");
        return 1;
    }
    const double warm_up = std::min(120.0, options.seconds / 4);
    std::vector<const Interval*> settled;
    for (const Interval& interval : intervals) {
        if (interval.end_seconds > warm_up) settled.push_back(&interval);
    }
    const std::size_t half = settled.size() / 2;
    if (half == 0) {
        verdict.check(false, "enough samples after the warm-up (run longer)");
    } else {
        const auto highest = [&](std::size_t from, std::size_t to, auto field) {
            double top = 0;
            for (std::size_t k = from; k < to; ++k)
                top = std::max(top, static_cast<double>(field(*settled[k])));
            return top;
        };
        const auto rss = [](const Interval& i) { return i.process.rss_kb; };
        const auto fds = [](const Interval& i) { return i.process.descriptors; };
        const auto threads = [](const Interval& i) { return i.process.threads; };
        const double rss_first = highest(0, half, rss), rss_last = highest(half, settled.size(), rss);
        verdict.check(
            rss_last <= rss_first * 1.10 + 1024,
            format("RSS flat after %.0f s of warm-up: highest %.0f kB in the first half, %.0f kB in the last",
                   warm_up, rss_first, rss_last));
        const double fds_first = highest(0, half, fds), fds_last = highest(half, settled.size(), fds);
        verdict.check(fds_last <= fds_first + 5,
                      format("descriptors flat: highest %.0f in the first half, %.0f in the last", fds_first,
                             fds_last));
        const double threads_first = highest(0, half, threads),
                     threads_last = highest(half, settled.size(), threads);
        verdict.check(threads_last <= threads_first + 5,
                      format("threads flat: highest %.0f in the first half, %.0f in the last", threads_first,
                             threads_last));
        std::vector<double> p99_first, p99_last;
        for (std::size_t k = 0; k < settled.size(); ++k) {
            (k < half ? p99_first : p99_last).push_back(bench::percentile(settled[k]->latencies_ms, 0.99));
        }
        const double first = median(p99_first), last = median(p99_last);
        verdict.check(last <= 3 * first + options.latency_floor_ms,
                      format("latency p99 steady: median of the intervals' p99 %.2f ms in the first half, "
                             "%.2f ms in the last",
                             first, last));
    }
    const std::vector<std::string> silent = final_check(player, 30);
    std::string silent_text;
    for (const auto& hub : silent) silent_text += " " + hub;
    verdict.check(silent.empty(), format("every hub still relaying at the end (%d hubs)%s%s", options.hubs,
                                         silent.empty() ? "" : ": not", silent_text.c_str()));
    verdict.check(alive(pid), "the bridge is alive at the end");
    const int status = test::stop_within(pid, std::chrono::seconds(30));
    verdict.check(status == 0, format("the bridge left on SIGTERM with status %d", status));

    std::size_t sent = 0, delivered = 0;
    for (const SentLine& line : player.lines()) {
        ++sent;
        delivered += static_cast<std::size_t>(__builtin_popcountll(line.reached));
    }
    int reconnects = 0;
    for (const SoakHub& hub : player.hubs()) reconnects += hub.logins - 1;
    std::printf("\n  %zu lines sent, %zu deliveries, %d logins after the first\n", sent, delivered,
                reconnects);
    std::printf("\nverdict: %s\n", verdict.failures.empty() ? "PASS" : "FAIL");
    if (temporary && verdict.failures.empty()) std::filesystem::remove_all(folder);
    return verdict.failures.empty() ? 0 : 1;
}

}  // namespace
}  // namespace hw

int main(int argc, char** argv) {
    hw::Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (value == nullptr) {
            std::fprintf(stderr, "soak: %s needs a value\n", name.c_str());
            return 2;
        }
        ++i;
        if (name == "--executable")
            options.executable = value;
        else if (name == "--seconds")
            options.seconds = std::atof(value);
        else if (name == "--hubs")
            options.hubs = std::atoi(value);
        else if (name == "--adc-hubs")
            options.adc_hubs = std::atoi(value);
        else if (name == "--sample-seconds")
            options.sample_seconds = std::atof(value);
        else if (name == "--rate")
            options.rate = std::atof(value);
        else if (name == "--latency-floor-ms")
            options.latency_floor_ms = std::atof(value);
        else if (name == "--seed")
            options.seed = static_cast<unsigned>(std::atoi(value));
        else if (name == "--folder")
            options.folder = value;
        else {
            std::fprintf(stderr, "soak: unknown option %s\n", name.c_str());
            return 2;
        }
    }
    if (options.executable.empty() || options.seconds <= 0 || options.sample_seconds <= 0) {
        std::fprintf(
            stderr,
            "usage: %s --executable PATH [--seconds 3600] [--hubs 50] [--adc-hubs 5] [--sample-seconds 10]\n"
            "          [--rate 10] [--latency-floor-ms 50] [--seed 1] [--folder DIR]\n",
            argv[0]);
        return 2;
    }
    hw::platform::raise_descriptor_limit();
    return hw::run(options);
}
