// Saves of the user's files when the folder is shared or hostile: two processes changing
// different settings, lock files the user cannot write, files that are links into another
// folder, saves that cannot happen (told to the user), and a peer stuck while it holds a
// lock (the main thread must not wait for it).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>

#include "vl-app/src/app_voice.h"
#include "vl-app/src/file_lock.h"
#include "vl-app/src/notes_store.h"
#include "vl-app/src/settings_file.h"
#include "vl-app/src/text_table.h"
#include "vl-app/src/ui/router.h"
#include "vl-app/src/ui/state.h"
#include "vl-app/src/ui/windows.h"
#include "vl-app/tests/app_fixture.h"
#include "vl-app/tests/notes_fixture.h"
#include "vl-app/tests/ordinary_user.h"
#include "vl-win/src/events.h"
#include "vl-win/src/sys/os.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace vl {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::read_bytes;
using test::TempDir;
using test::write_bytes;

Settings read_settings(const fs::path& dir) {
    auto r = read_settings_file(dir / std::string(kSettingsFile));
    const Settings* s = std::get_if<Settings>(&r);
    return s ? *s : Settings{};
}

TEST(SettingsMerge, OnlyThisProcessesChangesAreApplied) {
    Settings base = default_settings();
    base.keys["extra"] = "F9";
    Settings ours = base;
    ours.lang = "en";
    ours.voice.mode = "toggle";
    ours.keys["translate"] = "Ctrl+F10";  // rebound here
    ours.keys.erase("extra");              // and removed
    Settings disk = base;
    disk.theme = "light";
    disk.voice.sound = "none";             // another field of the same sub-record
    disk.keys["proofread"] = "Ctrl+F11";  // another process rebound another action
    disk.keys["note"] = "Ctrl+N";
    ours.keys["note"] = "Ctrl+M";  // both rebound it: this save is the later one
    const Settings merged = merge_settings_changes(base, ours, disk);
    EXPECT_EQ(merged.lang, "en");
    EXPECT_EQ(merged.theme, "light");
    EXPECT_EQ(merged.voice.mode, "toggle");
    EXPECT_EQ(merged.voice.sound, "none");
    EXPECT_EQ(merged.keys.at("translate"), "Ctrl+F10");
    EXPECT_EQ(merged.keys.at("proofread"), "Ctrl+F11");
    EXPECT_EQ(merged.keys.at("note"), "Ctrl+M");
    EXPECT_EQ(merged.keys.count("extra"), 0u);
    // Nothing changed here: the disk's record as it is.
    EXPECT_EQ(merge_settings_changes(base, base, disk), disk);
}

#ifndef _WIN32
// Both processes loaded the same file; one saves a change, then the other saves its own.
TEST(SettingsMerge, AnotherProcessesAcknowledgedChangeIsNotPutBack) {
    TempDir dir;
    LoadedSettings loaded = load_settings(dir.path());
    ASSERT_TRUE(loaded.on_disk);
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The other process: it read the file before the first save.
        char c = 0;
        if (read(go[0], &c, 1) != 1) _exit(2);
        Settings mine = loaded.settings;
        mine.lang = "en";
        _exit(save_settings(mine, dir.path()) ? 0 : 1);
    }
    Settings mine = loaded.settings;
    mine.theme = "light";
    ASSERT_TRUE(save_settings(mine, dir.path()));
    ASSERT_EQ(write(go[1], "g", 1), 1);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const Settings after = read_settings(dir.path());
    EXPECT_EQ(after.theme, "light");
    EXPECT_EQ(after.lang, "en");
    // A later save here keeps the other's change too, though this record never had it.
    mine.layout = false;
    ASSERT_TRUE(save_settings(mine, dir.path()));
    EXPECT_EQ(read_settings(dir.path()).lang, "en");
    EXPECT_FALSE(read_settings(dir.path()).layout);
    close(go[0]);
    close(go[1]);
}

// A lock file left read-only (or by another account) no longer stops every save; a
// folder that cannot be written is told as a failed save, not as a lock held elsewhere.
TEST(LockFiles, ReadOnlyLockFilesAndAReadOnlyFolderAsAnOrdinaryUser) {
    TempDir dir;
    const fs::path data = dir / "data";
    fs::create_directories(data);
    write_bytes(data / "notes.json", R"({"labels":[],"notes":[{"id":"a","text":"x"}],"v":1})");
    write_bytes(data / "velmora4.json", serialize_settings(default_settings()));
    for (const char* lock : {"notes.json.lock", "velmora4.json.lock"}) {
        write_bytes(data / lock, "");
        fs::permissions(data / lock, fs::perms(0444));
    }
    fs::permissions(data, fs::perms(0777));
    fs::permissions(data / "notes.json", fs::perms(0666));
    fs::permissions(data / "velmora4.json", fs::perms(0666));
    const int writable = test::as_ordinary_user(dir.path(), [&] {
        test::NotesRecorder rec;
        if (note_action(data, "pin", "a", "", rec.services())) return 1;
        if (!add_voice_note(data, "new", 1, false, rec.services())) return 2;
        Settings s = default_settings();
        s.lang = "en";
        if (!save_settings(s, data)) return 3;
        return 0;
    });
    EXPECT_EQ(writable, 0);
    EXPECT_EQ(test::notes_json(data)["notes"].size(), 2u);
    EXPECT_EQ(read_settings(data).lang, "en");

    // The folder itself read-only, with no lock files in it.
    const fs::path closed = dir / "closed";
    fs::create_directories(closed);
    write_bytes(closed / "notes.json", R"({"labels":[],"notes":[{"id":"a","text":"x"}],"v":1})");
    fs::permissions(closed, fs::perms(0555));
    const int refused = test::as_ordinary_user(dir.path(), [&] {
        test::NotesRecorder rec;
        if (note_action(closed, "pin", "a", "", rec.services()) != std::optional<std::string>("notes_save_failed")) {
            return 1;
        }
        for (const std::string& code : rec.logged) {
            if (code == "notes_locked") return 2;
        }
        SaveFailure failure = SaveFailure::none;
        if (save_settings(default_settings(), closed, {}, &failure) || failure != SaveFailure::failed) return 3;
        return 0;
    });
    EXPECT_EQ(refused, 0);
    fs::permissions(closed, fs::perms(0777));
}
#endif

// A data file that is a link into another folder (a synced one) stays a link: the save
// goes to the file it points at, with no temporary file left in either folder.
TEST(LinkedFiles, SavesGoThroughTheLinkAndKeepIt) {
    TempDir dir;
    const fs::path data = dir / "data";
    const fs::path synced = dir / "synced";
    fs::create_directories(data);
    fs::create_directories(synced / "deep");
    write_bytes(synced / "velmora4.json", serialize_settings(default_settings()));
    write_bytes(synced / "notes.json", R"({"labels":[],"notes":[],"v":1})");
    write_bytes(synced / "deep" / "words.tsv", "old\t1\n");
    std::error_code ec;
    fs::create_symlink(synced / "velmora4.json", data / "velmora4.json", ec);
    if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
    // notes.json relative, words.tsv through a chain of two links.
    fs::create_symlink(fs::path("..") / "synced" / "notes.json", data / "notes.json");
    fs::create_symlink(fs::path("deep") / "words.tsv", synced / "words-link");
    fs::create_symlink(synced / "words-link", data / "words.tsv");

    LoadedSettings loaded = load_settings(data);
    ASSERT_EQ(loaded.steps, std::vector<std::string>{"loaded"});
    Settings s = loaded.settings;
    s.theme = "light";
    ASSERT_TRUE(save_settings(s, data));
    test::NotesRecorder rec;
    ASSERT_EQ(note_action(data, "labelAdd", "", "Work", rec.services()), std::nullopt);
    // The word counts are written with a temporary file of their own name.
    ASSERT_TRUE(sys::write_file_durably(data / "words.tsv", "new\t2\n", data / "words.tsv.tmp").ok());

    for (const char* name : {"velmora4.json", "notes.json", "words.tsv"}) {
        EXPECT_TRUE(fs::is_symlink(data / name)) << name;
    }
    EXPECT_TRUE(fs::is_symlink(synced / "words-link"));
    EXPECT_EQ(read_settings(synced).theme, "light");
    EXPECT_EQ(test::notes_json(synced)["labels"], Json::array({"Work"}));
    EXPECT_EQ(read_bytes(synced / "deep" / "words.tsv"), "new\t2\n");
    for (const fs::path& folder : {data, synced, synced / "deep"}) {
        for (const auto& e : fs::directory_iterator(folder)) {
            EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
        }
    }
}

// ---------------------------------------------------------------------------------------
// The application: a save that cannot happen is told, and a stuck peer does not hold the
// main thread.

struct OnSim : test::AppOnSim {
    // One page message on the main thread, as the page sends it; how long the main
    // thread spent on it.
    std::chrono::milliseconds send(const std::string& msg) {
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_TRUE(shell->post_and_wait(
            [&] { (void)app::handle_command(*shell, "settings", "ui_send", Json{{"msg", msg}}.dump()); }));
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
    }
    bool open_settings() {
        app::show_settings_window(*shell);
        return test::eventually([&] { return sim->window("settings").has_value(); }) &&
               (std::this_thread::sleep_for(50ms), true);
    }
    std::vector<std::string> pills() const {
        std::vector<std::string> out;
        for (const auto& e : sim->emits()) {
            if (e.label == "pill" && e.event == "pill") out.push_back(e.payload);
        }
        return out;
    }
    // The last notes list sent to the settings page.
    Json last_notes() const {
        Json last;
        for (const auto& e : sim->emits()) {
            const Json p = Json::parse(e.payload, nullptr, false);
            if (e.label == "settings" && p.is_object() && p.value("op", "") == "notes") last = p;
        }
        return last;
    }
    // Notices whose text is `text` (read from the payload: a path's backslashes are
    // escaped there).
    std::size_t pills_with(std::string_view text) const {
        std::size_t n = 0;
        for (const std::string& p : pills()) {
            const Json j = Json::parse(p, nullptr, false);
            n += j.is_object() && j.value("text", "") == text;
        }
        return n;
    }
};

TEST(SaveFailures, TheFirstFailedSaveIsToldWithTheFolderAndTheNotesPageSaysSo) {
    OnSim a;
    // A folder that cannot be written, as root sees it too: every settings write fails,
    // and the notes lock file cannot be made (a folder stands in its place).
    a.services.settings.write_file = [](const fs::path&, std::string_view) { return false; };
    write_bytes(a.home / "notes.json", R"({"labels":[],"notes":[{"id":"a","text":"x"}],"v":1})");
    fs::create_directories(a.home / "notes.json.lock");
    write_bytes(a.home / "velmora4.json", serialize_settings(default_settings()));
    ASSERT_TRUE(a.start());
    ASSERT_TRUE(a.open_settings());
    EXPECT_TRUE(app::build_ui_state(*a.app())["saveFailed"].is_null());

    a.send(R"({"op":"set","key":"ui.theme","value":"light"})");
    const std::string folder = sys::path_to_utf8(a.home.path());
    const std::string told = fill_text(lookup_text("ru", "pill.saveFailed"), folder);
    ASSERT_TRUE(test::eventually([&] { return a.pills_with(told) == 1; })) << told;
    const Json state = app::build_ui_state(*a.app());
    EXPECT_EQ(state["saveFailed"]["folder"], folder);
    EXPECT_EQ(read_settings(a.home.path()).theme, "dark");

    // The notes page is told its change did not reach the disk, and the log says why.
    a.send(R"({"op":"note","do":"pin","id":"a"})");
    const Json notes = a.last_notes();
    EXPECT_EQ(notes.value("notSaved", ""), "notes_save_failed") << notes.dump();
    EXPECT_EQ(test::occurrences(test::read_text(a.log()), "notes_locked"), 0u);
    // Told once a session: later failures add no notice.
    a.send(R"({"op":"set","key":"ui.theme","value":"dark"})");
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(a.pills_with(told), 1u);
}

// The saves made off the pages tell the same first failure: a dictated note that could
// not be stored, and the word counts the engine writes on its own thread. A folder in
// place of the file each write needs stands for a folder that cannot be written (root
// ignores permission bits).
TEST(SaveFailures, AVoiceNoteAndTheWordCountsThatCannotBeSavedAreTold) {
    struct Case {
        const char* name;
        const char* blocked;  // made a folder in the data folder
        std::function<void(OnSim&)> save;
    };
    const Case cases[] = {
        {"voice note", "notes.json.lock",
         [](OnSim& a) {
             auto app = a.app();
             EXPECT_EQ(app::app_voice_services(*a.shell, *app).add_voice_note("heard", 3, false), std::nullopt);
         }},
        {"word counts", "words.tsv.tmp",
         [](OnSim& a) {
             {
                 std::lock_guard lock(a.runtime->word_stats.lock);
                 win::WordStats& s = a.runtime->word_stats.stats;
                 s.counts["privet"] = 1;
                 s.changes = win::kStatsSaveEvery;
                 s.save_due = true;
             }
             // The next event the engine handles starts the due save.
             win::push_event(*a.runtime, InputEvent::Reset{});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnSim a;
        write_bytes(a.home / "notes.json", R"({"labels":[],"notes":[{"id":"a","text":"x"}],"v":1})");
        fs::create_directories(a.home / c.blocked);
        ASSERT_TRUE(a.start());
        EXPECT_TRUE(app::build_ui_state(*a.app())["saveFailed"].is_null());
        c.save(a);
        const std::string folder = sys::path_to_utf8(a.home.path());
        const std::string told = fill_text(lookup_text("ru", "pill.saveFailed"), folder);
        ASSERT_TRUE(test::eventually([&] { return a.pills_with(told) == 1; })) << told;
        EXPECT_EQ(app::build_ui_state(*a.app())["saveFailed"]["folder"], folder);
        // Nothing was put in place of the old files.
        EXPECT_EQ(test::notes_json(a.home.path())["notes"].size(), 1u);
        EXPECT_FALSE(fs::exists(a.home / "words.tsv"));
        // Told once: a second failure adds no notice.
        c.save(a);
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(a.pills_with(told), 1u);
    }
}

#ifndef _WIN32
// A peer holds both locks and is stopped (SIGSTOP): the start and a note action stay
// quick on the main thread; a settings change is saved once the peer is gone.
TEST(StuckPeer, AStoppedLockHolderDoesNotHoldTheMainThread) {
    OnSim a;
    write_bytes(a.home / "notes.json", R"({"labels":[],"notes":[{"id":"a","text":"x"}],"v":1})");
    write_bytes(a.home / "velmora4.json", serialize_settings(default_settings()));
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t peer = fork();
    ASSERT_GE(peer, 0);
    if (peer == 0) {
        auto s = FileLock::acquire(lock_path_for(a.home / "velmora4.json"), 0ms);
        auto n = FileLock::acquire(lock_path_for(a.home / "notes.json"), 0ms);
        const char c = s && n ? 'y' : 'n';
        (void)!write(ready[1], &c, 1);
        raise(SIGSTOP);
        for (;;) pause();
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');

    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(a.start());
    const auto started = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
    ASSERT_TRUE(a.open_settings());
    const auto noted = a.send(R"({"op":"note","do":"pin","id":"a"})");
    EXPECT_EQ(a.last_notes().value("notSaved", ""), "notes_locked");
    const auto set = a.send(R"({"op":"set","key":"ui.lang","value":"en"})");
    std::printf("stuck lock holder: start %lld ms, note action %lld ms, setting change %lld ms\n",
                static_cast<long long>(started.count()), static_cast<long long>(noted.count()),
                static_cast<long long>(set.count()));
    // Each wait that held the main thread was a full lock wait (3 s) before.
    EXPECT_LT(started, kFileLockWait);
    EXPECT_LT(noted, 1000ms);
    EXPECT_LT(set, 1000ms);

    // The peer dies: the change held up is saved off the main thread.
    kill(peer, SIGKILL);
    waitpid(peer, nullptr, 0);
    EXPECT_TRUE(test::eventually([&] { return read_settings(a.home.path()).lang == "en"; }, 5000ms));
    close(ready[0]);
    close(ready[1]);
}
#endif

}  // namespace
}  // namespace vl
