// The settings folder's lock: one holder at a time, let go when the holder ends.

#include "platform/folder_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "support/temp_folder.h"

namespace hw::platform {
namespace {

// Both takes come from this one process, so the lock must keep two holders apart within a process
// as well as between processes.
TEST(FolderLock, OneHolderAtATime) {
    test::TempFolder folder;
    std::string problem;
    FolderLock first = FolderLock::take(folder.path().string(), 0, problem);
    ASSERT_TRUE(first.held()) << problem;
    FolderLock second = FolderLock::take(folder.path().string(), 50, problem);
    EXPECT_FALSE(second.held());
    EXPECT_TRUE(second.held_elsewhere());
    EXPECT_NE(problem.find("another Hubweaver runs on the folder"), std::string::npos) << problem;
    // Assigning an empty lock over `first` has to release it at once: the third take passes a wait
    // of 0, so it fails if the lock is still held.
    first = FolderLock();  // let go
    FolderLock third = FolderLock::take(folder.path().string(), 0, problem);
    EXPECT_TRUE(third.held());
}

TEST(FolderLock, AWaitingTakerGetsTheLockWhenTheHolderLetsGo) {
    test::TempFolder folder;
    std::string problem;
    // Kept behind a pointer so that the other thread can end the holder with `reset()` while this
    // thread is inside `take`.
    auto holder = std::make_unique<FolderLock>(FolderLock::take(folder.path().string(), 0, problem));
    ASSERT_TRUE(holder->held());
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        holder.reset();
    });
    const FolderLock waiter = FolderLock::take(folder.path().string(), 5000, problem);
    // The thread uses `holder` by reference, and destroying a thread that was not joined ends the
    // program, so nothing between its start and this join may return early.
    release.join();
    EXPECT_TRUE(waiter.held()) << problem;
}

TEST(FolderLock, AnotherProcessHoldingItKeepsItUntilItEnds) {
    test::TempFolder folder;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        std::string ignored;
        // `_exit` runs no destructors, so this lock is never released by its own code: only the
        // end of the process frees it.
        FolderLock lock = FolderLock::take(folder.path().string(), 0, ignored);
        const char held = lock.held() ? 'y' : 'n';
        (void)!::write(ready[1], &held, 1);
        ::usleep(300000);
        ::_exit(0);  // ends without letting go by hand
    }
    char held = 0;
    // The read blocks until the child has tried the lock, so the takes below cannot run before it.
    // A byte of 'n' means the child did not get the lock and the rest would prove nothing.
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    ASSERT_EQ(held, 'y');
    std::string problem;
    // The child still sleeps for about 300 ms after its byte, so a take that does not wait is
    // refused. The next one has a wait long enough to outlast the child.
    EXPECT_FALSE(FolderLock::take(folder.path().string(), 0, problem).held());
    EXPECT_TRUE(FolderLock::take(folder.path().string(), 5000, problem).held()) << problem;
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
}

// Whoever can write the folder may plant a link, a pipe or a folder in the
// lock's place: the lock refuses each and never creates or changes what a link names.
TEST(FolderLock, AnythingButAPlainFileIsRefused) {
    struct Case {
        const char* what;
        void (*plant)(const std::string& lock, const std::string& target);
        // A part of the message `take` must give, so each refusal is checked for its cause and not
        // just for failing.
        const char* says;
    };
    const Case cases[] = {
        {"a link to a file",
         [](const std::string& lock, const std::string& target) {
             test::write_file_bytes(target, "kept");
             std::filesystem::create_symlink(target, lock);
         },
         "is a link"},
        {"a link to a missing path",
         [](const std::string& lock, const std::string& target) {
             std::filesystem::create_symlink(target, lock);
         },
         "is a link"},
        {"a pipe",
         [](const std::string& lock, const std::string&) { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); },
         "not a plain file"},
        {"a folder",
         [](const std::string& lock, const std::string&) { std::filesystem::create_directory(lock); },
         "lock file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempFolder folder, elsewhere;
        // The target lies in a second folder, so a file made or changed through the link shows up
        // outside the locked one.
        const std::string target = elsewhere.file("target");
        c.plant(folder.file(kFolderLockName), target);
        std::string problem;
        // A blocking open of a pipe for only reading or only writing waits for the other end, so
        // with the pipe planted this call must still come back.
        const FolderLock lock = FolderLock::take(folder.path().string(), 0, problem);
        EXPECT_FALSE(lock.held());
        // A refusal is not a busy lock: the caller must be able to tell a bad lock file from
        // another holder.
        EXPECT_FALSE(lock.held_elsewhere());
        EXPECT_NE(problem.find(c.says), std::string::npos) << problem;
        // Either the target was never made, or it still reads "kept". An empty file created
        // through the link to the missing path would exist, read as "" and fail.
        EXPECT_TRUE(!std::filesystem::exists(target) || test::read_file_bytes(target) == "kept");
    }
}

TEST(FolderLock, TheLockFileIsPrivate) {
    test::TempFolder folder;
    const std::string path = folder.file(kFolderLockName);
    // The file is there before the lock is taken, because a mode passed when opening applies only
    // to a file being created: `take` has to tighten an existing one itself.
    test::write_file_bytes(path, "");
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);  // as an older version left it
    std::string problem;
    ASSERT_TRUE(FolderLock::take(folder.path().string(), 0, problem).held()) << problem;
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type bits: a plain file's 0100600 becomes 0600.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// The missing folder is reported, and not as held elsewhere.
TEST(FolderLock, AFolderThatIsNotThereSaysSo) {
    std::string problem;
    const FolderLock lock = FolderLock::take("/no/such/folder", 0, problem);
    EXPECT_FALSE(lock.held());
    EXPECT_FALSE(lock.held_elsewhere());
    EXPECT_NE(problem.find("cannot open the folder's lock file"), std::string::npos) << problem;
}

}  // namespace
}  // namespace hw::platform
