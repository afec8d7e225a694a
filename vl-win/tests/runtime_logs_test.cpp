#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "vl-win/src/logs.h"
#include "vl-win/src/runtime_platform.h"
#include "vl-win/testsupport/runtime_testing.h"

namespace vl::win {
namespace {

using testing::log_codes;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

// "YYYY-MM-DD HH:MM:SS": digits where the pattern has 9, the separators as they stand.
bool is_stamp(std::string_view s) {
    constexpr std::string_view pattern = "9999-99-99 99:99:99";
    if (s.size() != pattern.size()) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (pattern[i] == '9' ? (s[i] < '0' || s[i] > '9') : s[i] != pattern[i]) return false;
    }
    return true;
}

// "t{digit}-{digits}", the lines the threads write.
bool is_thread_line(std::string_view s) {
    if (s.size() < 4 || s[0] != 't' || s[2] != '-') return false;
    return std::all_of(s.begin() + 3, s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

TEST(AppendCapped, FileAtTheCapTakesOneMoreLineAndOnePastItRotates) {
    TempDir dir;
    const auto log = dir / "correction.log";
    write_text(log, std::string(65536, 'a'));
    append_capped(log, "x", kCorrectionLogCap);
    EXPECT_EQ(std::filesystem::file_size(log), 65536u + 3);
    EXPECT_FALSE(std::filesystem::exists(dir / "correction.log.1"));

    write_text(dir / "correction.log.1", "older backup");
    write_text(log, std::string(65537, 'b'));
    append_capped(log, "fresh", kCorrectionLogCap);
    EXPECT_EQ(read_text(log), "fresh\r\n");
    EXPECT_EQ(read_text(dir / "correction.log.1"), std::string(65537, 'b'));  // the older backup replaced
}

TEST(AppendCapped, EditsRotateToTheLogExtension) {
    TempDir dir;
    write_text(dir / "edits.tsv", std::string(11, 'e'));
    append_capped(dir / "edits.tsv", "line", 10);
    EXPECT_EQ(read_text(dir / "edits.log.1"), std::string(11, 'e'));
    EXPECT_FALSE(std::filesystem::exists(dir / "edits.tsv.1"));
    EXPECT_EQ(read_text(dir / "edits.tsv"), "line\r\n");
}

TEST(AppendCapped, NoCapNeverRotatesAndAMissingFileIsCreated) {
    TempDir dir;
    append_capped(dir / "personal.txt", "word", kNoCap);
    append_capped(dir / "personal.txt", "other", kNoCap);
    EXPECT_EQ(read_text(dir / "personal.txt"), "word\r\nother\r\n");
    append_capped(dir / "missing" / "x.log", "lost", 10);  // a missing folder is ignored
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

TEST(AppendRotating, ShiftsEveryBackupAndDropsTheOldest) {
    TempDir dir;
    const auto log = dir / "events.jsonl";
    write_text(log, "current-over-cap");
    for (int k = 1; k <= 3; ++k) write_text(dir / ("events.jsonl." + std::to_string(k)), "backup" + std::to_string(k));
    append_rotating(log, "new", 8, 3);
    EXPECT_EQ(read_text(log), "new\r\n");
    EXPECT_EQ(read_text(dir / "events.jsonl.1"), "current-over-cap");
    EXPECT_EQ(read_text(dir / "events.jsonl.2"), "backup1");
    EXPECT_EQ(read_text(dir / "events.jsonl.3"), "backup2");
    EXPECT_FALSE(std::filesystem::exists(dir / "events.jsonl.4"));

    // Under the cap nothing moves; with gaps in the backups the present ones still shift.
    std::filesystem::remove(dir / "events.jsonl.2");
    append_rotating(log, "second", 8, 3);
    EXPECT_EQ(read_text(log), "new\r\nsecond\r\n");
    append_rotating(log, "third", 8, 3);
    EXPECT_EQ(read_text(log), "third\r\n");
    EXPECT_EQ(read_text(dir / "events.jsonl.1"), "new\r\nsecond\r\n");
    EXPECT_EQ(read_text(dir / "events.jsonl.2"), "current-over-cap");
    EXPECT_EQ(read_text(dir / "events.jsonl.3"), "backup2");  // .2 was missing: .3 stays
}

TEST(AppendCapped, ThreadsPassingTheCapTogetherLoseNoLine) {
    TempDir dir;
    const auto log = dir / "correction.log";
    constexpr int kThreads = 4, kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i) append_capped(log, "t" + std::to_string(t) + "-" + std::to_string(i), 64);
        });
    for (auto& th : threads) th.join();
    // Every line is whole, and a rotated file was moved once: it passed the cap by one line at most.
    for (const auto& name : {"correction.log", "correction.log.1"}) {
        const std::string text = read_text(dir / name);
        EXPECT_LE(text.size(), 64u + 10) << name;
        std::size_t pos = 0;
        while (pos < text.size()) {
            const std::size_t end = text.find("\r\n", pos);
            ASSERT_NE(end, std::string::npos);
            EXPECT_TRUE(is_thread_line(text.substr(pos, end - pos)));
            pos = end + 2;
        }
    }
}

TEST(JsonEscape, EscapesQuotesBackslashesAndControlCharacters) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain", "plain"},
        {"a\"b\\c\td", "a\\\"b\\\\c\\td"},
        {"\n\r", "\\n\\r"},
        {std::string("\x01", 1) + "x", "\\u0001x"},
        {"\x1f", "\\u001f"},
        {"привет ё", "привет ё"},
    };
    for (const auto& c : cases) EXPECT_EQ(json_escape(c.in), c.out) << c.in;
}

TEST(LogTime, IsZeroPadded) {
    EXPECT_EQ(format_log_time(2026, 3, 7, 4, 5, 9), "2026-03-07 04:05:09");
    EXPECT_TRUE(is_stamp(log_time()));
}

TEST(LogCorrectionTo, StampsTheCode) {
    TempDir dir;
    log_correction_to(dir.path(), "stats_save_failed");
    const std::string text = read_text(dir / "correction.log");
    ASSERT_EQ(text.size(), 19u + 20);
    EXPECT_TRUE(is_stamp(text.substr(0, 19))) << text;
    EXPECT_EQ(text.substr(19), " stats_save_failed\r\n");
}

// The Platform's diagnostics writers, on a Runtime that is never started.
struct DiagnosticsFixture : ::testing::Test {
    TempDir dir;
    Runtime rt{EngineState{}};
    FocusedField field;

    void SetUp() override {
        rt.config.data_dir = dir.path();
        rt.diagnostics = true;
    }
    std::string events() { return read_text(dir / "events.jsonl"); }
};

TEST_F(DiagnosticsFixture, AdoptAndChangeDetailsStayOutUnlessTheFieldIsPlain) {
    RuntimePlatform p(rt, field);
    p.log_event("adopt", "secret text");  // no judgement at all
    field.identity = "0x10|0x20";
    field.plain = false;
    p.log_event("adopt", "secret text");
    p.log_event("ch", "s");
    p.log_event("reset", "kept");  // other codes keep their detail
    field.plain = true;
    p.log_event("adopt", "seen \"text\"");
    const std::string text = events();
    ASSERT_EQ(std::count(text.begin(), text.end(), '\n'), 5);
    EXPECT_EQ(text.find("secret"), std::string::npos);
    EXPECT_NE(text.find(R"("field":"","e":"adopt","d":""})"), std::string::npos);
    EXPECT_NE(text.find(R"("field":"0x10|0x20","e":"ch","d":""})"), std::string::npos);
    EXPECT_NE(text.find(R"("e":"reset","d":"kept"})"), std::string::npos);
    EXPECT_NE(text.find(R"("e":"adopt","d":"seen \"text\""})"), std::string::npos);
    EXPECT_EQ(text.substr(0, 7), R"({"ts":")");
    EXPECT_TRUE(is_stamp(text.substr(7, 19)));
    EXPECT_EQ(text.substr(26, 18), R"(","app":"","field")");
}

TEST_F(DiagnosticsFixture, JudgementsCarryTheFieldFlags) {
    RuntimePlatform p(rt, field);
    p.log_judgement("ghbdtn", "привет", "layout", "layout");
    field.identity = "0x1|0x2";
    field.ok = true;
    field.plain = true;
    field.slow = true;
    p.log_judgement("a\tb", "c", "none", "known");
    const std::string text = read_text(dir / "judgements.jsonl");
    EXPECT_NE(text.find(R"("field":"","ok":false,"plain":false,"slow":false,"typed":"ghbdtn","became":"привет","kind":"layout","reason":"layout"})"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(R"("field":"0x1|0x2","ok":true,"plain":true,"slow":true,"typed":"a\tb","became":"c","kind":"none","reason":"known"})"),
              std::string::npos)
        << text;
}

TEST_F(DiagnosticsFixture, DiagnosticLineShowsLineBreaksAsOneSign) {
    RuntimePlatform p(rt, field);
    p.log_diagnostic("one\r\ntwo\nthree\r");
    const auto lines = log_codes(dir / "diagnostics.log");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], " | one⏎two⏎three");
}

TEST_F(DiagnosticsFixture, WithDiagnosticsOffOnlyCorrectionLogGrows) {
    rt.diagnostics = false;
    RuntimePlatform p(rt, field);
    p.log_diagnostic("x");
    p.log_event("adopt", "y");
    p.log_judgement("a", "b", "none", "known");
    p.log_correction("code");
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) files.push_back(e.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{"correction.log"});
    EXPECT_EQ(log_codes(dir / "correction.log"), std::vector<std::string>{"code"});
}

}  // namespace
}  // namespace vl::win
