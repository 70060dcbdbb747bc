#include "console/output_queue.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_folder.h"

namespace hw {
namespace {

// The two kinds of output a reader drains: a pipe, and a local stream socket
// (as the system journal reads a service's output).
enum class ChannelKind { Pipe, StreamSocket };

// A pipe or a stream socket whose read end the test controls.
class Channel {
public:
    explicit Channel(ChannelKind kind) {
        int ends[2];
        EXPECT_EQ(kind == ChannelKind::Pipe ? ::pipe(ends) : ::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        read_ = ends[0];
        write_ = ends[1];
    }
    ~Channel() {
        close_reader();
        ::close(write_);
    }
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    int writer() const { return write_; }
    void close_reader() {
        if (read_ >= 0) ::close(read_);
        read_ = -1;
    }
    // Fills the channel with '-' until it takes no more, as a reader that
    // stopped reading leaves it.
    void fill() {
        const int flags = ::fcntl(write_, F_GETFL);
        ::fcntl(write_, F_SETFL, flags | O_NONBLOCK);
        const std::string block(4096, '-');
        while (::write(write_, block.data(), block.size()) > 0) {
        }
        ::fcntl(write_, F_SETFL, flags);
    }
    // Reads until `output` has nothing left to write and the channel is empty;
    // the filling is left out.
    std::string read_all(OutputQueue& output) {
        const int flags = ::fcntl(read_, F_GETFL);
        ::fcntl(read_, F_SETFL, flags | O_NONBLOCK);
        std::string got;
        char buffer[4096];
        bool drained = false;
        while (true) {
            const ssize_t n = ::read(read_, buffer, sizeof buffer);
            if (n > 0) {
                got.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            if (drained) break;
            drained = output.drain(10);
        }
        ::fcntl(read_, F_SETFL, flags);
        got.erase(0, got.find_first_not_of('-'));
        return got;
    }

private:
    int read_ = -1;
    int write_ = -1;
};

std::string numbered(int n) { return "line " + std::to_string(n) + "\n"; }

class OutputQueueTest : public ::testing::TestWithParam<ChannelKind> {};

INSTANTIATE_TEST_SUITE_P(PipeAndSocket, OutputQueueTest,
                         ::testing::Values(ChannelKind::Pipe, ChannelKind::StreamSocket),
                         [](const ::testing::TestParamInfo<ChannelKind>& param) {
                             return param.param == ChannelKind::Pipe ? "Pipe" : "StreamSocket";
                         });

TEST_P(OutputQueueTest, WritesLinesInOrder) {
    Channel channel(GetParam());
    OutputQueue output(channel.writer());
    std::string expected;
    for (int n = 0; n < 100; ++n) {
        output.post(numbered(n));
        expected += numbered(n);
    }
    EXPECT_EQ(channel.read_all(output), expected);
}

// Every posted line is either written or counted in a note in its place, in order.
TEST_P(OutputQueueTest, AStuckReaderCostsDroppedLinesNotAWaitAndTheCountIsSaidWhenReadingResumes) {
    Channel channel(GetParam());
    channel.fill();
    constexpr int kPosted = 1000;
    OutputQueue output(channel.writer(), 8);
    for (int n = 0; n < kPosted; ++n) output.post(numbered(n));  // returns although nothing is read
    EXPECT_FALSE(output.drain(50)) << "the reader is stuck";

    const std::string text = channel.read_all(output);
    std::istringstream lines(text);
    int next = 0;
    int counted = 0;
    int notes = 0;
    for (std::string line; std::getline(lines, line);) {
        SCOPED_TRACE(line);
        if (line.starts_with("line ")) {
            EXPECT_EQ(std::stoi(line.substr(5)), next + counted);
            next = std::stoi(line.substr(5)) + 1;
            counted = 0;
        } else {
            const int dropped = std::stoi(line.substr(std::string("hubweaver: ").size()));
            EXPECT_EQ(line + "\n", dropped_lines_note(static_cast<std::uint64_t>(dropped)));
            counted += dropped;
            ++notes;
        }
    }
    EXPECT_EQ(next + counted, kPosted) << text;
    EXPECT_GE(notes, 1) << text;
    EXPECT_LT(next, kPosted) << text;

    output.post("resumed\n");
    EXPECT_EQ(channel.read_all(output), "resumed\n");
}

// A file needs no reader: posting threads write their lines themselves, so even
// a queue of one line drops none and keeps each thread's lines whole and in order.
TEST(OutputQueue, AFileTakesEveryLineAtOnce) {
    test::TempFolder folder;
    const std::string path = folder.file("output.txt");
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0);
    {
        OutputQueue output(file, 1);
        std::vector<std::thread> posters;
        for (int t = 1; t <= 4; ++t) {
            posters.emplace_back([&output, t] {
                for (int n = 0; n < 500; ++n) output.post(numbered(1000 * t + n));
            });
        }
        for (auto& poster : posters) poster.join();
        EXPECT_TRUE(output.drain(10000));
    }
    ::close(file);
    std::istringstream lines(test::read_file_bytes(path));
    std::vector<int> next = {1000, 2000, 3000, 4000};
    for (std::string line; std::getline(lines, line);) {
        ASSERT_TRUE(line.starts_with("line ")) << line;
        const int n = std::stoi(line.substr(5));
        EXPECT_EQ(n, next[static_cast<std::size_t>(n / 1000 - 1)]++) << line;
    }
    EXPECT_EQ(next, (std::vector<int>{1500, 2500, 3500, 4500}));
}

// A line longer than the channel holds: a socket takes what it can from the
// posting thread, and the writer sends the rest before any later line.
TEST_P(OutputQueueTest, ALineLongerThanTheChannelHoldsArrivesWholeBeforeTheNext) {
    Channel channel(GetParam());
    OutputQueue output(channel.writer());
    const std::string long_line = std::string(1 << 20, 'x') + "\n";
    output.post(long_line);
    output.post("next\n");
    EXPECT_EQ(channel.read_all(output), long_line + "next\n");
}

TEST_P(OutputQueueTest, AReaderThatWentAwayClosesTheOutputQuietly) {
    Channel channel(GetParam());
    OutputQueue output(channel.writer());
    channel.close_reader();
    for (int n = 0; n < 10; ++n) output.post(numbered(n));  // EPIPE, no SIGPIPE
    EXPECT_TRUE(output.drain(10000));
    output.post("after\n");
    EXPECT_TRUE(output.drain(10000));
}

}  // namespace
}  // namespace hw
