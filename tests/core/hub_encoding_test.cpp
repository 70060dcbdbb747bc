/*
 * Checks that a hub's text encoding is kept in one byte of its flags, and that reading or changing
 * it disturbs no other bit. The same flags then go through save_settings and load_settings to show
 * that the file carries them unchanged. The last test ties the names a user may write to the
 * values stored there.
 */
#include "core/hub_encoding.h"

#include <gtest/gtest.h>

#include "core/global_state.h"
#include "core/settings_file.h"
#include "support/temp_folder.h"

namespace hw {
namespace {

// Setting replaces the whole byte and does not merge bits: 0x0147 holds 0x01 in bits 8 to 15, and
// choosing KOI8-R makes that 0x05, giving 0x0547. In the last row 0x7F is replaced the same way.
TEST(HubEncoding, LivesInBitsEightToFifteenAndLeavesTheOthersAlone) {
    const struct {
        const char* name;
        std::uint32_t flags;
        HubEncoding read;
        HubEncoding set;
        std::uint32_t after;
    } cases[] = {
        {"an older file's hub", 0x43, HubEncoding::Windows1252, HubEncoding::Utf8, 0x0143},
        {"UTF-8 to KOI8-R", 0x0147, HubEncoding::Utf8, HubEncoding::Koi8R, 0x0547},
        {"bits it does not know are kept", 0xABCD0242, HubEncoding::Windows1251, HubEncoding::Windows1252, 0xABCD0042},
        {"an unknown encoding reads as Windows-1252", 0x7F00, HubEncoding::Windows1252, HubEncoding::Iso8859_2, 0x0400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HubSettings settings;
        settings.flags = c.flags;
        EXPECT_EQ(hub_encoding(settings), c.read);
        set_hub_encoding(settings, c.set);
        EXPECT_EQ(settings.flags.load(), c.after);
        EXPECT_EQ(hub_encoding(settings), c.set);
    }
}

TEST(HubEncoding, TheSettingsFileKeepsEveryBitOfFlags) {
    test::TempFolder folder;
    const std::string path = folder.file("Hubweaver.dat");
    // The third value holds the unknown encoding 0x7F. It must come back as stored, so loading and
    // saving may not turn it into the fallback that hub_encoding reports.
    const std::uint32_t stored[] = {0x0000007F, 0x00000143, 0xFFFF7F43, 0x80000502};
    GlobalState first;
    load_settings(first, path);
    for (std::uint32_t flags : stored) {
        Hub* hub = first.hubs.create();
        ASSERT_NE(hub, nullptr);
        hub->settings.flags = flags;
        first.hubs.link_at_tail(*hub);
    }
    ASSERT_TRUE(save_settings(first, path));
    GlobalState second;
    load_settings(second, path);
    ASSERT_EQ(second.hubs.count(), std::size(stored));
    for (std::size_t i = 0; i < std::size(stored); ++i) {
        EXPECT_EQ(second.hubs.at(i)->settings.flags.load(), stored[i]) << "hub " << i;
    }
}

TEST(HubEncoding, NamesAsTheUserWritesThem) {
    EXPECT_EQ(encoding_named("utf-8"), HubEncoding::Utf8);
    EXPECT_EQ(encoding_named("WINDOWS-1251"), HubEncoding::Windows1251);
    EXPECT_EQ(encoding_named("koi8-r"), HubEncoding::Koi8R);
    EXPECT_EQ(encoding_named("latin-9"), std::nullopt);
    EXPECT_EQ(hub_encodings().front().encoding, HubEncoding::Windows1252);
    // Walking the table itself means an entry added later is checked too: its name must lead back
    // to its own encoding.
    for (const EncodingInfo& info : hub_encodings()) EXPECT_EQ(encoding_named(info.name), info.encoding);
}

}  // namespace
}  // namespace hw
