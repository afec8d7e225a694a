#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "vl-win/src/word_stats.h"
#include "vl-win/testsupport/runtime_testing.h"

namespace vl::win {
namespace {

using testing::log_codes;
using testing::read_text;
using testing::TempDir;

std::vector<EditRecord> words(std::initializer_list<const char*> list) {
    std::vector<EditRecord> out;
    for (const char* w : list) out.push_back(EditRecord{w, "word", w});
    return out;
}

struct WordStatsFixture : ::testing::Test {
    TempDir dir;
    WordStatsStore store;

    std::vector<std::string> record(const std::vector<EditRecord>& records) {
        DeferredAppends appends;
        auto out = record_edits(store, dir.path(), records, appends);
        appends.write();
        return out;
    }
    // The edits.tsv lines without their date.
    std::vector<std::string> edit_lines() {
        std::vector<std::string> lines;
        const std::string text = read_text(dir / "edits.tsv");
        for (std::size_t pos = 0; pos < text.size();) {
            const std::size_t end = text.find("\r\n", pos);
            lines.push_back(text.substr(pos + 11, end - pos - 11));
            EXPECT_EQ(text[pos + 10], '\t');
            pos = end + 2;
        }
        return lines;
    }
};

TEST_F(WordStatsFixture, FinishedWordsCountInLowerCaseAndReturnOnceOnReachingTwo) {
    EXPECT_EQ(record(words({"Cat", "cat", "CAT"})), std::vector<std::string>{"cat"});
    EXPECT_EQ(store.stats.counts.to_map(), (std::unordered_map<std::string, std::uint32_t>{{"cat", 3}}));
    EXPECT_EQ(store.stats.changes, 3u);
    EXPECT_FALSE(std::filesystem::exists(dir / "edits.tsv"));

    // A count of 1 read from the file or left by a lowering also returns the word at 2.
    store.stats.counts["dog"] = 1;
    EXPECT_EQ(record(words({"dog"})), std::vector<std::string>{"dog"});
}

TEST_F(WordStatsFixture, WordsOfMoreThanFortyCharactersAreNotCounted) {
    const std::string forty(40, 'a'), longer(41, 'b'), cyrillic40 = [] {
        std::string s;
        for (int i = 0; i < 40; ++i) s += "ж";
        return s;
    }();
    record({EditRecord{longer, "word", longer}, EditRecord{forty, "word", forty}, EditRecord{cyrillic40, "word", cyrillic40}});
    EXPECT_EQ(store.stats.counts.size(), 2u);
    EXPECT_FALSE(store.stats.counts.contains(longer));
    EXPECT_EQ(store.stats.changes, 2u);
}

TEST_F(WordStatsFixture, EditKindsWriteLinesAndMoveCounts) {
    record({EditRecord{"Teh", "own", "The"}});  // no counts yet: only the line
    EXPECT_TRUE(store.stats.counts.empty());
    store.stats.counts = {{"teh", 2}, {"zero", 0}};
    const auto back = record({EditRecord{"TEH", "pro", "The"}, EditRecord{"zero", "own", "Hero"},
                              EditRecord{"Ghbdtn", "dict", "Привет"}, EditRecord{"x", "undo", "y"}});
    EXPECT_TRUE(back.empty());
    EXPECT_EQ(store.stats.counts.to_map(),
              (std::unordered_map<std::string, std::uint32_t>{{"teh", 1}, {"the", 1}, {"zero", 0}}));
    EXPECT_EQ(store.stats.changes, 0u);  // only finished words count as changes
    EXPECT_EQ(edit_lines(), (std::vector<std::string>{"own\tteh\tthe", "pro\tteh\tthe", "own\tzero\thero",
                                                      "dict\tghbdtn\tпривет", "undo\tx\ty"}));
    // A count raised to 2 by an accepted answer returns nothing.
    EXPECT_TRUE(record({EditRecord{"x", "pro", "the"}}).empty());
    EXPECT_EQ(store.stats.counts.at("the"), 2u);
}

TEST_F(WordStatsFixture, TheFiftiethChangeMarksTheSaveAtTheEndOfItsBatch) {
    std::vector<EditRecord> batch;
    for (int i = 0; i < 49; ++i) batch.push_back(EditRecord{"w" + std::to_string(i), "word", "w" + std::to_string(i)});
    record(batch);
    EXPECT_FALSE(store.stats.save_due);
    save_word_stats_if_due(store, dir.path());
    EXPECT_FALSE(std::filesystem::exists(dir / "words.tsv"));

    record({EditRecord{"last", "word", "last"}, EditRecord{"a", "dict", "b"}});
    EXPECT_TRUE(store.stats.save_due);
    EXPECT_FALSE(std::filesystem::exists(dir / "words.tsv"));  // counting never writes
    save_word_stats_if_due(store, dir.path());
    EXPECT_EQ(store.stats.changes, 0u);
    EXPECT_FALSE(store.stats.save_due);
    const std::string text = read_text(dir / "words.tsv");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 50);
    EXPECT_FALSE(std::filesystem::exists(dir / "words.tsv.tmp"));
}

TEST_F(WordStatsFixture, FailedSaveKeepsTheChangesAndEveryLaterBatchTriesAgain) {
    std::filesystem::create_directory(dir / "words.tsv");  // cannot be replaced by a file
    std::vector<EditRecord> batch;
    for (int i = 0; i < 55; ++i) batch.push_back(EditRecord{"w" + std::to_string(i), "word", "w" + std::to_string(i)});
    record(batch);
    save_word_stats_if_due(store, dir.path());
    EXPECT_EQ(store.stats.changes, 55u);
    EXPECT_EQ(log_codes(dir / "correction.log"), std::vector<std::string>{"stats_save_failed"});

    record({EditRecord{"a", "undo", "b"}});  // any batch with 50 or more unsaved tries again
    EXPECT_TRUE(store.stats.save_due);
    std::filesystem::remove(dir / "words.tsv");
    save_word_stats_if_due(store, dir.path());
    EXPECT_EQ(store.stats.changes, 0u);
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "words.tsv"));
}

TEST_F(WordStatsFixture, AFileUnreadableAtStartIsNeverReplacedAndJoinsOnceItReads) {
    std::filesystem::create_directory(dir / "words.tsv");  // what start could not read
    std::filesystem::create_directory(dir / "words.tsv" / "inside");
    store.stats.file_held = true;
    record(words({"new", "new", "fresh"}));
    flush_word_stats(store, dir.path());
    EXPECT_TRUE(std::filesystem::is_directory(dir / "words.tsv" / "inside"));
    EXPECT_EQ(store.stats.changes, 3u);
    EXPECT_EQ(log_codes(dir / "correction.log"), std::vector<std::string>{"stats_file_held"});

    // Readable again: its counts are taken in before the save, so none is lost.
    std::filesystem::remove_all(dir / "words.tsv");
    testing::write_text(dir / "words.tsv", "old\t5\nnew\t3\nbad\xff\t1\n");
    flush_word_stats(store, dir.path());
    EXPECT_EQ(store.stats.changes, 0u);
    EXPECT_FALSE(store.stats.file_held);
    EXPECT_EQ(read_text(dir / "words.tsv"), "new\t5\nold\t5\nfresh\t1\n");
}

TEST_F(WordStatsFixture, SortsByCountThenByBytes) {
    EXPECT_EQ(word_stats_text({{"alpha", 2}, {"Zeta", 2}, {"abc", 1}, {"ab", 1}, {"ёж", 2}, {"top", 7}}),
              "top\t7\nZeta\t2\nalpha\t2\nёж\t2\nab\t1\nabc\t1\n");
}

TEST_F(WordStatsFixture, FlushWritesOnlyUnsavedChanges) {
    flush_word_stats(store, dir.path());
    EXPECT_FALSE(std::filesystem::exists(dir / "words.tsv"));
    store.stats.counts = {{"kept", 4}};  // read at start: no change
    flush_word_stats(store, dir.path());
    EXPECT_FALSE(std::filesystem::exists(dir / "words.tsv"));
    record(words({"new"}));
    flush_word_stats(store, dir.path());
    EXPECT_EQ(read_text(dir / "words.tsv"), "kept\t4\nnew\t1\n");
    EXPECT_EQ(store.stats.changes, 0u);
}

TEST_F(WordStatsFixture, ChangesCountedDuringASaveStayUnsaved) {
    record(words({"a", "b"}));
    WordStatsCopy copy = copy_word_stats(store, SaveWhen::changed);
    ASSERT_TRUE(copy.taken);
    record(words({"c", "d", "e"}));  // counting goes on while the copy is written
    write_word_stats(store, dir.path(), std::move(copy));
    EXPECT_EQ(store.stats.changes, 3u);
    EXPECT_EQ(read_text(dir / "words.tsv"), "a\t1\nb\t1\n");
    flush_word_stats(store, dir.path());
    EXPECT_EQ(store.stats.changes, 0u);
    const std::string all = read_text(dir / "words.tsv");
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 5);
}

TEST_F(WordStatsFixture, FlushWaitsForASaveInProgress) {
    record(words({"a"}));
    WordStatsCopy copy = copy_word_stats(store, SaveWhen::changed);
    record(words({"b"}));
    auto flushed = std::async(std::launch::async, [&] { flush_word_stats(store, dir.path()); });
    EXPECT_EQ(flushed.wait_for(std::chrono::milliseconds(30)), std::future_status::timeout);
    write_word_stats(store, dir.path(), std::move(copy));
    flushed.get();
    EXPECT_EQ(read_text(dir / "words.tsv"), "a\t1\nb\t1\n");
    EXPECT_EQ(store.stats.changes, 0u);
}

}  // namespace
}  // namespace vl::win
