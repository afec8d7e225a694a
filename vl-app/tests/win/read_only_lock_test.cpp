// A lock file marked read-only (copied from a read-only medium, or left so by another
// account) still locks: LockFileEx needs only a read right on the handle.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>

#include "vl-app/src/file_lock.h"
#include "vl-app/src/notes_store.h"
#include "vl-app/tests/notes_fixture.h"

namespace vl {
namespace {

using namespace std::chrono_literals;

TEST(ReadOnlyLockFile, LocksAndNotesAreSaved) {
    test::TempDir dir;
    const auto path = lock_path_for(dir / "notes.json");
    test::write_bytes(path, "");
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
    {
        LockFailure failure = LockFailure::none;
        std::optional<FileLock> held = FileLock::acquire(path, 0ms, nullptr, &failure);
        ASSERT_TRUE(held.has_value());
        LockFailure second = LockFailure::none;
        EXPECT_FALSE(FileLock::acquire(path, 0ms, nullptr, &second).has_value());
        EXPECT_EQ(second, LockFailure::busy);
    }
    test::NotesRecorder rec;
    EXPECT_EQ(note_action(dir.path(), "labelAdd", "", "Work", rec.services()), std::nullopt);
    EXPECT_EQ(test::notes_json(dir.path())["labels"].size(), 1u);
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
}  // namespace vl
