/*
 * Drives relay_line, which takes one line heard on a source hub and appends it to a destination
 * hub's send queue, either as a new "<nick> " command or merged behind "\r\n\t" into the chat
 * command at the queue's end. The fixture's tests share one pattern: preset settings and queue,
 * relay one line, compare the whole queue. Settings and queue outlive a table row, so the loops
 * set again whatever their rows vary. The last test works without the fixture and runs relays,
 * queue draining and settings edits at once from nine threads.
 */
#include "relay/relay_line.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <array>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/defaults.h"
#include "core/hub_encoding.h"
#include "core/send_buffer.h"
#include "relay/hub_prefix.h"
#include "relay/text_conversion.h"
#include "support/send_queue.h"

namespace hw {
namespace {

using test::filler_command;
using test::queued;
using test::set_queue;

// With the fixture's source, %[halias] gives "Main" and not "Alias", because the first hub keyword
// in a format stands for the hub's prefix. "<alice> hello|" thus becomes "Main: <alice> hello".
constexpr std::string_view kDefaultFormat = "%[halias]: <%[nick]> %[msg]";

// Keeps the low eight bits of the sum, as relay_sum is compared with it: "abc" adds up to 97 + 98
// + 99 = 294 and gives 38. Callers pass the text without its closing '|'.
std::uint8_t byte_sum(std::string_view bytes) {
    unsigned sum = 0;
    for (char byte : bytes) sum += static_cast<unsigned char>(byte);
    return static_cast<std::uint8_t>(sum);
}

// `after` is the whole queue and not just the new part, so a row also proves that the bytes
// already waiting stay as they were. The defaults in Settings let a row name only what it changes.
struct RelayCase {
    const char* name;
    std::string before;  // the destination's queue before
    std::string line;
    std::string after;  // the whole queue afterwards
    struct Settings {
        std::string_view format = kDefaultFormat;
        std::uint16_t message_length = 400;
        std::uint16_t max_lines = 4;
        std::string prefix_text = {};  // sets "&Prefix all messages here with:" when not empty
    } settings = {};
};

// A source hub whose prefix is "Main" and a destination where the bot is "bot",
// with the default settings.
class RelayLine : public ::testing::Test {
protected:
    // The prefix, alias, hub name, address and nick of the source all differ, so the expected text
    // shows which field a keyword was taken from.
    RelayLine() {
        apply_defaults(state);
        source.prefix.assign("Main");
        source.settings.alias.assign("Alias");
        source.settings.hub_name.assign("Hub Name");
        source.settings.address.assign("main.example:411");
        source.current_nick.assign("srcbot");
        destination.current_nick.assign("bot");
    }

    void relay(std::string_view line) { relay_line(state, word_lists, conversion, destination, source, line); }
    std::string queue() { return queued(destination); }
    // Each case from the default settings plus its own, into a preset queue.
    void run_cases(const std::vector<RelayCase>& cases) {
        for (const RelayCase& c : cases) {
            SCOPED_TRACE(c.name);
            state.settings.message_format.assign(c.settings.format);
            state.settings.message_length = c.settings.message_length;
            state.settings.max_lines = c.settings.max_lines;
            destination.settings.prefix_text.assign(c.settings.prefix_text);
            // The prefix text needs both its string and this flag. The assignment replaces the
            // whole flag word, so nothing from the previous row survives.
            destination.settings.flags = c.settings.prefix_text.empty() ? 0u : hub_flag::kPrefixText;
            set_queue(destination, c.before);

            relay(c.line);

            const std::string after = queue();
            // Checked apart from the expected text, so a row that itself expects a longer queue
            // fails too.
            EXPECT_LE(after.size(), 16383u);
            EXPECT_EQ(after, c.after);
        }
    }

    GlobalState state;
    WordListCache word_lists;
    TextConversion conversion;
    Hub source;
    Hub destination;
};

TEST_F(RelayLine, WorkedExampleNewCommandMergeAndFifthLineDropped) {
    relay("<alice> hello|");
    const std::string first = "<bot> Main: <alice> hello";
    EXPECT_EQ(queue(), first + "|");
    EXPECT_EQ(destination.relay_sum.load(), byte_sum(first));

    relay("<bob> bye|");
    // In a merge the old closing bar gives way to '\r'. relay_sum then covers the bytes from '\n'
    // on, without that '\r' and without the new bar, and it replaces the sum of the first line
    // instead of adding to it.
    const std::string merged = "\n\tMain: <bob> bye";
    EXPECT_EQ(queue(), first + "\r" + merged + "|");
    EXPECT_EQ(destination.relay_sum.load(), byte_sum(merged));

    relay("<carol> three|");
    relay("<dave> four|");
    const std::string four_lines = queue();
    // Lines are counted by '\r': three of them make four lines, which is the default limit, so the
    // next relay finds no room.
    EXPECT_EQ(four_lines, first + "\r" + merged + "\r\n\tMain: <carol> three\r\n\tMain: <dave> four|");
    const std::uint8_t sum_of_fourth = destination.relay_sum.load();

    relay("<eve> five|");
    EXPECT_EQ(queue(), four_lines) << "a fifth line is dropped";
    EXPECT_EQ(destination.relay_sum.load(), sum_of_fourth) << "a dropped line leaves relay_sum";
}

TEST_F(RelayLine, QueuesNewCommandsAndMergesByTheTrailingChatRun) {
    // Three line breaks, so these four lines are at the limit and a relay straight after them
    // would be dropped. With "$Key abc|" behind them the count starts afresh. Breaks do add up
    // over neighbouring chat commands: one in the first and two in the second make three, and the
    // line is dropped.
    const std::string run_of_four = "<bot> a\r\n\tb\r\n\tc\r\n\td|";
    // The rows near the end of the queue rest on two numbers. Expanded text stops at 16,380 bytes:
    // after 16,370 there is room for the ten of "<bot> Main", and the bar follows. The fixed bytes
    // may go beyond that: at 16,379 a new command still writes '<', "> " and '|', ending at
    // 16,383, and a merge swaps the bar for "\r\n\t" and a new bar, ending at 16,382. Starting at
    // 16,380 nothing is written, so the queue stays within 16,383.
    const std::vector<RelayCase> cases = {
        {"empty queue: new command", "", "<alice> hello|", "<bot> Main: <alice> hello|"},
        {"prefix text on a new command", "", "<alice> hello|", "<bot> [R] Main: <alice> hello|",
         {.prefix_text = "[R] "}},
        {"a merge repeats neither nick nor prefix text", "<bot> [R] Main: <alice> hello|", "<bob> bye|",
         "<bot> [R] Main: <alice> hello\r\n\tMain: <bob> bye|", {.prefix_text = "[R] "}},
        {"after a non-chat command: new command", "$Key abc|", "<alice> hello|",
         "$Key abc|<bot> Main: <alice> hello|"},
        {"lines before a non-chat command do not count", run_of_four + "$Key abc|", "<alice> hi|",
         run_of_four + "$Key abc|<bot> Main: <alice> hi|"},
        {"merge into a command typed on the chat page", "<bot> typed|", "<alice> hi|",
         "<bot> typed\r\n\tMain: <alice> hi|"},
        {"a chat run without text: new command", "<bot> |", "<alice> hi|", "<bot> |<bot> Main: <alice> hi|"},
        {"line breaks of two chat commands add up", "<bot> a\r\n\tb|<bot> c|", "<alice> hi|",
         "<bot> a\r\n\tb|<bot> c\r\n\tMain: <alice> hi|"},
        {"line breaks of two chat commands reach the limit", "<bot> a\r\n\tb|<bot> c\r\n\td\r\n\te|", "<alice> hi|",
         "<bot> a\r\n\tb|<bot> c\r\n\td\r\n\te|"},
        {"a notice: no nick, all of it is the message", "",
         "Multiple instances detected, one instance of this hub is now disabled|",
         "<bot> Main: <> Multiple instances detected, one instance of this hub is now disabled|"},
        {"a chat line without \"> \": empty message", "", "<alice>hello|", "<bot> Main: <alice> |"},
        {"nothing after the first '|' is read", "", "<alice> hi|<x> y|", "<bot> Main: <alice> hi|"},
        {"no byte is escaped or changed", "", "<al$ce> 5$ & &#124; more|",
         "<bot> Main: <al$ce> 5$ & &#124; more|"},
        {"16,379 queued: only '<', \"> \" and '|'", filler_command(16379), "<alice> hello|",
         filler_command(16379) + "<> |"},
        {"16,380 queued: dropped", filler_command(16380), "<alice> hello|", filler_command(16380)},
        {"the 16,380-byte bound cuts the expansion", filler_command(16370), "<alice> hello|",
         filler_command(16370) + "<bot> Main|"},
        {"merge at 16,379: the separators and the bar", filler_command(16369) + "<bot> abc|", "<alice> hi|",
         filler_command(16369) + "<bot> abc\r\n\t|"},
        {"an action is the bot's action", "", "<alice> /me waves|", "<bot> /me Main: <alice> waves|"},
        {"an action after prefix text's place", "", "<alice> /me waves|", "<bot> /me [R] Main: <alice> waves|",
         {.prefix_text = "[R] "}},
        {"an action is not merged into a waiting line", "<bot> Main: <a> hi|", "<alice> /me waves|",
         "<bot> Main: <a> hi|<bot> /me Main: <alice> waves|"},
        {"no line is merged into a waiting action", "<bot> /me Main: <alice> waves|", "<b> hi|",
         "<bot> /me Main: <alice> waves|<bot> Main: <b> hi|"},
        {"\"/me\" inside a line is text", "", "<alice> say /me|", "<bot> Main: <alice> say /me|"},
    };
    run_cases(cases);
}

TEST_F(RelayLine, HoldsTheLineLimit) {
    // The '\r' of the separator counts as well. With "1\r\n2\r\n3" waiting there are two; the
    // separator makes three, and the '\r' in "x\r\ny" would be the fourth, so the text ends after
    // "x". In a new command only the message's own breaks count, which is why a format with four
    // of them still lets a message of four lines through.
    const std::vector<RelayCase> cases = {
        {"two messages of two lines fill four lines", "<bot> Main: <a> 1\r\n2|", "<b> 3\r\n4|",
         "<bot> Main: <a> 1\r\n2\r\n\tMain: <b> 3\r\n4|"},
        {"a fifth line is dropped", "<bot> Main: <a> 1\r\n2\r\n\tMain: <b> 3\r\n4|", "<c> 5|",
         "<bot> Main: <a> 1\r\n2\r\n\tMain: <b> 3\r\n4|"},
        {"a message's fifth line is cut", "<bot> Main: <a> 1\r\n2\r\n3|", "<b> x\r\ny|",
         "<bot> Main: <a> 1\r\n2\r\n3\r\n\tMain: <b> x|"},
        {"six lines end before the fourth CR", "", "<a> 1\r\n2\r\n3\r\n4\r\n5\r\n6|",
         "<bot> Main: <a> 1\r\n2\r\n3\r\n4|"},
        {"max_lines 0 drops every line", "", "<a> hi|", "", {.max_lines = 0}},
        {"a CR outside the message is not counted", "", "<a> 1\r\n2\r\n3\r\n4|",
         "<bot> \r\n\r\n\r\n\r\n1\r\n2\r\n3\r\n4|", {.format = "\r\n\r\n\r\n\r\n%[msg]"}},
    };
    run_cases(cases);
}

TEST_F(RelayLine, HoldsTheMessageLengthInBytes) {
    // "Main: <alice> " takes 14 of the 400 bytes, which leaves 386 for the message. The opening
    // "<bot> " is not part of the count.
    const std::string long_message(500, 'a');
    // A merge starts from these 19 bytes, and the rows add 2 for the separators: a limit of 22
    // leaves one byte, the 'M', while 21 leaves none and the line is dropped with the queue
    // untouched.
    const std::string hello_command = "<bot> Main: <alice> hello|";  // text width 19
    const std::vector<RelayCase> cases = {
        {"exactly message_length bytes after \"> \"", "", "<alice> " + long_message + "|",
         "<bot> Main: <alice> " + std::string(400 - 14, 'a') + "|"},
        {"the nick after a message that reaches the cap is left out", "", "<alice> 0123456789abc|",
         "<bot> 0123456789|", {.format = "%[msg] <%[nick]>", .message_length = 10}},
        {"a merge counts the whole command and the separators", hello_command, "<bob> bye|",
         "<bot> Main: <alice> hello\r\n\tM|", {.message_length = 22}},
        {"no width left for a merged line: dropped", hello_command, "<bob> bye|", hello_command,
         {.message_length = 21}},
        {"message_length 0 drops every line", "", "<a> hi|", "", {.message_length = 0}},
        {"the prefix text does not count in bytes", "", "<a> hi|", "<bot> [a long prefix text] Mai|",
         {.message_length = 3, .prefix_text = "[a long prefix text] "}},
    };
    run_cases(cases);
}

TEST_F(RelayLine, ExpandsTheMessageFormat) {
    // Only the first hub keyword gives the prefix; later ones give their own field, in either
    // letter case. "%[haddr] %[haddr] %[HNAME]" therefore yields "Main", then the address, then
    // the hub name. An unknown name expands to nothing, while the literals around it stay, as in
    // "[]".
    const std::vector<RelayCase> cases = {
        {"a name that begins with ms is the message", "", "<alice> hello|", "<bot> hello|", {.format = "%[msXY]"}},
        {"a second hub keyword gives its own field", "", "<alice> hello|", "<bot> Main Alias|",
         {.format = "%[halias] %[halias]"}},
        {"the first hub keyword is the prefix, whichever it is", "", "<alice> hello|",
         "<bot> Main main.example:411 Hub Name|", {.format = "%[haddr] %[haddr] %[HNAME]"}},
        {"a name not in the table gives nothing", "", "<alice> hello|", "<bot> [] hello|",
         {.format = "[%[foo]] %[msg]"}},
        {"no ']' after the nick ends the expansion", "", "<alice> hello|", "<bot> hello alice|",
         {.format = "%[msg] %[nick"}},
        {"the bot's nick on the source", "", "<alice> hello|", "<bot> srcbot said: hello|",
         {.format = "%[mynick] said: %[msg]"}},
        {"a notice has no nick", "", "bob is now known as robert|", "<bot> <> bob is now known as robert|",
         {.format = "<%[nick]> %[msg]"}},
        {"a lone '%' and '[' are literals", "", "<alice> hi|", "<bot> 100% [x] hi|", {.format = "100% [x] %[msg]"}},
    };
    run_cases(cases);
}

// A character is written while the width before it is below the limit, so the last one may pass
// it: after "<bot> h" the width is 48, still under 50, and 'e' takes it to 56. Pixels differ from
// bytes in two ways: the opening with the bot's nick counts, and in a merge the waiting command
// does not, so 300 waiting letters leave the new line its full width.
TEST_F(RelayLine, HoldsTheMessageLengthInPixels) {
    state.settings.measure_flags = measure::kMessageInPixels;
    state.settings.message_format.assign("%[msg]");
    // Default widths: '<' and '>' 8, ' ' 4, "bot" 8 + 8 + 4: the opening "<bot> " is 40 pixels.
    struct PixelCase {
        const char* name;
        std::string before;
        std::uint16_t message_length;
        std::string after;
    };
    const PixelCase cases[] = {
        {"the nick counts; the last byte passes the cap", "", 50, "<bot> he|"},  // 40 + h 8 + e 8 = 56
        {"the opening fills the width: dropped", "", 40, ""},
        {"a merged line is measured alone", "<bot> " + std::string(300, 'a') + "|", 50,
         "<bot> " + std::string(300, 'a') + "\r\n\thello|"},  // 8 + 8 + 4 + 4 + 8 = 32
    };
    for (const PixelCase& c : cases) {
        SCOPED_TRACE(c.name);
        state.settings.message_length = c.message_length;
        set_queue(destination, c.before);

        relay("<alice> hello|");

        EXPECT_EQ(queue(), c.after);
    }
}

// Lines between hubs of different encodings, with the default format "Main:
// <nick> message" unless a case sets another.
TEST_F(RelayLine, ConvertsBetweenHubEncodings) {
    using E = HubEncoding;
    // `line` and `source_nick` are in the source's encoding and `after` is in the destination's,
    // while `format` and `prefix` are in Windows-1252 whatever the two hubs use.
    struct EncodingCase {
        const char* name;
        E source;
        E destination;
        std::string line;
        std::string after;
        std::string format = std::string(kDefaultFormat);
        std::string prefix = "Main";
        std::uint16_t message_length = 400;
        std::string source_nick = "srcbot";  // in the source's encoding
    };
    // Three bytes in UTF-8 but the single byte 0x80 in Windows-1252.
    const std::string euro_utf8 = "\xE2\x82\xAC";
    // A character the destination cannot hold becomes one '?', and so does a broken byte: in
    // "x\xC3 y" the space cannot continue the character begun by 0xC3, so only 0xC3 is replaced
    // and the space stays.
    const EncodingCase cases[] = {
        {"UTF-8 accents and euro sign to Windows-1252", E::Utf8, E::Windows1252,
         "<alice> \xC3\xA4\xC3\xB6\xC3\xBC " + euro_utf8 + "|", "<bot> Main: <alice> \xE4\xF6\xFC \x80|"},
        {"Windows-1252 to UTF-8", E::Windows1252, E::Utf8, "<alice> caf\xE9|", "<bot> Main: <alice> caf\xC3\xA9|"},
        {"Cyrillic nick and text, UTF-8 to Windows-1251", E::Utf8, E::Windows1251,
         "<\xD0\x98\xD0\xB2> \xD0\x9F\xD1\x80|", "<bot> Main: <\xC8\xE2> \xCF\xF0|"},
        {"Cyrillic Windows-1252 cannot hold", E::Koi8R, E::Windows1252, "<a> \xF0\xD2 ok|", "<bot> Main: <a> ?" "? ok|"},
        {"broken UTF-8 becomes ? and the line goes on", E::Utf8, E::Windows1251, "<a> x\xC3 y\xFF|",
         "<bot> Main: <a> x? y?|"},
        {"UTF-8 into UTF-8 is checked: a broken byte becomes ?", E::Utf8, E::Utf8, "<a> \xC3\xA4\xFF|",
         "<bot> Main: <a> \xC3\xA4?|"},
        {"ASCII into UTF-8 is a plain copy", E::Utf8, E::Utf8, "<a> plain|", "<bot> Main: <a> plain|"},
        {"the bot's nick on a UTF-8 hub is written once", E::Utf8, E::Utf8, "<a> hi|",
         "<bot> Bj\xC3\xB8rn: hi|", "%[mynick]: %[msg]", "Main", 400, "Bj\xC3\xB8rn"},
        {"the bot's nick on a Windows-1251 hub, into UTF-8", E::Windows1251, E::Utf8, "<a> hi|",
         "<bot> \xD0\x98\xD0\xB2: hi|", "%[mynick]: %[msg]", "Main", 400, "\xC8\xE2"},
        {"the Windows-1252 prefix and format reach a UTF-8 hub in UTF-8", E::Utf8, E::Utf8, "<a> hi|",
         "<bot> M\xC3\xBCnchen \xC2\xBB <a> hi|", "%[halias] \xBB <%[nick]> %[msg]", "M\xFCnchen"},
        {"the byte limit counts the destination's bytes", E::Windows1252, E::Utf8,
         "<a> " + std::string(15, '\xE9') + "|", "<bot> " + [] {
             // The limit of 20 is spent on converted text: each "\xE9" of the source grows to two
             // bytes, so ten of the fifteen characters fit.
             std::string ten;
             for (int i = 0; i < 10; ++i) ten += "\xC3\xA9";
             return ten;
         }() + "|", "%[msg]", "Main", 20},
    };
    for (const EncodingCase& c : cases) {
        SCOPED_TRACE(c.name);
        set_hub_encoding(source.settings, c.source);
        set_hub_encoding(destination.settings, c.destination);
        source.prefix.assign(c.prefix);
        // The nick is converted from the source's encoding and not from Windows-1252 like the
        // prefix. Treating the UTF-8 nick "Bj\xC3\xB8rn" as Windows-1252 would encode it twice and
        // turn "\xC3\xB8" into "\xC3\x83\xC2\xB8".
        source.current_nick.assign(c.source_nick);
        state.settings.message_format.assign(c.format);
        state.settings.message_length = c.message_length;
        set_queue(destination, "");

        relay(c.line);

        EXPECT_EQ(queue(), c.after);
    }
}

TEST_F(RelayLine, InPixelsACharacterCountsItsWindows1252Byte) {
    state.settings.measure_flags = measure::kMessageInPixels;
    state.settings.message_format.assign("%[msg]");
    // With every other width at 1 the total is exact: 6 for the opening, 5 and 7 make 18. If the
    // UTF-8 bytes were measured instead, the 100 of 0xC3 would pass the limit at the first
    // character.
    for (auto& width : state.settings.width_table) width = 1;
    state.settings.width_table[0xE4] = 5;  // "\xE4"
    state.settings.width_table['?'] = 7;   // what Cyrillic counts as
    state.settings.width_table[0xC3] = 100;  // UTF-8 lead bytes are never measured as bytes
    set_hub_encoding(source.settings, HubEncoding::Utf8);
    set_hub_encoding(destination.settings, HubEncoding::Utf8);
    // The opening "<bot> " is 6 pixels; then a 5, a 7 (the cap of 18 is reached: it stays), and no more.
    state.settings.message_length = 18;
    relay("<a> \xC3\xA4\xD0\xAF\xC3\xA4|");
    EXPECT_EQ(queue(), "<bot> \xC3\xA4\xD0\xAF|");
}

TEST_F(RelayLine, TheQueuesBoundNeverSplitsACharacter) {
    set_hub_encoding(source.settings, HubEncoding::Windows1252);
    set_hub_encoding(destination.settings, HubEncoding::Utf8);
    state.settings.message_format.assign("%[msg]");
    // 16,373 queued: "<bot> " leaves one byte of room, too little for a two-byte character.
    set_queue(destination, filler_command(16373));
    // Each character is one byte here, but the room is compared with its two bytes in UTF-8.
    // Neither is written, and the bar closes an empty command at 16,380 bytes.
    relay("<a> \xE9\xE9|");
    EXPECT_EQ(queue(), filler_command(16373) + "<bot> |");
}

TEST_F(RelayLine, ForbiddenWordsSeeTheLineInWindows1252) {
    // The list is in Windows-1252, one word to a line. The "\xC3\xA9" of the relayed line matches
    // only after it has been converted to "\xE9".
    state.settings.forbidden_words_all.assign("caf\xE9\r\n");
    set_hub_encoding(source.settings, HubEncoding::Utf8);
    relay("<a> caf\xC3\xA9 au lait|");
    EXPECT_EQ(queue(), "") << "the UTF-8 line holds the forbidden word";
    relay("<a> tea|");
    EXPECT_EQ(queue(), "<bot> Main: <a> tea|");
}

TEST_F(RelayLine, RelaySumStopsAtABarInACopiedPart) {
    state.settings.message_format.assign("A|B %[msg]");
    relay("<alice> hello|");
    EXPECT_EQ(queue(), "<bot> A|B hello|");
    // The bar copied from the format already ends a command, so the first command in the queue is
    // "<bot> A", and the sum covers just that although "B hello" is queued behind it.
    EXPECT_EQ(destination.relay_sum.load(), byte_sum("<bot> A"));
}

TEST_F(RelayLine, FiltersForbiddenWords) {
    struct FilterCase {
        const char* name;
        std::string destination_words;
        std::string source_words;
        bool can_spam;
        std::string line;
        bool relayed;
    };
    const FilterCase cases[] = {
        {"a clean line", "", "", false, "<alice> hello|", true},
        {"the list for all hubs", "", "", false, "<alice> see www.example|", false},
        {"the nick is tested too", "", "", false, "<dchubber> hello|", false},
        {"the destination's list", "rude\r\n", "", false, "<alice> so RUDE|", false},
        {"the source's list plays no part", "", "hello\r\n", false, "<alice> hello|", true},
        {"the bot can spam the destination", "rude\r\n", "", true, "<alice> rude www.example|", true},
        {"a notice is never filtered", "rude\r\n", "", false, "rude is now known as www.example|", true},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        destination.settings.forbidden_words.assign(c.destination_words);
        source.settings.forbidden_words.assign(c.source_words);
        destination.settings.flags = c.can_spam ? hub_flag::kCanSpam : 0u;
        set_queue(destination, "");
        // A marker that a dropped line must leave in place. It works only while no relayed row
        // sums to 77 itself, so check this when adding a row.
        destination.relay_sum = 77;

        relay(c.line);

        EXPECT_EQ(!queue().empty(), c.relayed);
        EXPECT_EQ(destination.relay_sum.load() != 77, c.relayed);
    }
}

TEST_F(RelayLine, WakesTheDestinationsWorker) {
    // The descriptor is opened before the relay so that there is something for the wake-up to
    // signal.
    const int fd = destination.wake.open_fd();
    ASSERT_GE(fd, 0);

    relay("<alice> hello|");

    pollfd waiting{fd, POLLIN, 0};
    // A timeout of 0 does not wait: the descriptor must already be readable when relay_line
    // returns.
    EXPECT_EQ(::poll(&waiting, 1, 0), 1);
}

// Every queue holds whole chat commands spoken by its bot.
bool holds_whole_commands(std::string_view queue, std::string_view opening) {
    while (!queue.empty()) {
        const std::size_t bar = queue.find('|');
        // Bytes without a closing bar are a command cut short. A remainder shorter than the
        // opening makes substr return less, so it fails the comparison. An empty queue passes.
        if (bar == std::string_view::npos || queue.substr(0, opening.size()) != opening) return false;
        queue.remove_prefix(bar + 1);
    }
    return true;
}

// Four hub workers relay into each other's hubs at once while each hub's
// worker sends its queue and the window thread edits the settings the relay reads.
TEST(RelayLineThreads, WorkersRelayIntoEachOthersHubsAtOnce) {
    // Each source relays 150 lines to the three other hubs, so every queue is offered 450 lines by
    // three threads in competition.
    constexpr int kHubs = 4;
    constexpr int kLinesPerSource = 150;
    GlobalState state;
    apply_defaults(state);
    WordListCache word_lists;
    TextConversion conversion;
    std::array<Hub, kHubs> hubs;
    for (int k = 0; k < kHubs; ++k) {
        // Each bot has its own nick, so a command that lands in the wrong queue is recognised by
        // its opening.
        hubs[k].current_nick.assign("bot" + std::to_string(k));
        hubs[k].settings.alias.assign("hub" + std::to_string(k));
        compute_hub_prefix(state.settings, hubs[k]);
    }

    // Tells the draining threads and the window thread when to stop: they loop until the last
    // source has counted itself out.
    std::atomic<int> sources_running{kHubs};
    std::atomic<bool> malformed{false};
    std::vector<std::thread> threads;
    for (int k = 0; k < kHubs; ++k) {
        threads.emplace_back([&, k] {
            for (int n = 0; n < kLinesPerSource; ++n) {
                const std::string line = "<user" + std::to_string(n) + "> line " + std::to_string(n) + "|";
                for (int d = 0; d < kHubs; ++d) {
                    if (d != k) relay_line(state, word_lists, conversion, hubs[d], hubs[k], line);
                }
            }
            --sources_running;
        });
        threads.emplace_back([&, k] {  // this hub's worker sending its queue
            const std::string opening = "<bot" + std::to_string(k) + "> ";
            while (sources_running > 0) {
                // Checking and clearing happen under one hold of the lock. If it were released
                // between them, a line added in that gap would be erased unchecked. The guard ends
                // with each round, which lets the relays in again.
                SendLockGuard guard(hubs[k]);
                SendBuffer& queue = guard.buffer();
                if (queue.length > 16383 ||
                    !holds_whole_commands(std::string_view(queue.bytes.data(), queue.length), opening)) {
                    // The threads only raise this atomic flag, and the main thread asserts on it
                    // once they have all been joined.
                    malformed = true;
                }
                clear_queue(queue);
            }
        });
    }
    threads.emplace_back([&] {  // the window thread
        for (int round = 0; sources_running > 0; ++round) {
            // A relay may meet either format, so the test checks the opening and the closing bar
            // of the commands but not the text between them.
            state.settings.message_format.assign(round % 2 == 0 ? "%[hname] %[msg]" : "%[halias]: <%[nick]> %[msg]");
            state.settings.forbidden_words_all.assign(round % 2 == 0 ? "line 7\r\n" : "dchub\r\n");
            // Rewrites the hubs' prefixes while the relays are reading them.
            for (Hub& hub : hubs) compute_hub_prefix(state.settings, hub);
        }
    });
    for (std::thread& thread : threads) thread.join();

    EXPECT_FALSE(malformed);
    for (int k = 0; k < kHubs; ++k) {
        // A drainer can stop before the last lines arrive, so what is left in each queue is
        // checked here, after the joins.
        const std::string rest = queued(hubs[k]);
        EXPECT_TRUE(holds_whole_commands(rest, "<bot" + std::to_string(k) + "> ")) << rest;
    }
}

}  // namespace
}  // namespace hw
