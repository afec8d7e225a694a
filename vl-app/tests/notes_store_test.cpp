#include <gtest/gtest.h>


#include "vl-app/src/notes_store.h"
#include "vl-app/tests/notes_fixture.h"
#include "vl-core/src/text.h"

namespace vl {
namespace {

using test::TempDir;
using test::read_bytes;
using test::write_bytes;

constexpr const char* kTwoNotes =
    R"({"labels":["Home"],"notes":[{"id":"a","text":"one","pinned":0,"done":0},{"id":"b","text":"two"}],"v":1})";

TEST(NotesLoad, MissingFileIsTheEmptyDocumentQuietly) {
    TempDir dir;
    test::NotesRecorder rec;
    EXPECT_EQ(compact_json(load_notes(dir.path(), rec.services())), R"({"labels":[],"notes":[],"v":1})");
    EXPECT_TRUE(rec.logged.empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "notes.json"));
}

TEST(NotesLoad, LeadingMarksAreDroppedAndNotWrittenBack) {
    TempDir dir;
    test::NotesRecorder rec;
    write_bytes(dir / "notes.json", std::string("\xEF\xBB\xBF\xEF\xBB\xBF") + kTwoNotes);
    const NotesFile doc = load_notes(dir.path(), rec.services());
    ASSERT_EQ(doc["notes"].size(), 2u);
    ASSERT_EQ(note_action(dir.path(), "pin", "b", "", rec.services()), std::nullopt);
    EXPECT_EQ(read_bytes(dir / "notes.json").substr(0, 2), "{\"");
    EXPECT_TRUE(rec.logged.empty());
}

// Content that cannot be used is renamed aside with the UTC stamp; a second one in the
// same second does not replace the first.
TEST(NotesLoad, UnusableContentIsSetAside) {
    const std::vector<std::string> cases = {
        "[]", "plain", R"({"notes":{}})", R"({"labels":[]})", "{\"notes\":[]", std::string("{\"notes\":[\"\xC3\"]}"),
        std::string("\xFF\xFE{\0\"\0", 6),  // UTF-16
    };
    for (const std::string& content : cases) {
        SCOPED_TRACE(content);
        TempDir dir;
        test::NotesRecorder rec;
        write_bytes(dir / "notes.json", content);
        EXPECT_EQ(compact_json(load_notes(dir.path(), rec.services())), R"({"labels":[],"notes":[],"v":1})");
        EXPECT_EQ(rec.logged, std::vector<std::string>{"notes_file_broken"});
        EXPECT_FALSE(std::filesystem::exists(dir / "notes.json"));
        EXPECT_EQ(read_bytes(dir / "notes.json.broken-20261215T083000Z"), content);
    }
    TempDir dir;
    test::NotesRecorder rec;
    write_bytes(dir / "notes.json", "first");
    load_notes(dir.path(), rec.services());
    write_bytes(dir / "notes.json", "second");
    ASSERT_EQ(add_voice_note(dir.path(), "new", 3, false, rec.services()).has_value(), true);
    EXPECT_EQ(read_bytes(dir / "notes.json.broken-20261215T083000Z"), "first");
    EXPECT_EQ(read_bytes(dir / "notes.json.broken-20261215T083000Z-2"), "second");
    EXPECT_EQ(test::notes_json(dir.path())["notes"].size(), 1u);
}

// A file that exists but cannot be read is the user's notes all the same: nothing is set
// aside and no change is saved over it.
TEST(NotesLoad, UnreadableFileIsLeftAlone) {
    TempDir dir;
    test::NotesRecorder rec;
    std::filesystem::create_directory(dir / "notes.json");
    write_bytes(dir / "notes.json" / "inside", "x");
    EXPECT_EQ(load_notes(dir.path(), rec.services())["notes"].size(), 0u);
    EXPECT_EQ(note_action(dir.path(), "labelAdd", "", "Work", rec.services()), "notes_unreadable");
    EXPECT_EQ(add_voice_note(dir.path(), "text", 1, false, rec.services()), std::nullopt);
    EXPECT_EQ(rec.logged, (std::vector<std::string>{"notes_unreadable", "notes_unreadable"}));
    EXPECT_EQ(rec.writes, 0);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "notes.json"));
    EXPECT_EQ(read_bytes(dir / "notes.json" / "inside"), "x");
    EXPECT_TRUE(test::broken_files(dir.path()).empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "notes.json.tmp"));
}

TEST(NotesLoad, ShapeWithoutLabelsOrVersion) {
    TempDir dir;
    test::NotesRecorder rec;
    write_bytes(dir / "notes.json", R"({"notes":[]})");
    EXPECT_EQ(compact_json(load_notes(dir.path(), rec.services())), R"({"labels":[],"notes":[]})");
    write_bytes(dir / "notes.json", R"({"labels":"x","notes":[]})");
    ASSERT_EQ(note_action(dir.path(), "labelAdd", "", "A", rec.services()), std::nullopt);
    EXPECT_EQ(read_bytes(dir / "notes.json"), R"({"labels":["A"],"notes":[]})");
}

// Members the store does not know survive a change; the file is compact with sorted keys.
TEST(NotesSave, UnknownMembersKeptSortedCompact) {
    TempDir dir;
    test::NotesRecorder rec;
    write_bytes(dir / "notes.json",
                "{ \"zz\": {\"b\": [1.5, null, \"q\"], \"a\": true},\n \"notes\": [ {\"id\": \"a\", \"x\": -3, "
                "\"pinned\": 0}, 7, \"loose\" ], \"labels\": [\"L\"], \"v\": 2 }");
    ASSERT_EQ(note_action(dir.path(), "pin", "a", "", rec.services()), std::nullopt);
    EXPECT_EQ(read_bytes(dir / "notes.json"),
              R"({"labels":["L"],"notes":[{"id":"a","pinned":1,"x":-3},7,"loose"],"v":2,"zz":{"a":true,"b":[1.5,null,"q"]}})");
}

TEST(NotesSave, FailedSaveKeepsTheFileAndSaysSo) {
    TempDir dir;
    test::NotesRecorder rec;
    write_bytes(dir / "notes.json", kTwoNotes);
    rec.fail_writes = true;
    EXPECT_EQ(note_action(dir.path(), "delete", "a", "", rec.services()), "notes_save_failed");
    EXPECT_EQ(add_voice_note(dir.path(), "text", 1, false, rec.services()), std::nullopt);
    EXPECT_EQ(rec.logged, (std::vector<std::string>{"notes_save_failed", "notes_save_failed"}));
    EXPECT_EQ(read_bytes(dir / "notes.json"), kTwoNotes);
}

TEST(NotesAction, ToggleTable) {
    struct Case {
        const char* before;  // the member's JSON, or nullptr for none
        int after;
    };
    const Case cases[] = {{"0", 1},   {"1", 0},    {"7", 0},   {nullptr, 1}, {"-1", 1},   {"1.5", 1},
                          {"\"1\"", 1}, {"2.0", 0}, {"null", 1}, {"true", 1},  {"0.99", 1}, {"1e300", 0}};
    for (const char* member : {"pinned", "done"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(member) + " " + (c.before ? c.before : "missing"));
            TempDir dir;
            test::NotesRecorder rec;
            std::string note = R"({"id":"a")";
            if (c.before) note += std::string(",\"") + member + "\":" + c.before;
            write_bytes(dir / "notes.json", "{\"notes\":[" + note + "}]}");
            ASSERT_EQ(note_action(dir.path(), member == std::string("pinned") ? "pin" : "done", "a", "", rec.services()),
                      std::nullopt);
            EXPECT_EQ(test::notes_json(dir.path())["notes"][0][member], c.after);
        }
    }
}

TEST(NotesAction, EditLabelDeleteCalendar) {
    TempDir dir;
    test::NotesRecorder rec;
    auto s = rec.services();
    write_bytes(dir / "notes.json", kTwoNotes);
    ASSERT_EQ(note_action(dir.path(), "edit", "a", "", s), std::nullopt);
    ASSERT_EQ(note_action(dir.path(), "edit", "b", "  two\r\nlines ", s), std::nullopt);
    const std::string cyrillic30 = "абвгдеёжзийклмнопрстуфхцчшщъыь";  // 30 characters
    ASSERT_EQ(char_count(cyrillic30), 30u);  // guards the fixture itself
    ASSERT_EQ(note_action(dir.path(), "label", "a", cyrillic30, s), std::nullopt);
    ASSERT_EQ(note_action(dir.path(), "calendar", "b", "ignored", s), std::nullopt);
    Json doc = test::notes_json(dir.path());
    EXPECT_EQ(doc["notes"][0]["text"], "");
    EXPECT_EQ(doc["notes"][0]["label"], "абвгдеёжзийклмнопрстуфхц");
    EXPECT_EQ(doc["notes"][1]["text"], "  two\r\nlines ");
    EXPECT_EQ(doc["notes"][1]["calendar"], 1);
    EXPECT_EQ(doc["labels"], Json::array({"Home"}));  // "label" leaves the list alone
    ASSERT_EQ(note_action(dir.path(), "delete", "a", "", s), std::nullopt);
    doc = test::notes_json(dir.path());
    ASSERT_EQ(doc["notes"].size(), 1u);
    EXPECT_EQ(doc["notes"][0]["id"], "b");
    EXPECT_TRUE(rec.logged.empty());
}

TEST(NotesAction, LabelAdd) {
    TempDir dir;
    test::NotesRecorder rec;
    auto s = rec.services();
    write_bytes(dir / "notes.json", R"({"labels":["Ёлка"],"notes":[]})");
    ASSERT_EQ(note_action(dir.path(), "labelAdd", "", "  Work\n", s), std::nullopt);
    EXPECT_EQ(rec.writes, 1);
    ASSERT_EQ(note_action(dir.path(), "labelAdd", "", "WORK", s), std::nullopt);
    ASSERT_EQ(note_action(dir.path(), "labelAdd", "", "ёЛКА", s), std::nullopt);
    ASSERT_EQ(note_action(dir.path(), "labelAdd", "", "   \t", s), std::nullopt);
    EXPECT_EQ(rec.writes, 4);  // saved even when nothing changed
    EXPECT_EQ(test::notes_json(dir.path())["labels"], Json::array({"Ёлка", "Work"}));
}

TEST(NotesAction, UnknownDoAndMissingId) {
    TempDir dir;
    test::NotesRecorder rec;
    write_bytes(dir / "notes.json", kTwoNotes);
    EXPECT_EQ(note_action(dir.path(), "zap!", "a", "", rec.services()), "note_unknown_zap");
    EXPECT_EQ(note_action(dir.path(), "ы-Pin 2", "a", "", rec.services()), "note_unknown_Pin2");
    EXPECT_EQ(note_action(dir.path(), "zap!", "missing", "", rec.services()), "note_missing");
    EXPECT_EQ(note_action(dir.path(), "pin", "A", "", rec.services()), "note_missing");
    EXPECT_EQ(note_action(dir.path(), "delete", "", "", rec.services()), "note_missing");
    EXPECT_EQ(rec.writes, 0);
    EXPECT_EQ(read_bytes(dir / "notes.json"), kTwoNotes);
}

TEST(NotesAdd, RecordAndIdFromTwoClockReadings) {
    TempDir dir;
    test::NotesRecorder rec;
    auto s = rec.services();
    // The second reading comes a little later, within the same second.
    int reading = 0;
    s.now = [&] { return test::at_dec15(reading++ == 0 ? 0 : 987654321); };
    const auto id = add_voice_note(dir.path(), "купить хлеб", 7, true, s);
    ASSERT_TRUE(id);
    const std::string sub = std::to_string((987654300LL) & 0xFFFFF);
    EXPECT_EQ(*id, "n20261215083000" + std::string(5 - std::min<std::size_t>(5, sub.size()), '0') + sub);
    EXPECT_EQ(read_bytes(dir / "notes.json"),
              R"({"labels":[],"notes":[{"created":"2026-12-15T08:30:00Z","done":0,"id":")" + *id +
                  R"(","label":"","partial":1,"pinned":0,"seconds":7,"source":"voice","text":"купить хлеб"}],"v":1})");
}

TEST(NotesAdd, IdForm) {
    using namespace std::chrono;
    // "n", 14 digits, then five to seven digits.
    auto has_form = [](const std::string& id) {
        return id.size() >= 20 && id.size() <= 22 && id[0] == 'n' &&
               id.find_first_not_of("0123456789", 1) == std::string::npos;
    };
    for (long long ns : {0LL, 100LL, 999999900LL, 1048575LL * 100, 123456789LL}) {
        const std::string id = note_id("2026-12-15T08:30:00Z", test::at_dec15(ns));
        EXPECT_TRUE(has_form(id)) << id;
        EXPECT_EQ(id.substr(1, 14), "20261215083000");
        EXPECT_EQ(std::stoll(id.substr(15)), (ns / 100 * 100) & 0xFFFFF) << id;
    }
    EXPECT_EQ(note_id("1969-12-31T23:59:59Z", system_clock::time_point{} - nanoseconds{500}), "n1969123123595900000");
    EXPECT_EQ(utc_text(system_clock::time_point{} + days{366} + seconds{3661}), "1971-01-02T01:01:01Z");
}

TEST(NotesText, CleanLabelAndFlatten) {
    EXPECT_EQ(clean_label("\t a\x01" "b \n"), "a b");
    EXPECT_EQ(clean_label("\u3000Work\u00A0"), "Work");
    EXPECT_EQ(clean_label(std::string(30, 'x')), std::string(24, 'x'));
    EXPECT_EQ(clean_label("ab" + std::string(23, ' ') + "cd"), "ab" + std::string(22, ' '));
    EXPECT_EQ(flatten_text("\ta\nb\x7F" "c\r\n"), "a b c");
    EXPECT_EQ(flatten_text("a\r\nb  c"), "a  b  c");
    EXPECT_EQ(flatten_text(" \u2028x\u2029 "), "x");
}

}  // namespace
}  // namespace vl
