// The settings file against a golden image written here byte by byte from the
// file's offset table, independently of the code under test.

#include "core/settings_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "core/defaults.h"
#include "support/temp_folder.h"

namespace hw {
namespace {

using test::read_file_bytes;
using test::TempFolder;
using test::write_file_bytes;

// Little-endian writes at absolute offsets of a byte image.
void put16(std::string& image, std::size_t at, std::uint16_t v) {
    // Single bytes are stored, so odd offsets such as 11 need no special care. 0x1234 at offset 8
    // puts 0x34 at 8 and 0x12 at 9, an order that the cut files below depend on.
    image[at] = static_cast<char>(v & 0xFF);
    image[at + 1] = static_cast<char>(v >> 8);
}
void put32(std::string& image, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) image[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void put_text(std::string& image, std::size_t at, const std::string& text) {
    // No NUL is copied. The image starts out all zeros, and that ends each text.
    std::memcpy(image.data() + at, text.data(), text.size());
}

struct GoldenHub {
    std::string address, alias, hub_name, nick, password, prefix_text;
    std::uint32_t flags;
    std::string ignored_nicks, forbidden_words;
};

const GoldenHub kGoldenHubs[] = {
    {"dchub://first.example:411", "First", "The First Hub", "relay", "secret", "[1]", 0x7F,
     "Hub-Security\r\nbadguy\r\n", "spam\r\n"},
    {"10.0.0.2:4111", "Second", "", "bot", "", "", 0x43, "", "casino\r\nwww.\r\n"},
};

// The whole file: magic, a global block with every field set to an unusual value
// (options with bits 5 and 6, odd-offset 16-bit fields, reserved and font_style
// bytes), and the two hubs above. Bytes after a text's NUL are left non-zero in
// `reserved` to show they are carried.
std::string golden_file() {
    // 17691 is the global block up to 17687 plus the four-byte hub count; each hub record adds
    // 17200 bytes.
    std::string image(17691 + 2 * 17200, '\0');
    put_text(image, 0, "#C1#");
    put32(image, 4, 0x000000E7);   // options: bits 0,1,2,5,6,7
    put16(image, 8, 0x1234);       // reconnect_seconds
    image[10] = 1;                 // ban_options
    put16(image, 11, 0xA1B2);      // prefix_size (odd offset)
    put16(image, 13, 0x001F);      // measure_flags (odd offset)
    put16(image, 15, 777);         // message_length
    put16(image, 17, 9);           // max_lines
    put16(image, 19, 3);           // flood_count
    put16(image, 21, 0xFFFF);      // flood_period
    // k * 257 puts k in both bytes, so each width is different and the last, 255 * 257 = 65535, is
    // the largest a 16-bit field holds.
    for (int k = 0; k < 256; ++k) put16(image, 23 + 2 * k, static_cast<std::uint16_t>(k * 257));
    for (int k = 0; k < 256; ++k) image[535 + k] = static_cast<char>(255 - k);  // reserved, no NUL rule
    put_text(image, 791, "Bold Italic");
    put_text(image, 1047, "[%[hname]] %[nick]: %[msg]");
    put_text(image, 1303, "alice\r\nbob\r\n");
    put_text(image, 9495, "foo\r\nbar\r\n");
    put32(image, 17687, 2);
    for (std::size_t i = 0; i < 2; ++i) {
        // Records follow each other without gaps: the first starts at 17691, the second at 34891.
        const std::size_t r = 17691 + 17200 * i;
        const GoldenHub& h = kGoldenHubs[i];
        put_text(image, r + 0, h.address);
        put_text(image, r + 256, h.alias);
        put_text(image, r + 356, h.hub_name);
        put_text(image, r + 612, h.nick);
        put_text(image, r + 662, h.password);
        put_text(image, r + 712, h.prefix_text);
        put32(image, r + 812, h.flags);
        put_text(image, r + 816, h.ignored_nicks);
        put_text(image, r + 9008, h.forbidden_words);
    }
    return image;
}

TEST(SettingsFile, GoldenFileLoadsEveryFieldAndSavesTheSameBytes) {
    TempFolder folder;
    const std::string path = folder.file("Hubweaver.dat");
    const std::string golden = golden_file();
    write_file_bytes(path, golden);

    GlobalState state;
    load_settings(state, path);
    const GlobalSettings& s = state.settings;
    EXPECT_EQ(s.options.load(), 0xE7u);
    EXPECT_EQ(s.reconnect_seconds.load(), 0x1234);
    EXPECT_EQ(s.ban_options.load(), 1);
    EXPECT_EQ(s.prefix_size.load(), 0xA1B2);
    EXPECT_EQ(s.measure_flags.load(), 0x1F);
    EXPECT_EQ(s.message_length.load(), 777);
    EXPECT_EQ(s.max_lines.load(), 9);
    EXPECT_EQ(s.flood_count.load(), 3);
    EXPECT_EQ(s.flood_period.load(), 0xFFFF);
    for (int k = 0; k < 256; ++k) EXPECT_EQ(s.width_table[k].load(), k * 257) << "width of " << k;
    EXPECT_EQ(s.font_style.str(), "Bold Italic");
    EXPECT_EQ(s.message_format.str(), "[%[hname]] %[nick]: %[msg]");
    EXPECT_EQ(s.ignored_nicks_all.str(), "alice\r\nbob\r\n");
    EXPECT_EQ(s.forbidden_words_all.str(), "foo\r\nbar\r\n");

    ASSERT_EQ(state.hubs.count(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const HubSettings& h = state.hubs.at(i)->settings;
        const GoldenHub& want = kGoldenHubs[i];
        SCOPED_TRACE("hub " + std::to_string(i));
        EXPECT_EQ(h.address.str(), want.address);
        EXPECT_EQ(h.alias.str(), want.alias);
        EXPECT_EQ(h.hub_name.str(), want.hub_name);
        EXPECT_EQ(h.nick.str(), want.nick);
        EXPECT_EQ(h.password.str(), want.password);
        EXPECT_EQ(h.prefix_text.str(), want.prefix_text);
        EXPECT_EQ(h.flags.load(), want.flags);
        EXPECT_EQ(h.ignored_nicks.str(), want.ignored_nicks);
        EXPECT_EQ(h.forbidden_words.str(), want.forbidden_words);
        const Hub& hub = *state.hubs.at(i);
        // The file holds settings only, so a loaded hub must start with the run-time values of a
        // hub that no worker has touched.
        EXPECT_EQ(hub.load_state(), hub_state::kNotConnected);
        EXPECT_EQ(hub.command.load(), WorkerCommand::Run);
        EXPECT_FALSE(hub.worker_running.load());
    }

    ASSERT_TRUE(save_settings(state, path));
    // Comparing the whole file also covers what was not checked field by field above, such as the
    // reserved bytes.
    EXPECT_EQ(read_file_bytes(path), golden);
}

TEST(SettingsFile, DefaultsWithNoFileAndTheirSavedSize) {
    TempFolder folder;
    const std::string path = folder.file("Hubweaver.dat");
    GlobalState state;
    load_settings(state, path);
    EXPECT_EQ(state.hubs.count(), 0u);
    ASSERT_TRUE(save_settings(state, path));
    const std::string saved = read_file_bytes(path);
    // With no hubs the file ends right after the count.
    ASSERT_EQ(saved.size(), 17691u);
    EXPECT_EQ(saved.substr(0, 4), "#C1#");
    // 245 does not fit a signed char, so without the cast the comparison could see a negative
    // number.
    EXPECT_EQ(static_cast<unsigned char>(saved[4]), 245);         // options
    EXPECT_EQ(saved.substr(17687, 4), std::string(4, '\0'));      // count
    // The format is 27 characters long; the 28th byte checks its NUL. The word list below is
    // checked the same way with 52 + 1 bytes.
    EXPECT_EQ(saved.substr(1047, 28), std::string("%[halias]: <%[nick]> %[msg]") + '\0');
    EXPECT_EQ(saved.substr(9495, 53), std::string(kDefaultForbiddenWords) + '\0');
}

// What a damaged file leaves: the fields that may change and how many hubs load.
struct DamagedCase {
    const char* name;
    std::string bytes;
    // The first two fields after the magic, where some of the files are cut. They show which bytes
    // were read and which kept their default, 245 and 30.
    std::uint32_t options;
    std::uint16_t reconnect_seconds;
    std::size_t hubs;
};

std::string golden_prefix(std::size_t n) { return golden_file().substr(0, n); }

std::string with_count(std::uint32_t count, std::size_t record_bytes) {
    std::string image = golden_prefix(17687);
    // Growing the image adds zeros, so a record is blank except for the address written below.
    image.resize(17691 + record_bytes, '\0');
    put32(image, 17687, count);
    // Each record that starts inside the image gets an address, even one that is cut short: 25800
    // bytes give addresses at 17691 and 34891. With no record bytes the loop does not run.
    for (std::size_t at = 17691; at < image.size(); at += 17200) put_text(image, at, "host:411");
    return image;
}

TEST(SettingsFile, DamagedFiles) {
    // Bytes that are present replace the defaults one by one. A cut at 9 bytes leaves only the low
    // byte of reconnect_seconds: the default 30 is 0x001E, and 0x34 over its low byte gives
    // 0x0034. A count cut to two bytes still reads as 2, and both hubs load although no record
    // follows. A wrong magic leaves all defaults in place. A huge count is bounded: records found
    // in the file load, and then at most kMaxRecordsPastEnd empty ones.
    const DamagedCase cases[] = {
        {"empty", "", 245, 30, 0},
        {"three bytes", "#C1", 245, 30, 0},
        {"foreign fourth byte", "#C1$" + golden_prefix(17691).substr(4), 245, 30, 0},
        {"magic only", "#C1#", 245, 30, 0},
        {"global block cut inside options", golden_prefix(6), 0x00E7, 30, 0},
        {"global block cut inside reconnect", golden_prefix(9), 0xE7, 0x0034, 0},
        {"global block cut before its end", golden_prefix(17686), 0xE7, 0x1234, 0},
        {"no count", golden_prefix(17687), 0xE7, 0x1234, 0},
        {"count cut to two bytes", golden_prefix(17689), 0xE7, 0x1234, 2},
        {"count 3 with 1.5 records", with_count(3, 17200 + 8600), 0xE7, 0x1234, 3},
        {"count 4294967295 with no records", with_count(0xFFFFFFFF, 0), 0xE7, 0x1234, kMaxRecordsPastEnd},
        {"count 4294967295 with two records", with_count(0xFFFFFFFF, 2 * 17200), 0xE7, 0x1234,
         2 + kMaxRecordsPastEnd},
    };
    for (const DamagedCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string path = folder.file("Hubweaver.dat");
        write_file_bytes(path, c.bytes);
        GlobalState state;
        load_settings(state, path);
        EXPECT_EQ(state.settings.options.load(), c.options);
        EXPECT_EQ(state.settings.reconnect_seconds.load(), c.reconnect_seconds);
        EXPECT_EQ(state.hubs.count(), c.hubs);
        EXPECT_EQ(read_file_bytes(path), c.bytes) << "loading must not touch the file";
    }
}

TEST(SettingsFile, RecordCutShortKeepsZerosAndLaterRecordsAreEmpty) {
    TempFolder folder;
    const std::string path = folder.file("Hubweaver.dat");
    // The cut falls 400 bytes into the second record. The address at 0 and the alias at 256 are
    // whole, hub_name from 356 is partly there, and nick at 612 and flags at 812 are gone.
    std::string image = golden_file().substr(0, 17691 + 17200 + 400);  // second record cut inside hub_name
    // The count is raised to 3, so the third record lies wholly past the end of the file.
    put32(image, 17687, 3);
    write_file_bytes(path, image);
    GlobalState state;
    load_settings(state, path);
    ASSERT_EQ(state.hubs.count(), 3u);
    EXPECT_EQ(state.hubs.at(0)->settings.nick.str(), "relay");
    const HubSettings& cut = state.hubs.at(1)->settings;
    EXPECT_EQ(cut.address.str(), "10.0.0.2:4111");
    EXPECT_EQ(cut.alias.str(), "Second");
    EXPECT_EQ(cut.nick.str(), "");
    // What the cut took away reads as zero.
    EXPECT_EQ(cut.flags.load(), 0u);
    const HubSettings& empty = state.hubs.at(2)->settings;
    EXPECT_EQ(empty.address.str(), "");
    // Encoding the record compares all 17200 bytes at once, so no field of an empty record can
    // hold a leftover or a default.
    EXPECT_EQ(encode_hub_settings(empty), std::vector<std::uint8_t>(17200, 0));
}

TEST(SettingsFile, SaveReplacesAReadOnlyFile) {
    TempFolder folder;
    const std::string path = folder.file("Hubweaver.dat");
    write_file_bytes(path, "old");
    // Opening this file for writing would fail for an ordinary user. Putting a new file in its
    // place needs write permission on the folder only, so the save must still succeed.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    GlobalState state;
    load_settings(state, path);
    ASSERT_TRUE(save_settings(state, path));
    // "old" has no valid magic, so the state saved is the defaults without hubs, which is 17691
    // bytes.
    EXPECT_EQ(read_file_bytes(path).size(), 17691u);
}

// Saves in a child process whose file-size limit stops the new file half-way:
// the one way to make a write fail that also holds for root.
bool save_with_file_size_limit(const std::string& path, rlim_t limit) {
    // The limit is set in a child because it would otherwise stay on the test process and could
    // break later writes. The child leaves through _exit, so it neither runs on into the remaining
    // tests nor flushes output buffers copied from the parent.
    const pid_t child = ::fork();
    // By default SIGXFSZ ends the process. Once it is ignored, a write beyond the limit returns an
    // error instead, and save_settings gets the chance to report it.
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit small{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &small);
        GlobalState state;
        load_settings(state, path);
        ::_exit(save_settings(state, path) ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal counts as a failed save, just like one that exits with 1.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(SettingsFile, FailedSaveReportsFailureAndLeavesTheOldFileWhole) {
    TempFolder folder;
    const std::string path = folder.file("Hubweaver.dat");
    const std::string old = golden_file();
    write_file_bytes(path, old);

    // The loaded state has two hubs and needs 17691 + 2 * 17200 = 52091 bytes, far beyond the
    // limit of 4096.
    EXPECT_FALSE(save_with_file_size_limit(path, 4096)) << "a new file cut short must not count as saved";
    EXPECT_EQ(read_file_bytes(path), old);

    if (::geteuid() != 0) {  // root writes into read-only folders
        // Without write permission on the folder no new file can be created there. The mode is put
        // back afterwards so that the folder can be cleaned up.
        ASSERT_EQ(::chmod(folder.path().c_str(), 0555), 0);
        GlobalState state;
        EXPECT_FALSE(save_settings(state, path));
        ::chmod(folder.path().c_str(), 0755);
        EXPECT_EQ(read_file_bytes(path), old);
    }
    // Only the settings file may remain. The count comes after the failed saves, so it covers a
    // file cut short as well as one that could not be created.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1)
        << "no temporary file is left behind";

    GlobalState state;
    // A missing folder is reported as a failure.
    EXPECT_FALSE(save_settings(state, folder.file("missing-folder/Hubweaver.dat")));
}

TEST(SettingsFile, RoundTripKeepsHubOrderAndFieldsOfManyHubs) {
    TempFolder folder;
    const std::string path = folder.file("Hubweaver.dat");
    GlobalState first;
    load_settings(first, path);
    for (int i = 0; i < 5; ++i) {
        Hub* hub = first.hubs.create();
        ASSERT_NE(hub, nullptr);
        // Address and flags both carry the index, so a hub that came back in another place would
        // show in the loop below.
        hub->settings.address.assign("hub" + std::to_string(i) + ":411");
        hub->settings.flags = static_cast<std::uint32_t>(i);
        first.hubs.link_at_tail(*hub);
    }
    ASSERT_TRUE(save_settings(first, path));
    GlobalState second;
    load_settings(second, path);
    ASSERT_EQ(second.hubs.count(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(second.hubs.at(i)->settings.address.str(), "hub" + std::to_string(i) + ":411");
        EXPECT_EQ(second.hubs.at(i)->settings.flags.load(), static_cast<std::uint32_t>(i));
    }
    // Comparing the encoded images also covers the global settings and the hub fields that the
    // loop does not look at.
    EXPECT_EQ(encode_settings_file(first), encode_settings_file(second));
}

}  // namespace
}  // namespace hw
