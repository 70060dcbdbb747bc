// The settings folder as an attacker leaves it and as an administrator meets
// it, through the real executable: links planted in the folder, root working
// on a folder another user owns, the files' modes, a folder others can write,
// and a full disk.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "program.h"
#include "support/temp_folder.h"

namespace hw {
namespace {

using test::run;

// A user with no account: whoever owns the folder, as far as the program can tell.
constexpr uid_t kOtherUser = 54321;

struct stat status_of(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info;
}

std::vector<std::string> in_folder(const test::TempFolder& folder, const std::vector<std::string>& words) {
    std::vector<std::string> all{"--dir", folder.path().string()};
    all.insert(all.end(), words.begin(), words.end());
    return all;
}

// The service's user plants a link in its folder; root runs a command there.
TEST(PlantedLinks, RootNeverFollowsThem) {
    if (::geteuid() != 0) GTEST_SKIP() << "the attack needs root running the command";
    struct Case {
        const char* planted;  // the name the link takes in the folder
        bool target_exists;   // a file of root's, or a path where none is yet
        std::vector<std::string> command;
    };
    const Case cases[] = {
        {"Hubweaver.lock", true, {"status"}},
        {"Hubweaver.lock", false, {"hubs", "list"}},
        {"Hubweaver.dat", true, {"hubs", "list"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.planted) + (c.target_exists ? " to a file" : " to a missing path"));
        test::TempFolder folder, elsewhere;
        const std::string target = elsewhere.file("shadow");
        if (c.target_exists) {
            test::write_file_bytes(target, "root:secret\n");
            ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
        }
        ASSERT_EQ(::symlink(target.c_str(), folder.file(c.planted).c_str()), 0);
        ASSERT_EQ(::chown(folder.path().c_str(), kOtherUser, kOtherUser), 0);

        const test::CommandResult result = run(in_folder(folder, c.command));
        EXPECT_NE(result.status, 0) << result.out;
        EXPECT_NE(result.err.find("is a link"), std::string::npos) << result.err;
        if (c.target_exists) {
            const struct stat after = status_of(target);
            EXPECT_EQ(after.st_uid, 0u);
            EXPECT_EQ(after.st_mode & 07777, 0600u);
            EXPECT_EQ(test::read_file_bytes(target), "root:secret\n");
        } else {
            EXPECT_FALSE(std::filesystem::exists(target));
        }
    }
}

TEST(RootInAnotherUsersFolder, WorksAsItsOwner) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    test::TempFolder folder;
    ASSERT_EQ(::chown(folder.path().c_str(), kOtherUser, kOtherUser), 0);
    const test::CommandResult added =
        run(in_folder(folder, {"hubs", "add", "hub.example", "--password-stdin"}), "pw\n");
    ASSERT_EQ(added.status, 0) << added.err;
    for (const char* name : {"Hubweaver.dat", "Hubweaver.lock"}) {
        const struct stat info = status_of(folder.file(name));
        EXPECT_EQ(info.st_uid, kOtherUser) << name;
        EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
    }
}

// The settings file holds hub passwords: private whatever the umask, or stricter when made so.
TEST(SettingsFile, IsWrittenPrivate) {
    test::TempFolder folder;
    const std::string data = folder.file("Hubweaver.dat");
    ASSERT_EQ(run(in_folder(folder, {"hubs", "add", "one.example"})).status, 0);
    EXPECT_EQ(status_of(data).st_mode & 0777, 0600u);
    ASSERT_EQ(::chmod(data.c_str(), 0644), 0);  // as an older version left it
    ASSERT_EQ(run(in_folder(folder, {"hubs", "add", "two.example"})).status, 0);
    EXPECT_EQ(status_of(data).st_mode & 0777, 0600u);
    ASSERT_EQ(::chmod(data.c_str(), 0400), 0);
    ASSERT_EQ(run(in_folder(folder, {"hubs", "add", "three.example"})).status, 0);
    EXPECT_EQ(status_of(data).st_mode & 0777, 0400u);
}

TEST(Bridge, RefusesAFolderOthersCanWrite) {
    for (const mode_t mode : {0770, 0707}) {
        test::TempFolder folder;
        ASSERT_EQ(::chmod(folder.path().c_str(), mode), 0);
        const test::CommandResult result = run(in_folder(folder, {"--headless"}));
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find("chmod go-w '" + folder.path().string() + "'"), std::string::npos)
            << result.err;
        EXPECT_FALSE(std::filesystem::exists(folder.file("Hubweaver.sock")));
    }
}

// A folder on a filesystem too small for the settings file (17,691 bytes at least).
struct FullFolder {
    test::TempFolder folder;
    bool mounted = ::mount("tmpfs", folder.path().c_str(), "tmpfs", 0, "size=12k,mode=0700") == 0;
    ~FullFolder() {
        if (mounted) ::umount2(folder.path().c_str(), MNT_DETACH);
    }
};

TEST(DiskFull, AnOfflineChangeIsNotReportedAsMade) {
    FullFolder full;
    if (!full.mounted) GTEST_SKIP() << "cannot mount a small filesystem here";
    const test::CommandResult result = run(in_folder(full.folder, {"hubs", "add", "hub.example"}));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("No space left on device"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("added"), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(full.folder.file("Hubweaver.dat")));
}

TEST(DiskFull, ABridgeThatCannotSaveAtTheEndSaysWhy) {
    FullFolder full;
    if (!full.mounted) GTEST_SKIP() << "cannot mount a small filesystem here";
    test::TempFolder output_folder;
    const std::string output = output_folder.file("output");
    const pid_t bridge = test::spawn(in_folder(full.folder, {"--headless"}), output);
    test::stop(bridge);
    EXPECT_EQ(test::wait_status(bridge), 1);
    EXPECT_NE(test::read_file_bytes(output).find("No space left on device"), std::string::npos)
        << test::read_file_bytes(output);
}

}  // namespace
}  // namespace hw
