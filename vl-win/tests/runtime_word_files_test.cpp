#include <gtest/gtest.h>

#include <algorithm>

#include "vl-core/src/learn.h"
#include "vl-win/src/word_files.h"
#include "vl-win/testsupport/runtime_testing.h"

namespace vl::win {
namespace {

using testing::TempDir;
using testing::read_text;
using testing::write_text;

TEST(ParseCount, ReadsTrimmedUnsignedDecimalsWithOnePlus) {
    const struct {
        const char* text;
        std::optional<std::uint32_t> count;
    } cases[] = {
        {"5", 5},           {" 5 ", 5},         {"+5", 5},   {"\t7\r", 7},  {"0", 0},
        {"4294967295", 4294967295u},            {"4294967296", std::nullopt},
        {"99999999999999999999", std::nullopt}, {"-1", std::nullopt},        {"5x", std::nullopt},
        {"", std::nullopt}, {"+", std::nullopt}, {"++5", std::nullopt},      {"5 5", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_count(c.text), c.count) << '"' << c.text << '"';
}

TEST(IsValidUtf8, RefusesMalformedSequences) {
    EXPECT_TRUE(is_valid_utf8("plain, привет, 日本, 😀"));
    for (const char* bad : {"\xff", "\xc0\x80", "\xe0\x80\x80", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xd0", "a\x80"})
        EXPECT_FALSE(is_valid_utf8(bad)) << bad;
}

struct WordFilesFixture : ::testing::Test {
    TempDir dir;
    Engine engine;
    WordStats stats;
    WordFilesReport load() { return load_word_files(dir.path(), engine, stats); }
};

TEST_F(WordFilesFixture, NoFilesGiveEmptyUserData) {
    write_text(dir / "edits.tsv", "2026-01-01\tdict\tteh\tthe\r\n");
    const WordFilesReport r = load();
    EXPECT_FALSE(r.personal.read);
    EXPECT_FALSE(r.learned.read);
    EXPECT_FALSE(r.words.read);
    EXPECT_FALSE(r.edits.read);  // no words.tsv: the edits are not even read
    EXPECT_TRUE(engine.personal_words.empty());
    EXPECT_TRUE(stats.counts.empty());
}

TEST_F(WordFilesFixture, PersonalWordsAreTrimmedAndLowercased) {
    write_text(dir / "personal.txt", "  Apple\r\nAPPLE\n\n   \nЁлка");
    const WordFilesReport r = load();
    EXPECT_EQ(engine.personal_words.size(), 2u);
    EXPECT_TRUE(engine.personal_words.count("apple"));
    EXPECT_TRUE(engine.personal_words.count("ёлка"));
    EXPECT_EQ(r.personal.entries, 3u);
    EXPECT_EQ(r.personal.skipped, 2u);
}

TEST_F(WordFilesFixture, LearnedLinesWithTwoFieldsLearnAndWithThreeOnlyRecordASighting) {
    // The corrected words must be known to the engine: personal.txt is read first.
    write_text(dir / "personal.txt", "thing\nwhere\nplace\n");
    write_text(dir / "learned.txt", "thnig\tthing\nwehre\twhere\t1\nplcae\tplace\tanything\nno tab here\n");
    const WordFilesReport r = load();
    EXPECT_EQ(engine.learned_fixes.count("thnig"), 1u);
    EXPECT_EQ(engine.pending_fixes.count("thnig"), 0u);
    EXPECT_EQ(engine.pending_fixes.count("wehre"), 1u);
    EXPECT_EQ(engine.learned_fixes.count("wehre"), 0u);
    EXPECT_EQ(engine.pending_fixes.count("plcae"), 1u);
    EXPECT_EQ(r.learned.entries, 3u);
    EXPECT_EQ(r.learned.skipped, 1u);
}

TEST_F(WordFilesFixture, WordCountsTakeOnlyWellFormedLines) {
    write_text(dir / "words.tsv",
               "spaced\t 5 \nplus\t+5\nminus\t-1\nletter\t5x\nhuge\t4294967296\nmax\t4294967295\n"
               "Word\t1\nword\t2\nnotab 3\nrepeat\t1\nrepeat\t4\nempty\t\n\ttabfirst\n");
    const WordFilesReport r = load();
    const std::unordered_map<std::string, std::uint32_t> expected{
        {"spaced", 5}, {"plus", 5}, {"max", 4294967295u}, {"Word", 1}, {"word", 2}, {"repeat", 4}};
    EXPECT_TRUE(stats.counts == expected);
    EXPECT_EQ(stats.changes, 0u);
    EXPECT_EQ(r.words.entries, 7u);  // repeat counted on both lines
    EXPECT_EQ(r.words.skipped, 6u);
}

TEST_F(WordFilesFixture, HistoryKeepsTwiceCountedWordsTheUserNeverEdited) {
    write_text(dir / "words.tsv", "zorblat\t3\nquibbix\t2\nsnerk\t1\n");
    write_text(dir / "edits.tsv", "2026-01-01\town\tquibbix\tquibbit\r\n");
    const WordFilesReport r = load();
    EXPECT_TRUE(r.edits.read);
    EXPECT_EQ(r.kept_from_history, 1u);
    EXPECT_TRUE(engine.learned_words.count("zorblat"));
    EXPECT_FALSE(engine.learned_words.count("quibbix"));
}

TEST_F(WordFilesFixture, OneBadLineCostsOnlyItself) {
    // A byte that is no UTF-8 (an editor saving a word in a one-byte code page does it)
    // loses its own line; every other line still counts.
    write_text(dir / "personal.txt", "good\n\xcf\xf0\xe8\xe2\xe5\xf2\r\nпривет\n");
    write_text(dir / "learned.txt", "thnig\tthing\nbad\xff\tx\nwehre\twhere\t1\n");
    write_text(dir / "words.tsv", "fine\t2\nbro\xc0ken\t9\nother\t2\n");
    write_text(dir / "edits.tsv", "2026-01-01\town\tfine\tfin\xc0\r\n2026-01-01\town\tother\tothr\r\n");
    const WordFilesReport r = load();
    EXPECT_TRUE(r.personal.read);
    EXPECT_EQ(engine.personal_words.size(), 2u);
    EXPECT_TRUE(engine.personal_words.count("good"));
    EXPECT_TRUE(engine.personal_words.count("привет"));
    struct Expect {
        const char* file;
        const WordFileResult& got;
        std::size_t entries, not_utf8;
    };
    for (const Expect& e : {Expect{"personal", r.personal, 2, 1}, Expect{"learned", r.learned, 2, 1},
                            Expect{"words", r.words, 2, 1}, Expect{"edits", r.edits, 1, 1}}) {
        EXPECT_TRUE(e.got.read) << e.file;
        EXPECT_EQ(e.got.entries, e.entries) << e.file;
        EXPECT_EQ(e.got.not_utf8, e.not_utf8) << e.file;
    }
    EXPECT_EQ(stats.counts.at("fine"), 2u);
    EXPECT_EQ(stats.counts.at("other"), 2u);
    EXPECT_EQ(stats.counts.size(), 2u);
    // The history kept "fine" (its edit line is the bad one) but not "other", which the
    // user edited on a good line.
    EXPECT_TRUE(engine.learned_words.count("fine"));
    EXPECT_FALSE(engine.learned_words.count("other"));
    // How many lines each file lost is logged.
    const std::string log = read_text(dir / "correction.log");
    for (const char* code : {"word_file_bad_lines_personal.txt_1", "word_file_bad_lines_learned.txt_1",
                             "word_file_bad_lines_words.tsv_1", "word_file_bad_lines_edits.tsv_1"}) {
        EXPECT_NE(log.find(code), std::string::npos) << code;
    }
}

TEST_F(WordFilesFixture, AFileThatCannotBeReadIsMarkedAndTheOthersStillLoad) {
    std::filesystem::create_directories(dir / "words.tsv");  // a folder where the file should be
    write_text(dir / "personal.txt", "kept\n");
    const WordFilesReport r = load();
    EXPECT_FALSE(r.words.read);
    EXPECT_TRUE(r.words.unreadable);
    EXPECT_TRUE(stats.file_held);
    EXPECT_FALSE(r.learned.unreadable);  // missing is not unreadable
    EXPECT_TRUE(engine.personal_words.count("kept"));
    EXPECT_NE(read_text(dir / "correction.log").find("word_file_unreadable_words.tsv"), std::string::npos);
}

// "word\tcount\n" lines as an editor might have saved them again: UTF-16 (little-endian
// with its mark, or big-endian without), or with every tab turned into spaces.
std::string utf16(std::string_view ascii, bool big_endian, bool mark) {
    std::string out = mark ? (big_endian ? "\xfe\xff" : "\xff\xfe") : "";
    for (char c : ascii) {
        if (big_endian) out += '\0';
        out += c;
        if (!big_endian) out += '\0';
    }
    return out;
}

std::string counts_text(int lines, const char* separator, const char* line_end = "\n") {
    std::string text;
    for (int i = 0; i < lines; ++i) text += "word" + std::to_string(i) + separator + std::to_string(100 + i) + line_end;
    return text;
}

// A words.tsv whose lines mostly do not read is no file of counts with a few bad lines:
// it is set aside whole as words.tsv.bad before a new one is written, the log says how
// many lines were dropped, and this session's counts never stand in for it alone.
TEST(WordCountsFile, MostlyUnreadableIsSetAsideBeforeANewOneIsWritten) {
    const struct Case {
        const char* what;
        std::string text;
        std::size_t dropped, lines;  // lines: with something on them
        std::unordered_map<std::string, std::uint32_t> read;  // what still loads
    } cases[] = {
        {"tabs turned into spaces", counts_text(300, "    ") + "kept\t7\n", 300, 301, {{"kept", 7}}},
        {"tabs turned into one space, CR LF", counts_text(40, " ", "\r\n"), 40, 40, {}},
        // The last LF's second byte makes one more line.
        {"saved as UTF-16 with its mark", utf16(counts_text(50, "\t", "\r\n"), false, true), 51, 51, {}},
        {"saved as big-endian UTF-16", utf16(counts_text(50, "\t"), true, false), 50, 50, {}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        write_text(dir / "words.tsv", c.text);
        Engine engine;
        WordStatsStore store;
        const WordFilesReport r = load_word_files(dir.path(), engine, store.stats);
        EXPECT_TRUE(r.words.set_aside) << c.what;
        EXPECT_EQ(r.words.dropped, c.dropped) << c.what;
        EXPECT_TRUE(store.stats.counts == c.read) << c.what;
        EXPECT_EQ(read_text(dir / "words.tsv.bad"), c.text) << c.what << ": the file is kept byte for byte";
        const std::vector<std::string> codes = testing::log_codes(dir / "correction.log");
        const std::string counted =
            "word_file_mostly_unreadable_words.tsv_" + std::to_string(c.dropped) + "_of_" + std::to_string(c.lines);
        EXPECT_NE(std::find(codes.begin(), codes.end(), counted), codes.end()) << c.what;
        EXPECT_NE(std::find(codes.begin(), codes.end(), "word_file_set_aside_words.tsv"), codes.end()) << c.what;

        // Two words this session, then the exit's flush: the new file holds them and what
        // did read; the unreadable one is still there beside it.
        DeferredAppends appends;
        record_edits(store, dir.path(), {EditRecord{"new", "word", "new"}, EditRecord{"new", "word", "new"}}, appends);
        flush_word_stats(store, dir.path());
        EXPECT_EQ(read_text(dir / "words.tsv"), c.read.empty() ? "new\t2\n" : "kept\t7\nnew\t2\n") << c.what;
        EXPECT_EQ(read_text(dir / "words.tsv.bad"), c.text) << c.what;
    }
}

TEST(WordCountsFile, AHealthyFileWithAFewBadLinesStaysWhereItIs) {
    const struct Case {
        const char* what;
        std::string text;
        std::size_t entries;
    } cases[] = {
        {"two bad lines in twelve", counts_text(10, "\t") + "spaced 4\nbro\xc0ken\t9\n", 10},
        {"as many bad lines as good", counts_text(3, "\t") + counts_text(3, " "), 3},
        {"blank lines do not count against it", "one\t1\n\n\n\n\nnot a count\n", 1},
    };
    for (const Case& c : cases) {
        TempDir dir;
        write_text(dir / "words.tsv", c.text);
        Engine engine;
        WordStats stats;
        const WordFilesReport r = load_word_files(dir.path(), engine, stats);
        EXPECT_FALSE(r.words.set_aside) << c.what;
        EXPECT_EQ(r.words.entries, c.entries) << c.what;
        EXPECT_FALSE(std::filesystem::exists(dir / "words.tsv.bad")) << c.what;
        EXPECT_EQ(read_text(dir / "words.tsv"), c.text) << c.what;
        EXPECT_FALSE(stats.set_aside_due) << c.what;
    }
}

TEST(WordCountsFile, WhileItCannotBeSetAsideNothingIsWrittenOverIt) {
    TempDir dir;
    const std::string spaced = counts_text(30, " ");
    write_text(dir / "words.tsv", spaced);
    std::filesystem::create_directories(dir / "words.tsv.bad" / "in the way");  // the move fails
    Engine engine;
    WordStatsStore store;
    const WordFilesReport r = load_word_files(dir.path(), engine, store.stats);
    EXPECT_FALSE(r.words.set_aside);
    EXPECT_TRUE(store.stats.set_aside_due);
    DeferredAppends appends;
    record_edits(store, dir.path(), {EditRecord{"new", "word", "new"}}, appends);
    flush_word_stats(store, dir.path());
    EXPECT_EQ(read_text(dir / "words.tsv"), spaced);
    EXPECT_EQ(store.stats.changes, 1u);
    const std::vector<std::string> codes = testing::log_codes(dir / "correction.log");
    EXPECT_EQ(std::count(codes.begin(), codes.end(), "stats_file_held"), 2) << "at start and at the save";

    std::filesystem::remove_all(dir / "words.tsv.bad");  // room again: moved first, then written
    flush_word_stats(store, dir.path());
    EXPECT_EQ(read_text(dir / "words.tsv.bad"), spaced);
    EXPECT_EQ(read_text(dir / "words.tsv"), "new\t1\n");
    EXPECT_FALSE(store.stats.set_aside_due);
}

TEST_F(WordFilesFixture, RemovingAWordKeepsLinesThatAreNotUtf8) {
    write_text(dir / "personal.txt", "one\n\xcf\xf0\xe8\r\ntwo\n");
    remove_personal_word(dir.path(), "one");
    EXPECT_EQ(read_text(dir / "personal.txt"), "\xcf\xf0\xe8\r\ntwo\r\n");
}

TEST(ForEachLine, EndsLinesAtLineFeedsAndDropsOneCarriageReturn) {
    std::vector<std::string> lines;
    for_each_line("a\r\nb\r\r\n\nlast", [&](std::string_view l) { lines.emplace_back(l); });
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b\r", "", "last"}));
    lines.clear();
    for_each_line("", [&](std::string_view l) { lines.emplace_back(l); });
    EXPECT_TRUE(lines.empty());
}

}  // namespace
}  // namespace vl::win
