// Under Windows another program (an editor, a virus scanner, a backup tool) may hold
// "notes.json" open for a moment; a save waits briefly for it instead of failing.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <thread>

#include "vl-app/src/notes_store.h"
#include "vl-app/tests/notes_fixture.h"

namespace vl {
namespace {

HANDLE hold(const std::filesystem::path& path) {
    // Readers may share it; nobody may rename or delete it meanwhile.
    return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST(NotesHeldFile, SaveWaitsForABriefHoldAndFailsCleanlyOnALongOne) {
    test::TempDir dir;
    test::NotesRecorder rec;
    test::write_bytes(dir / "notes.json", R"({"labels":[],"notes":[]})");

    HANDLE h = hold(dir / "notes.json");
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    std::thread release([h] {
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        CloseHandle(h);
    });
    EXPECT_EQ(note_action(dir.path(), "labelAdd", "", "Brief", rec.services()), std::nullopt);
    release.join();
    EXPECT_EQ(test::read_bytes(dir / "notes.json"), R"({"labels":["Brief"],"notes":[]})");

    h = hold(dir / "notes.json");
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(note_action(dir.path(), "labelAdd", "", "Long", rec.services()), "notes_save_failed");
    CloseHandle(h);
    EXPECT_EQ(test::read_bytes(dir / "notes.json"), R"({"labels":["Brief"],"notes":[]})");
    EXPECT_FALSE(std::filesystem::exists(dir / "notes.json.tmp"));
}

}  // namespace
}  // namespace vl
