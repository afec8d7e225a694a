// The lock between processes on one data folder.
#include <gtest/gtest.h>

#include <chrono>

#include "vl-app/src/file_lock.h"
#include "vl-app/tests/ordinary_user.h"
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

// A lock file this user may not write (left read-only, or by another account) still
// locks: through a read-only opening, or made anew when it cannot even be read. A folder
// that cannot be written is told as such, not as a lock held elsewhere.
TEST(FileLock, ALockFileTheUserCannotWriteStillLocks) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        // The lock file left there (unknown: none). As root the file is another account's
        // to the child, as a user our own: 0600 of root's is then 0000 of ours.
        fs::perms as_root, as_user;
        bool folder_read_only;
        bool locks;
    };
    const fs::perms none = fs::perms::unknown;
    const Case cases[] = {
        {"read-only lock file", fs::perms(0444), fs::perms(0444), false, true},
        {"unreadable lock file", fs::perms(0600), fs::perms(0000), false, true},
        {"read-only folder", none, none, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const fs::path folder = dir / "data";
        fs::create_directories(folder);
        const fs::path path = lock_path_for(folder / "notes.json");
        if (c.as_root != none) {
            test::write_bytes(path, "");
            fs::permissions(path, test::running_as_root() ? c.as_root : c.as_user);
        }
        fs::permissions(folder, c.folder_read_only ? fs::perms(0555) : fs::perms(0777));
        const int result = test::as_ordinary_user(dir.path(), [&] {
            LockFailure failure = LockFailure::none;
            std::optional<FileLock> held = FileLock::acquire(path, 0ms, nullptr, &failure);
            if (!c.locks) return failure == LockFailure::unavailable ? 0 : 1;
            if (!held) return 2;
            // And it excludes: a second holder is refused as busy.
            LockFailure second = LockFailure::none;
            if (FileLock::acquire(path, 0ms, nullptr, &second) || second != LockFailure::busy) return 3;
            return 0;
        });
        EXPECT_EQ(result, 0);
        fs::permissions(folder, fs::perms(0777));
    }
}
#endif

}  // namespace
}  // namespace vl
