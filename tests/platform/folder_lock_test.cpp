// The settings folder's lock: one holder at a time, let go when the holder ends.

#include "platform/folder_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/temp_folder.h"

namespace hw::platform {
namespace {

// Both takers live in the same process, so the lock has to belong to its holder and not to the
// process. The record locks of fcntl, for example, would let the second taker in.
TEST(FolderLock, OneHolderAtATime) {
    test::TempFolder folder;
    std::string problem;
    FolderLock first = FolderLock::take(folder.path().string(), 0, problem);
    ASSERT_TRUE(first.held()) << problem;
    // Waits up to 50 ms and then gives up, as the first holder is still there.
    FolderLock second = FolderLock::take(folder.path().string(), 50, problem);
    EXPECT_FALSE(second.held());
    EXPECT_TRUE(second.held_elsewhere());
    EXPECT_NE(problem.find("another Hubweaver runs on the folder"), std::string::npos) << problem;
    first = FolderLock();  // let go
    FolderLock third = FolderLock::take(folder.path().string(), 0, problem);
    EXPECT_TRUE(third.held());
}

TEST(FolderLock, AWaitingTakerGetsTheLockWhenTheHolderLetsGo) {
    test::TempFolder folder;
    std::string problem;
    // Held by pointer so that the other thread can end the holder at a chosen moment.
    auto holder = std::make_unique<FolderLock>(FolderLock::take(folder.path().string(), 0, problem));
    ASSERT_TRUE(holder->held());
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        holder.reset();
    });
    // The wait of 5000 ms leaves ample room for the release after 100 ms.
    const FolderLock waiter = FolderLock::take(folder.path().string(), 5000, problem);
    release.join();
    EXPECT_TRUE(waiter.held()) << problem;
}

TEST(FolderLock, AnotherProcessHoldingItKeepsItUntilItEnds) {
    test::TempFolder folder;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // The child reports through the pipe once it has tried the lock; the parent's read blocks
    // until then, so its own attempts cannot come first.
    const pid_t child = ::fork();
    if (child == 0) {
        std::string ignored;
        FolderLock lock = FolderLock::take(folder.path().string(), 0, ignored);
        const char held = lock.held() ? 'y' : 'n';
        (void)!::write(ready[1], &held, 1);
        ::usleep(300000);
        ::_exit(0);  // ends without letting go by hand
    }
    char held = 0;
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    ASSERT_EQ(held, 'y');
    std::string problem;
    // Tried without waiting, while the child sleeps for 300 ms with the lock held. The next
    // attempt may wait longer than that sleep and succeeds when the child has ended.
    EXPECT_FALSE(FolderLock::take(folder.path().string(), 0, problem).held());
    EXPECT_TRUE(FolderLock::take(folder.path().string(), 5000, problem).held()) << problem;
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST(FolderLock, AFolderThatIsNotThereSaysSo) {
    std::string problem;
    const FolderLock lock = FolderLock::take("/no/such/folder", 0, problem);
    EXPECT_FALSE(lock.held());
    // Tells a folder that cannot be opened from one that another holder has locked.
    EXPECT_FALSE(lock.held_elsewhere());
    EXPECT_NE(problem.find("cannot open the folder's lock file"), std::string::npos) << problem;
}

}  // namespace
}  // namespace hw::platform
