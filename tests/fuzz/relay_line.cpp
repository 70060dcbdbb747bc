// The relay of lines into one destination's queue, in settings drawn from the
// input (MessageFormat, message length in bytes or pixels, line limit, prefix
// text, both forbidden-word lists, the width table), between partial sends
// and clears of the queue. After each line: the queue is sound; a line that
// was queued either added one command after the untouched old bytes or merged
// into the last one, replacing only its '|'; the new bytes hold exactly one
// '|', at the end; the compiled word test agrees with the straightforward scan.
//
// Settings texts leave out '|': a '|' typed into the MessageFormat or the
// prefix text is the user's own command separator, copied as it is.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/send_buffer.h"
#include "relay/relay_line.h"
#include "support/fuzz_bridge.h"
#include "support/fuzz_check.h"
#include "support/fuzz_input.h"

namespace hw {
namespace {

std::string without_bars(std::string_view text) {
    std::string kept(text);
    std::erase(kept, '|');
    return kept;
}

std::string queue_of(Hub& hub) {
    SendLockGuard guard(hub);
    return std::string(guard.buffer().bytes.data(), guard.buffer().length);
}

void require_one_bar_at_end(std::string_view added) {
    fuzz::require(!added.empty() && added.find('|') == added.size() - 1, "new bytes hold exactly one '|', at the end");
}

void check_relayed(std::string_view before, std::string_view after) {
    if (after == before) return;  // dropped
    if (after.starts_with(before)) {
        require_one_bar_at_end(after.substr(before.size()));
        return;
    }
    fuzz::require(!before.empty() && after.substr(0, before.size() - 1) == before.substr(0, before.size() - 1),
                  "a merge replaces only the last '|' and leaves older queued bytes untouched");
    require_one_bar_at_end(after.substr(before.size() - 1));
}

template <std::size_t Capacity>
void check_word_test(WordListCache& word_lists, const FixedText<Capacity>& list, std::string_view line) {
    fuzz::require(word_lists.matches(list, line) == word_list_match_reference(line, list.str()),
                  "the compiled word test agrees with the straightforward scan");
}

}  // namespace
}  // namespace hw

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace hw;
    fuzz::FuzzInput input(data, size);
    fuzz::FuzzBridge t;
    GlobalSettings& settings = t.state.settings;
    settings.measure_flags = input.byte();
    settings.message_length = static_cast<std::uint16_t>(input.number(2000));
    settings.max_lines = static_cast<std::uint16_t>(input.number(10));
    const std::uint8_t width_seed = input.byte();
    for (std::size_t k = 0; k < settings.width_table.size(); ++k) {
        settings.width_table[k] = static_cast<std::uint16_t>((k * width_seed) % 17);
    }
    settings.message_format.assign(without_bars(input.text(300)));
    settings.forbidden_words_all.assign(input.text(400));
    Hub& source = t.add_hub("main.example:411", without_bars(input.text(40)), hub_flag::kGet, hub_state::kNormalUser);
    Hub& destination = t.add_hub("other.example:411", "Other", hub_flag::kSend | (input.byte() & hub_flag::kCanSpam),
                                 hub_state::kNormalUser);
    if (input.flag()) {
        destination.settings.flags = destination.settings.flags.load() | hub_flag::kPrefixText;
        destination.settings.prefix_text.assign(without_bars(input.text(40)));
    }
    destination.settings.forbidden_words.assign(input.text(400));

    while (!input.empty()) {
        const std::uint8_t action = input.byte();
        if (action < 200) {
            const std::string line = std::string(input.text_until('|')) + "|";
            check_word_test(t.word_lists, settings.forbidden_words_all, line);
            check_word_test(t.word_lists, destination.settings.forbidden_words, line);
            const std::string before = queue_of(destination);
            relay_line(t.state, t.word_lists, t.conversion, destination, source, line);
            fuzz::require_sound_queue(destination);
            check_relayed(before, queue_of(destination));
        } else {
            SendLockGuard guard(destination);
            if (action < 250) {
                drop_sent(guard.buffer(), input.number(kSendQueueLimit));
            } else {
                clear_queue(guard.buffer());
            }
        }
    }
    return 0;
}
