// Where the Windows program keeps its settings when no folder is named: beside
// the executable while that folder can be written, else in the user's own folder.

#include "platform/paths_windows.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/paths.h"
#include "support/temp_folder.h"

namespace hw::platform {
namespace {

// A folder named in UTF-8, as the platform names them.
std::filesystem::path as_path(const std::string& utf8) { return std::u8string(utf8.begin(), utf8.end()); }

TEST(SettingsFolderChoice, AWritableProgramFolderKeepsTheSettingsAndTheCheckLeavesNothing) {
    const test::TempFolder folder;
    const std::string program_folder = folder.path().string();
    EXPECT_TRUE(folder_writable(program_folder));
    EXPECT_EQ(default_settings_folder(program_folder), program_folder);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

// Folders no file can be made in: the settings go to the user's own folder.
TEST(SettingsFolderChoice, AnUnwritableProgramFolderFallsBackToTheUsersFolder) {
    const test::TempFolder folder;
    test::write_file_bytes(folder.file("a file"), "x");
    const std::string own = user_settings_folder();
    ASSERT_FALSE(own.empty());
    EXPECT_TRUE(std::filesystem::is_directory(as_path(own)));
    EXPECT_EQ(as_path(own).filename(), "Hubweaver");
    for (const std::string& program_folder : {
             folder.file("missing"),             // not there (removed after the install)
             folder.file("a file"),              // a file where the folder should be
             std::string("Q:/no-such-drive"),    // a drive that is not there
         }) {
        SCOPED_TRACE(program_folder);
        EXPECT_FALSE(folder_writable(program_folder));
        EXPECT_EQ(default_settings_folder(program_folder), own);
    }
}

}  // namespace
}  // namespace hw::platform
