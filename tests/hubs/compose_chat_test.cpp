/*
 * Runs compose_chat against a hub's queue filled beforehand and compares only what the queue
 * gained, for chat and raw text, NMDC and ADC addresses, and queues near the 16,383-byte limit. A
 * second test checks that the hub's wake descriptor becomes readable.
 */
#include "hubs/compose_chat.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <string>

#include "core/global_state.h"
#include "support/send_queue.h"

namespace hw {
namespace {

using test::filler_command;
using test::queued;
using test::set_queue;

// One row of the table; the address comes last so that NMDC rows can leave it to its default.
struct ComposeCase {
    const char* name;
    bool raw;
    std::string nick;
    std::string before;  // the queue before
    std::string text;
    std::string appended;  // what the queue gains
    std::string address = "hub.example:411";
};

TEST(ComposeChat, AppendsTheTypedTextAsOneCommand) {
    // Near the limit one byte is kept for the closing bar. With 16,380 queued, 3 are free: "<b"
    // and the bar. With 16,374 queued, 9 are free: "<bot> " takes 6 and the bar 1, and the 2 left
    // cannot hold the 6 bytes of "&#124;", so none of it is written. Raw text gets a bar only if
    // the queue does not already end with one, hence nothing is added for empty text after "$A|".
    const ComposeCase cases[] = {
        {"chat", false, "bot", "", "hello", "<bot> hello|"},
        {"escapes", false, "bot", "", "a|b$c&d", "<bot> a&#124;b&#36;c&amp;d|"},
        {"empty chat text", false, "bot", "", "", "<bot> |"},
        {"CR and LF pass unchanged", false, "bot", "", "a\r\nb", "<bot> a\r\nb|"},
        {"text ends at its NUL", false, "bot", "", std::string("ab\0cd", 5), "<bot> ab|"},
        {"after a queued command", false, "bot", "$Key x|", "hi", "<bot> hi|"},
        {"raw gains a closing bar", true, "bot", "", "$GetNickList", "$GetNickList|"},
        {"raw with its bar unchanged", true, "bot", "", "$GetNickList|", "$GetNickList|"},
        {"raw looks only at the end", true, "bot", "", "<x> |y", "<x> |y|"},
        {"raw empty on an empty queue", true, "bot", "", "", "|"},
        {"raw empty after a whole command", true, "bot", "$A|", "", ""},
        {"16,380 queued: one nick byte", false, "bot", filler_command(16380), "hello", "<b|"},
        {"16,382 queued: only the bar", false, "bot", filler_command(16382), "hello", "|"},
        {"16,383 queued: nothing", false, "bot", filler_command(16383), "hello", ""},
        {"16,383 queued raw: nothing", true, "bot", filler_command(16383), "x", ""},
        {"an escape that does not fit is left out whole", false, "bot", filler_command(16374), "|", "<bot> |"},
        {"a nick's bar would end the command", false, "b|t", "", "hi", "<b&#124;t> hi|"},
        {"raw cut at the limit", true, "bot", filler_command(16380), "abcdef", "ab|"},
        // An ADC hub's chat is queued as any hub's (it becomes BMSG as it leaves); raw text is ADC.
        {"ADC chat", false, "bot", "", "a|b", "<bot> a&#124;b|", "adc://hub.example:1511"},
        {"ADC raw gains a newline", true, "bot", "", "HMSG x", "HMSG x\n", "adcs://hub.example:1511"},
        {"ADC raw with its newline unchanged", true, "bot", "", "HMSG x\n", "HMSG x\n", "ADC://hub.example:1511"},
    };
    for (const ComposeCase& c : cases) {
        SCOPED_TRACE(c.name);
        GlobalState state;
        state.settings.options = c.raw ? option::kRaw : 0u;
        Hub hub;
        hub.current_nick.assign(c.nick);
        hub.settings.address.assign(c.address);
        set_queue(hub, c.before);

        compose_chat(state.settings, hub, c.text);

        const std::string after = queued(hub);
        ASSERT_LE(after.size(), 16383u);
        // What was queued must survive untouched; stopping here also keeps the substr below from
        // starting past the end.
        ASSERT_EQ(after.substr(0, c.before.size()), c.before);
        EXPECT_EQ(after.substr(c.before.size()), c.appended);
    }
}

TEST(ComposeChat, WakesTheHubsWorker) {
    GlobalState state;
    Hub hub;
    hub.current_nick.assign("bot");
    const int fd = hub.wake.open_fd();
    ASSERT_GE(fd, 0);

    compose_chat(state.settings, hub, "hello");

    pollfd waiting{fd, POLLIN, 0};
    // The zero timeout means poll does not wait: the wake must already be signalled when
    // compose_chat returns. The result 1 counts the one ready descriptor.
    EXPECT_EQ(::poll(&waiting, 1, 0), 1);
}

}  // namespace
}  // namespace hw
