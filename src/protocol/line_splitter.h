#pragma once
// Cuts received bytes into lines at each LF, keeping an unfinished line for the
// next bytes. A line longer than the limit is thrown away up to its LF, so a
// peer cannot make the bot hold an endless line.

#include <cstddef>
#include <string>
#include <string_view>

namespace hw {

class LineSplitter {
public:
    explicit LineSplitter(std::size_t limit) : limit_(limit) {}

    // Calls `handle(line)` for every whole line of `bytes`, without its LF.
    template <class Handle>
    void receive(std::string_view bytes, Handle&& handle) {
        while (!bytes.empty()) {
            const std::size_t newline = bytes.find('\n');
            const std::string_view part = bytes.substr(0, newline);
            bytes = newline == std::string_view::npos ? std::string_view() : bytes.substr(newline + 1);
            if (!skipping_) pending_.append(part);
            if (pending_.size() > limit_) {
                pending_.clear();
                skipping_ = true;
            }
            if (newline == std::string_view::npos) return;
            if (!skipping_) handle(std::string_view(pending_));
            pending_.clear();
            skipping_ = false;
        }
    }

private:
    std::size_t limit_;
    std::string pending_;    // received bytes of an unfinished line
    bool skipping_ = false;  // throwing away a line longer than the limit
};

}  // namespace hw
