// How often each word was finished in its final form ("words.tsv") and the log of edits
// to typed words ("edits.tsv"). Both feed the engine's word learning: a word finished a
// second time is kept at once, and at the next start the history is read again.
//
// Counting happens under the statistics lock inside the engine lock; saving "words.tsv"
// never does: a save copies the counts under the statistics lock and sorts and writes
// the copy with no lock held, one save at a time.
#pragma once

#include <condition_variable>
#include <deque>
#include <initializer_list>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vl-win/src/logs.h"

namespace vl::win {

inline constexpr std::uint32_t kStatsSaveEvery = 50;
inline constexpr std::size_t kLongestCountedWord = 40;

// Word -> count. Words are only ever added, never removed or changed, and each keeps its
// place: a save copies two flat arrays (the word addresses and the counts) instead of
// walking 200,000 map nodes, and sorts and writes the copy with no lock held while new
// words are counted.
class WordCounts {
public:
    WordCounts() = default;
    WordCounts(std::initializer_list<std::pair<std::string, std::uint32_t>> entries);
    WordCounts(WordCounts&&) noexcept = default;
    WordCounts& operator=(WordCounts&&) noexcept = default;
    WordCounts(const WordCounts&) = delete;
    WordCounts& operator=(const WordCounts&) = delete;

    // The count of the word, a new entry starting from 0.
    std::uint32_t& operator[](std::string_view word);
    std::uint32_t* find(std::string_view word);
    std::uint32_t at(std::string_view word) const;  // 0 when absent
    bool contains(std::string_view word) const { return index_.count(word) != 0; }
    std::size_t size() const noexcept { return counts_.size(); }
    bool empty() const noexcept { return counts_.empty(); }

    // The words in the order they were added and their counts, index for index.
    const std::vector<const std::string*>& words() const noexcept { return refs_; }
    const std::vector<std::uint32_t>& counts() const noexcept { return counts_; }

    std::unordered_map<std::string, std::uint32_t> to_map() const;
    friend bool operator==(const WordCounts& a, const std::unordered_map<std::string, std::uint32_t>& b) {
        return a.to_map() == b;
    }

private:
    std::deque<std::string> words_;  // grows at the back only: every word keeps its address
    std::vector<const std::string*> refs_;
    std::vector<std::uint32_t> counts_;
    std::unordered_map<std::string_view, std::uint32_t> index_;  // views into words_
};

struct WordStats {
    WordCounts counts;
    std::uint32_t changes = 0;  // "word" counts added since the last successful save
    bool save_due = false;      // a batch ended with 50 changes or more
    // "words.tsv" was there but could not be read at start: no save replaces it while
    // that lasts; once it reads, its counts are added to these before the save.
    bool file_held = false;
    // "words.tsv" is there but most of its lines did not read (tabs turned into spaces,
    // another encoding), and it could not be moved to "words.tsv.bad" at start: a save
    // first moves it there, and writes nothing while it cannot.
    bool set_aside_due = false;
};

// Moves a "words.tsv" that mostly does not read to "words.tsv.bad", replacing an older
// one, so that no save writes over it; false when it could not be moved.
bool set_word_stats_aside(const std::filesystem::path& data_dir);

// The statistics with their lock and the state of the one save that may run.
struct WordStatsStore {
    std::mutex lock;
    WordStats stats;
    std::condition_variable save_ended;
    bool saving = false;
};

// One edit record: typed text, kind name ("word", "dict", "undo", "own", "pro"), result.
struct EditRecord {
    std::string typed;
    std::string kind;
    std::string became;
};

// Counts and logs the records in order and returns the words (lowercased, in the order
// met) whose count has just become 2. The "edits.tsv" lines go to `appends`, written by
// the caller once it has released the engine lock. A batch that leaves 50 changes or more
// marks a save due; the caller runs save_word_stats_if_due after its hold phase.
std::vector<std::string> record_edits(WordStatsStore& store, const std::filesystem::path& data_dir,
                                      const std::vector<EditRecord>& records, DeferredAppends& appends);

// An entry of a save's copy: the word where the counts keep it, and its count then.
using WordCountRef = std::pair<const std::string*, std::uint32_t>;

// The "words.tsv" text of a set of counts: higher count first, equal counts by the bytes
// of the word; "{word}\t{count}\n" per entry.
std::string word_stats_text(std::vector<WordCountRef> entries);
std::string word_stats_text(const std::vector<std::pair<std::string, std::uint32_t>>& entries);

// A save in two halves. The copy waits for a save in progress, then, when `wanted` says
// so (due, or any change), copies the counts under the statistics lock and marks a save
// running; write_word_stats sorts and writes the copy with no lock held, lowers changes
// by what the copy held when the file is in place, and ends the save. write_word_stats
// is false only when the folder would not take the counts (the write, or moving an
// unreadable file aside, failed): the caller tells the user.
struct WordStatsCopy {
    std::vector<WordCountRef> entries;
    std::uint32_t changes = 0;
    bool taken = false;
    bool held = false;  // the file was unreadable at start and has not been taken in yet
    bool set_aside = false;  // the unreadable file must go to "words.tsv.bad" first
};
enum class SaveWhen : std::uint8_t {
    due,      // a batch marked a save due; waits for a running save
    changed,  // any change is unsaved; waits for a running save
    due_now,  // a save is due and none is running; never waits
};
WordStatsCopy copy_word_stats(WordStatsStore& store, SaveWhen when);
bool write_word_stats(WordStatsStore& store, const std::filesystem::path& data_dir, WordStatsCopy copy);

// Saves when a batch marked a save due. Waits for a save in progress first.
void save_word_stats_if_due(WordStatsStore& store, const std::filesystem::path& data_dir);
// Returns once no save is running.
void wait_word_stats_saved(WordStatsStore& store);
// Saves when any change is unsaved (at exit). Waits for a save in progress first.
void flush_word_stats(WordStatsStore& store, const std::filesystem::path& data_dir);

// The line "{date}\t{kind}\t{typed}\t{became}" of "edits.tsv" (date: YYYY-MM-DD).
std::string edit_line(std::string_view date, std::string_view kind, std::string_view typed,
                      std::string_view became);

}  // namespace vl::win
