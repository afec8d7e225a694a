#include <gtest/gtest.h>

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
