// The lock between processes on one data folder.
#include <gtest/gtest.h>

#include <chrono>

#include "vl-app/src/file_lock.h"
#include "vl-app/tests/settings_fixture.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace vl {
namespace {

using namespace std::chrono_literals;

TEST(FileLock, OneHolderAtATimeBoundedWaitAndAClearReason) {
    test::TempDir dir;
    const auto path = lock_path_for(dir / "notes.json");
    EXPECT_EQ(path.filename().string(), "notes.json.lock");
    std::optional<FileLock> first = FileLock::acquire(path, 0ms);
    ASSERT_TRUE(first.has_value());
    // Each holding is its own, even within one process: a second waits, then gives up.
    std::string why;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(FileLock::acquire(path, 60ms, &why).has_value());
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 60ms);
    EXPECT_NE(why.find("held by another process"), std::string::npos) << why;
    // Moved, it is still held; released, the next one has it at once.
    std::optional<FileLock> moved = std::move(first);
    first.reset();
    EXPECT_FALSE(FileLock::acquire(path, 0ms).has_value());
    moved.reset();
    EXPECT_TRUE(FileLock::acquire(path, 0ms).has_value());
    // A folder that does not exist: no lock file, said so.
    EXPECT_FALSE(FileLock::acquire(dir / "missing" / "x.lock", 0ms, &why).has_value());
    EXPECT_NE(why.find("cannot open"), std::string::npos) << why;
}

#ifndef _WIN32
TEST(FileLock, AnotherProcessHoldsItUntilItIsKilled) {
    test::TempDir dir;
    const auto path = lock_path_for(dir / "velmora4.json");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto held = FileLock::acquire(path, 0ms);
        const char c = held ? 'y' : 'n';
        (void)!write(ready[1], &c, 1);
        for (;;) pause();
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    EXPECT_FALSE(FileLock::acquire(path, 50ms).has_value());
    // A killed holder leaves nothing to clear: the system drops its lock.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_TRUE(FileLock::acquire(path, 1000ms).has_value());
    close(ready[0]);
    close(ready[1]);
}
#endif

}  // namespace
}  // namespace vl
