#include "vl-win/src/word_stats.h"

#include <algorithm>

#include "vl-core/src/text.h"
#include "vl-win/src/runtime_os.h"
#include "vl-win/src/sys/os.h"
#include "vl-win/src/word_files.h"

namespace vl::win {
namespace fs = std::filesystem;
namespace {

}  // namespace

WordCounts::WordCounts(std::initializer_list<std::pair<std::string, std::uint32_t>> entries) {
    for (const auto& [word, count] : entries) (*this)[word] = count;
}

std::uint32_t& WordCounts::operator[](std::string_view word) {
    if (auto it = index_.find(word); it != index_.end()) return counts_[it->second];
    const std::string& stored = words_.emplace_back(word);
    index_.emplace(std::string_view(stored), static_cast<std::uint32_t>(counts_.size()));
    refs_.push_back(&stored);
    return counts_.emplace_back(0);
}

std::uint32_t* WordCounts::find(std::string_view word) {
    auto it = index_.find(word);
    return it == index_.end() ? nullptr : &counts_[it->second];
}

std::uint32_t WordCounts::at(std::string_view word) const {
    auto it = index_.find(word);
    return it == index_.end() ? 0 : counts_[it->second];
}

std::unordered_map<std::string, std::uint32_t> WordCounts::to_map() const {
    std::unordered_map<std::string, std::uint32_t> map;
    for (std::size_t i = 0; i < counts_.size(); ++i) map.emplace(*refs_[i], counts_[i]);
    return map;
}

std::string edit_line(std::string_view date, std::string_view kind, std::string_view typed,
                      std::string_view became) {
    std::string line;
    line.reserve(date.size() + kind.size() + typed.size() + became.size() + 3);
    line.append(date).append("\t").append(kind).append("\t").append(typed).append("\t").append(became);
    return line;
}

std::vector<std::string> record_edits(WordStatsStore& store, const fs::path& data_dir,
                                      const std::vector<EditRecord>& records, DeferredAppends& appends) {
    std::vector<std::string> reached_two;
    if (records.empty()) return reached_two;
    std::string date;
    std::lock_guard lock(store.lock);
    WordStats& s = store.stats;
    for (const EditRecord& r : records) {
        std::string typed = to_lower(r.typed);
        std::string became = to_lower(r.became);
        if (r.kind == "word") {
            if (char_count(became) > kLongestCountedWord) continue;
            std::uint32_t& count = s.counts[became];
            if (count < UINT32_MAX) ++count;
            if (count == 2) reached_two.push_back(became);
            ++s.changes;
            continue;
        }
        if (r.kind == "own" || r.kind == "pro") {
            if (std::uint32_t* count = s.counts.find(typed); count && *count > 0) --*count;
            if (r.kind == "pro") {
                std::uint32_t& count = s.counts[became];
                if (count < UINT32_MAX) ++count;
            }
        }
        if (date.empty()) date = log_time().substr(0, 10);
        appends.capped(data_dir / "edits.tsv", edit_line(date, r.kind, typed, became), kEditsLogCap);
    }
    if (s.changes >= kStatsSaveEvery) s.save_due = true;
    return reached_two;
}

std::string word_stats_text(const std::vector<std::pair<std::string, std::uint32_t>>& entries) {
    std::vector<WordCountRef> refs;
    refs.reserve(entries.size());
    for (const auto& [word, count] : entries) refs.emplace_back(&word, count);
    return word_stats_text(std::move(refs));
}

std::string word_stats_text(std::vector<WordCountRef> entries) {
    std::sort(entries.begin(), entries.end(), [](const WordCountRef& a, const WordCountRef& b) {
        if (a.second != b.second) return a.second > b.second;
        return *a.first < *b.first;  // std::string compares as unsigned bytes
    });
    std::size_t size = 0;
    for (const auto& e : entries) size += e.first->size() + 12;
    std::string text;
    text.reserve(size);
    for (const auto& [word, count] : entries) {
        text += *word;
        text += '\t';
        text += std::to_string(count);
        text += '\n';
    }
    return text;
}

namespace {

// The counts and the change count as they stand; the store's lock is held.
void fill_copy(const WordStats& s, WordStatsCopy& copy) {
    const std::vector<const std::string*>& words = s.counts.words();
    const std::vector<std::uint32_t>& counts = s.counts.counts();
    copy.entries.resize(counts.size());
    for (std::size_t i = 0; i < counts.size(); ++i) copy.entries[i] = WordCountRef(words[i], counts[i]);
    copy.changes = s.changes;
}

}  // namespace

bool set_word_stats_aside(const fs::path& data_dir) {
    return sys::rename_replace(data_dir / "words.tsv", data_dir / "words.tsv.bad").ok();
}

WordStatsCopy copy_word_stats(WordStatsStore& store, SaveWhen when) {
    std::unique_lock lock(store.lock);
    WordStatsCopy copy;
    if (when == SaveWhen::due_now && store.saving) return copy;
    store.save_ended.wait(lock, [&] { return !store.saving; });
    WordStats& s = store.stats;
    if (when == SaveWhen::changed ? s.changes == 0 : !s.save_due) return copy;
    s.save_due = false;
    fill_copy(s, copy);
    copy.taken = true;
    copy.held = s.file_held;
    copy.set_aside = s.set_aside_due;
    store.saving = true;
    return copy;
}

namespace {

// Ends a save that wrote nothing: every change stays unsaved.
void end_save(WordStatsStore& store) {
    {
        std::lock_guard lock(store.lock);
        store.saving = false;
    }
    store.save_ended.notify_all();
}

}  // namespace

bool write_word_stats(WordStatsStore& store, const fs::path& data_dir, WordStatsCopy copy) {
    if (!copy.taken) return true;
    const fs::path path = data_dir / "words.tsv";
    if (copy.set_aside) {
        // The counts that did read are in this copy already; the rest stays in the ".bad" file.
        if (user_file_present(path) && !set_word_stats_aside(data_dir)) {
            log_correction_to(data_dir, "stats_file_held");
            end_save(store);
            return false;
        }
        std::lock_guard lock(store.lock);
        store.stats.set_aside_due = false;
    }
    if (copy.held) {
        // The file could not be read at start: it is kept as long as that lasts, and once
        // it reads its counts join this session's before anything is written.
        const std::optional<std::string> old = read_user_text(path);
        if (!old && user_file_present(path)) {
            // Kept on purpose while it cannot be read: not a folder that refuses writes.
            log_correction_to(data_dir, "stats_file_held");
            end_save(store);
            return true;
        }
        std::lock_guard lock(store.lock);
        WordStats& s = store.stats;
        if (old) {
            for_each_line(*old, [&](std::string_view line) {
                const std::size_t tab = line.find('\t');
                if (!is_valid_utf8(line) || tab == std::string_view::npos) return;
                const std::optional<std::uint32_t> count = parse_count(line.substr(tab + 1));
                if (!count) return;
                std::uint32_t& c = s.counts[line.substr(0, tab)];
                c = static_cast<std::uint32_t>(std::min<std::uint64_t>(UINT32_MAX, std::uint64_t{c} + *count));
            });
        }
        s.file_held = false;
        fill_copy(s, copy);
    }
    const std::string text = word_stats_text(std::move(copy.entries));
    const bool ok = write_file_durably(path, data_dir / "words.tsv.tmp", text);
    if (!ok) log_correction_to(data_dir, "stats_save_failed");
    {
        std::lock_guard lock(store.lock);
        // Words counted while the copy was written stay unsaved.
        if (ok) store.stats.changes -= std::min(store.stats.changes, copy.changes);
        store.saving = false;
    }
    store.save_ended.notify_all();
    return ok;
}

void save_word_stats_if_due(WordStatsStore& store, const fs::path& data_dir) {
    (void)write_word_stats(store, data_dir, copy_word_stats(store, SaveWhen::due));
}

void wait_word_stats_saved(WordStatsStore& store) {
    std::unique_lock lock(store.lock);
    store.save_ended.wait(lock, [&] { return !store.saving; });
}

void flush_word_stats(WordStatsStore& store, const fs::path& data_dir) {
    (void)write_word_stats(store, data_dir, copy_word_stats(store, SaveWhen::changed));
}

}  // namespace vl::win
