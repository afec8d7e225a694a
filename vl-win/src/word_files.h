// The user's word files in the data folder, read once at start into the engine and the
// word statistics: "personal.txt" (one word a line), "learned.txt" (from, tab, to; a
// third field marks a pair seen once), "words.tsv" (word, tab, count) and "edits.tsv"
// (read whole, for the history). A file that is missing or cannot be read is skipped
// whole; a line that is not valid UTF-8 (one bad byte, a word saved in a one-byte code
// page) or not of the file's form is skipped alone, so one bad byte never costs the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "vl-core/src/engine.h"
#include "vl-win/src/word_stats.h"

namespace vl::win {

// What one file gave.
struct WordFileResult {
    bool read = false;        // present and readable
    bool unreadable = false;  // present but could not be read (locked, a folder): never written over
    std::size_t entries = 0;  // lines taken
    std::size_t skipped = 0;  // lines left out (blank, no tab, bad count, not UTF-8)
    std::size_t not_utf8 = 0; // of those, the lines that were not UTF-8
    std::size_t dropped = 0;  // lines with something on them that were not taken
    bool set_aside = false;   // most lines did not read: the file went to "{name}.bad"
};

struct WordFilesReport {
    WordFileResult personal, learned, words, edits;
    std::size_t kept_from_history = 0;  // words learn_words_from_history added
};

// Reads the four files of `data_dir` into the engine and the statistics.
WordFilesReport load_word_files(const std::filesystem::path& data_dir, Engine& engine, WordStats& stats);

// The whole file when it can be read (its lines may still hold bad UTF-8).
std::optional<std::string> read_user_text(const std::filesystem::path& path);
// True when the path names something (a file, a folder, a dangling link).
bool user_file_present(const std::filesystem::path& path);
bool is_valid_utf8(std::string_view text) noexcept;

// A count of "words.tsv": trimmed, one leading "+" allowed, decimal, at most 4294967295.
std::optional<std::uint32_t> parse_count(std::string_view text) noexcept;

// Calls f(line) for every line of the text: a line ends at LF, a CR just before it is
// dropped, the last line needs no LF (an empty text has no line).
template <class F>
void for_each_line(std::string_view text, F&& f) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        const bool has_lf = end != std::string_view::npos;
        if (!has_lf) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        if (has_lf && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        f(line);
        pos = has_lf ? end + 1 : end;
    }
}

// The lock of every change of "personal.txt": appends, the removal of a word (read,
// filter and rewrite in one hold, so a word appended meanwhile is never lost) and its
// creation.
std::mutex& personal_file_lock();
// Appends one word to "personal.txt" under that lock.
void append_personal_word(const std::filesystem::path& data_dir, std::string_view word);
// Removes every line that, trimmed and lowercased, equals the word treated the same way;
// the kept lines (a line with bad UTF-8 too) are written back unchanged, each ending in
// CR LF, through the durable write. A file that cannot be read is left alone. `between` runs after
// the read (tests pause there).
void remove_personal_word(const std::filesystem::path& data_dir, std::string_view word,
                          const std::function<void()>& between = {});
// Creates an empty "personal.txt" unless it exists.
void create_personal_file(const std::filesystem::path& data_dir);

}  // namespace vl::win
