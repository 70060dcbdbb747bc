#include "core/send_buffer.h"

#include <cstring>

namespace hw {
namespace {

// The count of one more byte: a command that is not a chat command (first byte
// other than '<') starts the run afresh; a chat command's text starts after its
// first "> " and ends at its '|'.
void count_byte(ChatRunTally& tally, const GlobalSettings& settings, char byte) {
    if (byte == '|') {
        if (tally.at == ChatScan::CommandStart) {
            tally.text_bytes = tally.text_pixels = tally.line_breaks = 0;
            tally.at = ChatScan::OtherCommand;
        }
        if (tally.at == ChatScan::OtherCommand) tally.run_start = tally.counted + 1;
        tally.at_before_last_bar = tally.at;
        tally.at = ChatScan::CommandStart;
        return;
    }
    switch (tally.at) {
        case ChatScan::CommandStart:
            if (byte == '<') {
                tally.at = ChatScan::ChatHead;
            } else {
                tally.text_bytes = tally.text_pixels = tally.line_breaks = 0;
                tally.at = ChatScan::OtherCommand;
            }
            return;
        case ChatScan::OtherCommand: return;
        case ChatScan::ChatHead:
            if (byte == '>') tally.at = ChatScan::ChatHeadAfterGt;
            return;
        case ChatScan::ChatHeadAfterGt:
            if (byte == ' ') {
                tally.at = ChatScan::ChatText;
            } else if (byte != '>') {
                tally.at = ChatScan::ChatHead;
            }
            return;
        case ChatScan::ChatText:
            ++tally.text_bytes;
            tally.text_pixels += settings.width_of(static_cast<unsigned char>(byte));
            if (byte == '\n') ++tally.line_breaks;
            return;
    }
}

// Whether the count still holds for the queue left after its first `count`
// bytes are removed (count < length): the cut leaves a fragment of a command at
// the head, which is read as a command of its own, and that changes the run
// only when the cut falls inside the run or cuts the command just before it
// into one that now opens with '<'.
bool count_survives_cut(const SendBuffer& queue, std::uint32_t count) {
    const ChatRunTally& tally = queue.tally;
    if (count > tally.counted || count > tally.run_start) return false;
    if (count == tally.run_start) return true;
    const auto* bar = static_cast<const char*>(std::memchr(queue.bytes.data() + count, '|', tally.run_start - count));
    const auto bar_at = static_cast<std::uint32_t>(bar - queue.bytes.data());
    return bar_at + 1 < tally.run_start || queue.bytes[count] != '<';
}

}  // namespace

ChatRun trailing_chat_run(SendBuffer& queue, const GlobalSettings& settings) {
    ChatRunTally& tally = queue.tally;
    if (tally.counted > queue.length) tally = {};
    for (; tally.counted < queue.length; ++tally.counted) count_byte(tally, settings, queue.bytes[tally.counted]);
    return {tally.text_bytes, tally.text_pixels, tally.line_breaks};
}

void reopen_last_command(SendBuffer& queue) {
    ChatRunTally& tally = queue.tally;
    // Only a run with text ends in a chat command whose place can be resumed;
    // anything else is counted afresh at the next call.
    if (tally.text_bytes == 0 || tally.counted != queue.length || queue.bytes[queue.length - 1] != '|') {
        tally = {};
        return;
    }
    tally.counted = queue.length - 1;
    tally.at = tally.at_before_last_bar;
}

void clear_queue(SendBuffer& queue) {
    queue.length = 0;
    queue.tally = {};
}

void drop_sent(SendBuffer& queue, std::uint32_t count) {
    if (count >= queue.length) {
        clear_queue(queue);
        return;
    }
    if (count_survives_cut(queue, count)) {
        queue.tally.counted -= count;
        queue.tally.run_start -= count;
    } else {
        queue.tally = {};
    }
    std::memmove(queue.bytes.data(), queue.bytes.data() + count, queue.length - count);
    queue.length -= count;
}

}  // namespace hw
