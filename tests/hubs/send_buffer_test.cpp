/*
 * Checks the incremental count of the chat text at the end of a send queue against a plain
 * recount. The queue keeps a tally that trailing_chat_run() brings up to date, while appends,
 * merges, partial sends and clears change the bytes under it. After such changes the tests compare
 * its result with rescan(), which keeps no state and walks the whole queue. Merging has a fixed
 * order: count, reopen the last command, then replace its closing '|'.
 */
#include "core/send_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace hw {
namespace {

// The straightforward count: every queued byte walked from the start.
ChatRun rescan(std::string_view queue, const GlobalSettings& settings) {
    ChatRun run;
    std::size_t at = 0;
    const std::size_t end = queue.size();
    while (at < end) {
        // A command that does not start with '<' ends the run, so what was counted before it is
        // thrown away. An empty command does the same, since its first byte is the '|' itself:
        // "<bot> x||" counts nothing.
        if (queue[at] != '<') {
            run = {};
            while (at < end && queue[at] != '|') ++at;
            ++at;
            continue;
        }
        while (at < end && queue[at] != '|' && !(queue[at] == '>' && at + 1 < end && queue[at + 1] == ' ')) ++at;
        // The text starts after the first "> ", not the first '>': "<a>> b|" has the one text byte
        // "b". A command without "> " stopped at its '|' above, so the loop below adds nothing for
        // it, but the run goes on.
        if (at < end && queue[at] == '>') at += 2;
        for (; at < end && queue[at] != '|'; ++at) {
            ++run.bytes;
            run.pixels += settings.width_of(static_cast<unsigned char>(queue[at]));
            if (queue[at] == '\n') ++run.line_breaks;
        }
        ++at;
    }
    return run;
}

std::string contents(const SendBuffer& queue) {
    return std::string(queue.bytes.data(), queue.length);
}

// Moves only the length and leaves the tally alone, so the new bytes are counted at the next
// trailing_chat_run(). The caller must make sure they fit.
void append(SendBuffer& queue, std::string_view bytes) {
    std::memcpy(queue.bytes.data() + queue.length, bytes.data(), bytes.size());
    queue.length += static_cast<std::uint32_t>(bytes.size());
}

// Merges `text` into the last command as the relay does when the run has text
// (in any other case only the count is started afresh): the closing '|' goes,
// the text and a new '|' follow.
void merge(SendBuffer& queue, const GlobalSettings& settings, std::string_view text) {
    // Brings the tally up to the end of the queue before the last command is reopened. The queue
    // must not be empty and must end in '|', because the byte taken off below is assumed to be
    // that bar.
    trailing_chat_run(queue, settings);
    reopen_last_command(queue);
    --queue.length;
    append(queue, text);
    append(queue, "|");
}

// Widths 1..7 with zero for a few bytes, so pixels and bytes differ.
class SendBufferCount : public ::testing::Test {
protected:
    SendBufferCount() {
        for (std::size_t k = 0; k < settings.width_table.size(); ++k) {
            // The entry is the byte value modulo 8. 'h' (104) gets 0 and 'i' (105) gets 1, so
            // "<bot> hi|" is 2 bytes but 1 pixel, and mixing up the two sums would show.
            settings.width_table[k] = static_cast<std::uint16_t>(k % 8 == 0 ? 0 : k % 8);
        }
    }
    void expect_counts_as_rescan(const char* step) {
        SCOPED_TRACE(step);
        const std::string bytes = contents(queue);
        EXPECT_EQ(trailing_chat_run(queue, settings), rescan(bytes, settings)) << "queue: " << bytes;
    }

    GlobalSettings settings;
    SendBuffer queue;
};

TEST_F(SendBufferCount, AgreesWithTheRescanOnWholeQueues) {
    const std::vector<std::string> queues = {
        "",
        "<bot> hi|",
        "<bot> a\r\n\tb|<bot> c\r\n\td|",
        "$Key abc|<bot> hi|",
        "<bot> hi|$Key abc|",
        "<bot> a\r\n\tb|$Key|<bot> c|",
        "<bot> |",
        "<bot>|<bot> x|",
        "<a>> b|",
        "<a>>|<b>x> y|",
        "|<bot> x|",
        "<bot> x||",
        "<> |<> \n|",
    };
    for (const std::string& bytes : queues) {
        // One queue object serves all rows, so a tally left over by clear_queue() would spoil the
        // next row.
        clear_queue(queue);
        append(queue, bytes);
        expect_counts_as_rescan(bytes.c_str());
    }
}

TEST_F(SendBufferCount, CountsOnlyWhatWasAppendedSince) {
    append(queue, "<bot> one|");
    expect_counts_as_rescan("first command");
    const std::uint32_t counted = queue.tally.counted;
    // The 18 bytes are 7 for "$Key k|" and 11 for "<bot> two\n|". The '$' command also ends the
    // earlier run, leaving just "two\n": 4 bytes and one line break.
    append(queue, "$Key k|<bot> two\n|");
    expect_counts_as_rescan("two more commands");
    EXPECT_EQ(queue.tally.counted, counted + 18) << "the count resumes where it stood";
}

struct CutCase {
    const char* name;
    std::string queue;
    std::uint32_t sent;
};

TEST_F(SendBufferCount, AgreesWithTheRescanAfterAPartialSend) {
    // A cut can change what the first remaining command is. Dropping 1 byte of "$<a> b|<bot> x|"
    // leaves "<a> b|<bot> x|", so the run grows from 1 byte to 2. Dropping 2 bytes of "<bot>
    // x\n|<bot> y|" leaves a head that starts with 'o', so the run shrinks from 3 bytes to 1.
    const std::vector<CutCase> cases = {
        {"whole commands before the run", "$a|$b|<bot> x|", 3},
        {"inside a command well before the run", "$abc|$d|<bot> x|", 2},
        {"the command before the run cut to '<'", "$<a> b|<bot> x|", 1},
        {"the command before the run cut to another byte", "$<a> b|<bot> x|", 2},
        {"exactly at the run", "$a|<bot> x|", 3},
        {"inside the run's first command", "<bot> x\n|<bot> y|", 2},
        {"inside the run, leaving '<' at the head", "<bot> <a> b|<bot> y|", 6},
        {"inside the last command", "$a|<bot> abc|", 9},
        {"everything but the last '|'", "<bot> x|", 7},
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.name);
        clear_queue(queue);
        append(queue, c.queue);
        // Called for its effect on the tally: the cut must then correct a count that already
        // covers the whole queue.
        trailing_chat_run(queue, settings);
        drop_sent(queue, c.sent);
        EXPECT_EQ(contents(queue), c.queue.substr(c.sent));
        expect_counts_as_rescan("after the send");
    }
}

TEST_F(SendBufferCount, MergeResumesInsideTheLastCommand) {
    // The merged text holds a "> " of its own, which matters for a last command that had none:
    // "<bot>|" becomes "<bot>\r\n\t> z\n|", whose text is just "z\n". "$x|" stays outside the run,
    // and the empty command in "<bot> a||" becomes one that starts with '\r' and still breaks it.
    const std::vector<std::string> queues = {"<bot> a|", "<bot> a|<bot>|", "<bot> a|<bot>>|", "<bot> a\n|<b> |",
                                             "<bot> |", "$x|", "<bot> a||"};
    for (const std::string& bytes : queues) {
        clear_queue(queue);
        append(queue, bytes);
        merge(queue, settings, "\r\n\t> z\n");
        expect_counts_as_rescan(bytes.c_str());
    }
}

// Random appends, merges, partial sends and clears of commands built from the
// bytes that matter to the count; after each, the kept count is the rescan's.
TEST_F(SendBufferCount, AgreesWithTheRescanOverRandomSequences) {
    // The fixed seed makes a failure repeatable with the same standard library.
    std::mt19937 random(20261216);
    // Repeated bytes are drawn more often. The '|' among them means that one append or merge can
    // bring several commands, empty ones included.
    const std::string_view alphabet = "<<<>>>   \n\n$ab|";
    const auto random_text = [&](std::size_t most) {
        std::string text(std::uniform_int_distribution<std::size_t>(0, most)(random), 'a');
        for (char& byte : text) byte = alphabet[random() % alphabet.size()];
        return text;
    };
    for (int sequence = 0; sequence < 200; ++sequence) {
        clear_queue(queue);
        std::string trace;
        for (int step = 0; step < 60; ++step) {
            const auto action = random() % 10;
            if (action < 5) {
                std::string command = random() % 3 == 0 ? "$" : "<";
                command += random_text(40) + "|";
                if (queue.length + command.size() > kSendQueueLimit) continue;
                trace += " append";
                append(queue, command);
            } else if (action < 7) {
                // A queue that is not empty ends in '|' here, since appends and merges add one and
                // a partial send cuts only from the front. That is what merge() relies on.
                if (queue.length == 0) continue;
                const std::string text = random_text(30);
                if (queue.length + text.size() + 1 > kSendQueueLimit) continue;
                trace += " merge";
                merge(queue, settings, text);
            } else if (action < 9) {
                if (queue.length == 0) continue;
                trace += " send";
                // From one byte up to the whole queue, so the cut falls inside commands as well as
                // between them.
                drop_sent(queue, std::uniform_int_distribution<std::uint32_t>(1, queue.length)(random));
            } else {
                trace += " clear";
                clear_queue(queue);
            }
            // Not every step asks, so the count also catches up over several changes.
            if (random() % 2 == 0) {
                const std::string bytes = contents(queue);
                ASSERT_EQ(trailing_chat_run(queue, settings), rescan(bytes, settings))
                    << "sequence " << sequence << ":" << trace << "\nqueue: " << bytes;
            }
        }
    }
}

}  // namespace
}  // namespace hw
