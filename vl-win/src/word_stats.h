// How often each word was finished in its final form ("words.tsv") and the log of edits
// to typed words ("edits.tsv"). Both feed the engine's word learning: a word finished a
// second time is kept at once, and at the next start the history is read again.
//
// Counting happens under the statistics lock inside the engine lock; saving "words.tsv"
// never does: a save copies the counts under the statistics lock and sorts and writes
// the copy with no lock held, one save at a time.
#pragma once

#include <condition_variable>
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

struct WordStats {
    std::unordered_map<std::string, std::uint32_t> counts;
    std::uint32_t changes = 0;  // "word" counts added since the last successful save
    bool save_due = false;      // a batch ended with 50 changes or more
};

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

// The "words.tsv" text of a set of counts: higher count first, equal counts by the bytes
// of the word; "{word}\t{count}\n" per entry.
std::string word_stats_text(std::vector<std::pair<std::string, std::uint32_t>> entries);

// A save in two halves. The copy waits for a save in progress, then, when `wanted` says
// so (due, or any change), copies the counts under the statistics lock and marks a save
// running; write_word_stats sorts and writes the copy with no lock held, lowers changes
// by what the copy held when the file is in place, and ends the save.
struct WordStatsCopy {
    std::vector<std::pair<std::string, std::uint32_t>> entries;
    std::uint32_t changes = 0;
    bool taken = false;
};
enum class SaveWhen : std::uint8_t { due, changed };
WordStatsCopy copy_word_stats(WordStatsStore& store, SaveWhen when);
void write_word_stats(WordStatsStore& store, const std::filesystem::path& data_dir, WordStatsCopy copy);

// Saves when a batch marked a save due. Waits for a save in progress first.
void save_word_stats_if_due(WordStatsStore& store, const std::filesystem::path& data_dir);
// Saves when any change is unsaved (at exit). Waits for a save in progress first.
void flush_word_stats(WordStatsStore& store, const std::filesystem::path& data_dir);

// The line "{date}\t{kind}\t{typed}\t{became}" of "edits.tsv" (date: YYYY-MM-DD).
std::string edit_line(std::string_view date, std::string_view kind, std::string_view typed,
                      std::string_view became);

}  // namespace vl::win
