#include <gtest/gtest.h>

#include "vl-app/src/notes_list.h"
#include "vl-app/tests/notes_fixture.h"

namespace vl {
namespace {

using test::TempDir;
using test::read_bytes;
using test::write_bytes;

constexpr const char* kBom = "\xEF\xBB\xBF";

TEST(NotesFormat, Blocks) {
    const struct {
        const char* note;
        const char* block;
    } cases[] = {
        {R"({"created":"2026-12-15T08:30:00Z","label":"Work","done":1,"text":"call Anna"})",
         "2026-12-15 08:30:00 \u00B7 Work \u00B7 \u2713\r\ncall Anna\r\n\r\n"},
        {R"({"created":"2026-12-15T08:30:00Z","label":"","done":2,"text":"t"})", "2026-12-15 08:30:00\r\nt\r\n\r\n"},
        {R"({"created":"2026-12-15T08:30:00ZZ","done":1.0,"text":"a\nb"})",
         "2026-12-15 08:30:00 \u00B7 \u2713\r\na\nb\r\n\r\n"},
        {R"({"created":5,"label":7,"done":"1","text":null})", "\r\n\r\n\r\n"},
        {R"({"label":"L"})", " \u00B7 L\r\n\r\n\r\n"},
        {R"("loose")", "\r\n\r\n\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(format_note(Json::parse(c.note)), c.block);
    }
}

TEST(NotesExport, NewestFirstStableAndMissingLast) {
    const Json notes = Json::parse(R"([
        {"id":"old","created":"2026-01-01T00:00:00Z"},
        {"id":"none1"},
        {"id":"same1","created":"2026-06-01T00:00:00Z"},
        {"id":"new","created":"2026-12-01T00:00:00Z"},
        {"id":"none2","created":3},
        {"id":"same2","created":"2026-06-01T00:00:00Z"}])");
    std::vector<std::string> ids;
    for (const Json* n : notes_newest_first(notes)) ids.push_back((*n)["id"]);
    EXPECT_EQ(ids, (std::vector<std::string>{"new", "same1", "same2", "old", "none1", "none2"}));
}

TEST(NotesExport, FileBytesRevealAndReplace) {
    TempDir dir;
    test::PageRecorder rec;
    std::filesystem::create_directory(dir / "Docs");
    rec.documents = dir / "Docs";
    const NotesPage page = rec.page(dir.path());
    const std::filesystem::path file = dir / "Docs" / "Velmora notes 2026-12-15.txt";

    handle_note_message(page, "export", "", "");
    EXPECT_EQ(read_bytes(file), kBom);
    EXPECT_EQ(rec.revealed, std::vector<std::filesystem::path>{file});

    write_bytes(dir / "notes.json", R"({"labels":[],"notes":[
        {"id":"a","created":"2026-12-01T10:00:00Z","text":"first","label":"Дом"},
        {"id":"b","text":"undated"},
        {"id":"c","created":"2026-12-14T09:05:01Z","text":"second","done":1}]})");
    handle_note_message(page, "export", "", "");
    EXPECT_EQ(read_bytes(file), std::string(kBom) +
                                    "2026-12-14 09:05:01 \u00B7 \u2713\r\nsecond\r\n\r\n"
                                    "2026-12-01 10:00:00 \u00B7 Дом\r\nfirst\r\n\r\n"
                                    "\r\nundated\r\n\r\n");
    EXPECT_EQ(rec.revealed.size(), 2u);
    EXPECT_EQ(rec.emitted.size(), 2u);
    EXPECT_TRUE(rec.store.logged.empty());
}

TEST(NotesExport, FailuresAreLoggedAndTheListStillPushed) {
    TempDir dir;
    for (int variant = 0; variant < 2; ++variant) {
        test::PageRecorder rec;
        if (variant == 1) rec.documents = dir / "no-such-folder";  // never created
        handle_note_message(rec.page(dir.path()), "export", "", "");
        EXPECT_EQ(rec.store.logged, std::vector<std::string>{"notes_export_failed"});
        EXPECT_TRUE(rec.revealed.empty());
        EXPECT_EQ(rec.emitted.size(), 1u);
        EXPECT_FALSE(std::filesystem::exists(dir / "no-such-folder"));
    }
}

TEST(NotesCalendar, LinksAcceptedRefusedOrFailing) {
    const std::string good = "https://calendar.example.com/calendar/render?action=TEMPLATE&text=Call%20Anna";
    const struct {
        std::string link;
        bool accepted;
        bool open_fails;
        const char* logged;  // nullptr: nothing
        bool marked;
    } cases[] = {
        {good, true, false, nullptr, true},
        {good, true, true, "notes_calendar_open_failed", false},
        {"https://calendar.example.com/", true, false, nullptr, true},
        {"https://calendar.example.com", false, false, "notes_calendar_refused", false},
        {"https://calendar.example.com.evil.test/x", false, false, "notes_calendar_refused", false},
        {"http://calendar.example.com/x", false, false, "notes_calendar_refused", false},
        {"HTTPS://calendar.example.com/x", false, false, "notes_calendar_refused", false},
        {good + " --flag", false, false, "notes_calendar_refused", false},
        {good + "\n", false, false, "notes_calendar_refused", false},
        {good + "\x1F", false, false, "notes_calendar_refused", false},
        {"", false, false, "notes_calendar_refused", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        TempDir dir;
        test::PageRecorder rec;
        if (c.open_fails) rec.open_failure = "shell_5";
        write_bytes(dir / "notes.json", R"({"labels":[],"notes":[{"id":"a","text":"Call Anna"}]})");
        handle_note_message(rec.page(dir.path()), "calendar", "a", c.link);
        EXPECT_EQ(calendar_link_accepted(c.link, "calendar.example.com"), c.accepted);
        EXPECT_EQ(rec.opened, c.accepted ? std::vector<std::string>{c.link} : std::vector<std::string>{});
        EXPECT_EQ(rec.store.logged, c.logged ? std::vector<std::string>{c.logged} : std::vector<std::string>{});
        EXPECT_EQ(test::notes_json(dir.path())["notes"][0].contains("calendar"), c.marked);
        ASSERT_EQ(rec.emitted.size(), 1u);
        EXPECT_EQ(rec.emitted[0].payload["notes"][0].contains("calendar"), c.marked);
    }
}

TEST(NotesBranch, ListCopyAndChanges) {
    TempDir dir;
    test::PageRecorder rec;
    const NotesPage page = rec.page(dir.path());
    write_bytes(dir / "notes.json", R"({"labels":["L"],"notes":[{"id":"a","text":"alpha"},{"id":"b","text":5}],"x":1})");

    handle_note_message(page, "list", "", "");
    ASSERT_EQ(rec.emitted.size(), 1u);
    EXPECT_EQ(rec.emitted[0].window, "settings");
    EXPECT_EQ(rec.emitted[0].event, "ui");
    EXPECT_EQ(compact_json(rec.emitted[0].payload),
              R"({"labels":["L"],"notes":[{"id":"a","text":"alpha"},{"id":"b","text":5}],"op":"notes","open":""})");

    handle_note_message(page, "copy", "a", "");
    handle_note_message(page, "copy", "b", "");        // no text: nothing copied
    handle_note_message(page, "copy", "missing", "");  // nothing happens
    EXPECT_EQ(rec.clipboard, std::vector<std::string>{"alpha"});
    EXPECT_EQ(rec.emitted.size(), 1u);  // copy never pushes

    handle_note_message(page, "delete", "missing", "");
    handle_note_message(page, "bogus?", "a", "");
    handle_note_message(page, "pin", "a", "");
    EXPECT_EQ(rec.store.logged, (std::vector<std::string>{"note_missing", "note_unknown_bogus"}));
    ASSERT_EQ(rec.emitted.size(), 4u);
    EXPECT_EQ(rec.emitted[3].payload["notes"][0]["pinned"], 1);

    push_notes(page, "b");
    EXPECT_EQ(rec.emitted.back().payload["open"], "b");
}

TEST(NotesBranch, UnreadableFileLoggedOnceAndListStillPushed) {
    TempDir dir;
    test::PageRecorder rec;
    std::filesystem::create_directory(dir / "notes.json");
    handle_note_message(rec.page(dir.path()), "pin", "a", "");
    EXPECT_EQ(rec.store.logged, std::vector<std::string>{"notes_unreadable"});
    ASSERT_EQ(rec.emitted.size(), 1u);
    EXPECT_EQ(rec.emitted[0].payload["notes"], Json::array());
    EXPECT_TRUE(std::filesystem::is_directory(dir / "notes.json"));
}

TEST(NotesExport, DocumentsFolderOfThisSystem) {
#ifdef _WIN32
    const auto folder = documents_folder();
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->is_absolute());
#else
    const char* old = std::getenv("HOME");
    const std::string saved = old ? old : "";
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(documents_folder(), std::filesystem::path("/home/someone/Documents"));
    unsetenv("HOME");
    EXPECT_EQ(documents_folder(), std::nullopt);
    if (old) setenv("HOME", saved.c_str(), 1);
#endif
}

TEST(NotesExport, FileNameFromTheUtcDate) {
    EXPECT_EQ(export_file_name(test::at_dec15()), "Velmora notes 2026-12-15.txt");
}

}  // namespace
}  // namespace vl
