/*
 * Checks how a stream of received bytes is cut into commands that end in '|'. The tests copy bytes
 * into the space room() gives, then add() is told how many arrived and passes the finished
 * commands to a handler. An unfinished tail stays in the buffer for the next receive, so the tests
 * compare both the commands handed over and the number of bytes still held.
 */
#include "hubs/receive_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace hw {
namespace {

// Feeds each chunk as the pump does (a receive never exceeds the room) and
// collects the commands handed over.
std::vector<std::string> frame(ReceiveBuffer& buffer, const std::vector<std::string>& chunks) {
    std::vector<std::string> commands;
    for (const std::string& chunk : chunks) {
        std::size_t done = 0;
        // A chunk larger than the room goes in over several rounds. room() is asked again each
        // time because add() changes what is held; an empty room would make n 0 and this loop
        // would not end.
        while (done < chunk.size()) {
            const auto room = buffer.room();
            const std::size_t n = std::min(room.size(), chunk.size() - done);
            std::copy_n(chunk.data() + done, n, room.data());
            buffer.add(n, [&](std::string_view command) {
                commands.emplace_back(command);
                return true;
            });
            done += n;
        }
    }
    return commands;
}

struct FramingCase {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<std::string> commands;
    // Bytes still held after the last chunk: "<a> hi|<b> th" leaves the 6 bytes of "<b> th".
    std::uint32_t left;
};

TEST(ReceiveBuffer, CutsCommandsAtEveryBar) {
    const std::string big(16000, 'x');
    const FramingCase cases[] = {
        {"two commands in one receive", {"$Hello bot|$Lock abc|"}, {"$Hello bot|", "$Lock abc|"}, 0},
        {"a command split over receives", {"$Hel", "lo bot|"}, {"$Hello bot|"}, 0},
        {"two bars give two empty commands", {"||"}, {"|", "|"}, 0},
        {"an unfinished command is held", {"<a> hi|<b> th"}, {"<a> hi|"}, 6},
        {"bytes after the bar wait for theirs", {"<b> th", "ere|$Hel"}, {"<b> there|"}, 4},
        {"16,000 bytes without a bar are dropped", {big, "tail|"}, {"tail|"}, 0},
        {"a long command that fits is kept whole", {std::string(15999, 'y') + "|"}, {std::string(15999, 'y') + "|"}, 0},
        {"NUL bytes travel inside a command", {std::string("a\0b|", 4)}, {std::string("a\0b|", 4)}, 0},
        {"nothing", {""}, {}, 0},
    };
    for (const FramingCase& c : cases) {
        SCOPED_TRACE(c.name);
        ReceiveBuffer buffer;
        EXPECT_EQ(frame(buffer, c.chunks), c.commands);
        EXPECT_EQ(buffer.length(), c.left);
    }
}

TEST(ReceiveBuffer, OverlongCommandLosesItsHead) {
    ReceiveBuffer buffer;
    // The first 16,000 bytes fill the buffer without a '|' and are dropped, so the command keeps
    // what came after them: the last 5 'z' and "end|".
    const auto commands = frame(buffer, {std::string(16005, 'z') + "end|$Next|"});
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0], "zzzzzend|");
    EXPECT_EQ(commands[1], "$Next|");
}

TEST(ReceiveBuffer, NothingIsHandedOverOnceTheHandlerSaysStop) {
    ReceiveBuffer buffer;
    const std::string chunk = "$ValidateDenide bot|<alice> hi|<bo";
    const auto room = buffer.room();
    std::copy(chunk.begin(), chunk.end(), room.data());
    std::vector<std::string> commands;
    // Called directly because frame() always answers true. The false given for the first command
    // ends the handover: the finished "<alice> hi|" is not passed on, and the length falls to 0,
    // so the partial "<bo" goes as well.
    buffer.add(chunk.size(), [&](std::string_view command) {
        commands.emplace_back(command);
        return false;
    });
    EXPECT_EQ(commands, std::vector<std::string>{"$ValidateDenide bot|"});
    EXPECT_EQ(buffer.length(), 0u);
}

}  // namespace
}  // namespace hw
