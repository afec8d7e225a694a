#include "vl-win/src/word_files.h"


#include "vl-core/src/learn.h"
#include "vl-core/src/text.h"
#include "vl-win/src/logs.h"
#include "vl-win/src/runtime_os.h"
#include "vl-win/src/sys/os.h"

namespace vl::win {
namespace fs = std::filesystem;

bool is_valid_utf8(std::string_view text) noexcept {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len = 0;
        char32_t cp = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (n - i < len) return false;
        for (std::size_t k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

std::optional<std::string> read_user_text(const fs::path& path) {
    std::error_code ec;
    // Reading a folder fails differently per system; it is simply not a readable file.
    if (fs::is_directory(path, ec)) return std::nullopt;
    sys::SysResult<std::string> text = sys::read_file(path);
    if (!text.ok()) return std::nullopt;
    return std::move(text).value();
}

bool user_file_present(const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

std::optional<std::uint32_t> parse_count(std::string_view text) noexcept {
    text = trim_white_space(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > UINT32_MAX) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

namespace {

// The file's text, or nullopt with the result marked when it is there but cannot be read.
std::optional<std::string> read_word_file(const fs::path& path, WordFileResult& result) {
    std::optional<std::string> text = read_user_text(path);
    if (text) result.read = true;
    else result.unreadable = user_file_present(path);
    return text;
}

// Calls f for every line that is valid UTF-8; the others are counted and skipped.
template <class F>
void for_each_utf8_line(std::string_view text, WordFileResult& result, F&& f) {
    for_each_line(text, [&](std::string_view line) {
        if (!is_valid_utf8(line)) {
            ++result.not_utf8;
            ++result.skipped;
            return;
        }
        f(line);
    });
}

// Only the lines that are valid UTF-8, each ending in LF.
std::string utf8_lines(std::string_view text, WordFileResult& result) {
    std::string out;
    out.reserve(text.size());
    for_each_utf8_line(text, result, [&](std::string_view line) {
        out.append(line);
        out += '\n';
    });
    return out;
}

void log_file_outcome(const fs::path& data_dir, std::string_view name, const WordFileResult& r) {
    if (r.unreadable) log_correction_to(data_dir, "word_file_unreadable_" + std::string(name));
    if (r.not_utf8 > 0) {
        log_correction_to(data_dir, "word_file_bad_lines_" + std::string(name) + "_" + std::to_string(r.not_utf8));
    }
}

}  // namespace

WordFilesReport load_word_files(const fs::path& data_dir, Engine& engine, WordStats& stats) {
    WordFilesReport report;

    if (auto text = read_word_file(data_dir / "personal.txt", report.personal)) {
        for_each_utf8_line(*text, report.personal, [&](std::string_view line) {
            std::string word = to_lower(trim_white_space(line));
            if (word.empty()) {
                ++report.personal.skipped;
                return;
            }
            engine.personal_words.insert(std::move(word));
            ++report.personal.entries;
        });
    }

    if (auto text = read_word_file(data_dir / "learned.txt", report.learned)) {
        for_each_utf8_line(*text, report.learned, [&](std::string_view line) {
            const std::size_t tab = line.find('\t');
            if (tab == std::string_view::npos) {
                ++report.learned.skipped;
                return;
            }
            const std::string_view from = line.substr(0, tab);
            std::string_view rest = line.substr(tab + 1);
            const std::size_t tab2 = rest.find('\t');
            if (tab2 != std::string_view::npos) {
                learn_pair(engine, from, rest.substr(0, tab2));  // seen once
            } else if (learn_pair(engine, from, rest) == kPairPending) {
                learn_pair(engine, from, rest);  // a learned pair: the second sighting learns it
            }
            ++report.learned.entries;
        });
    }

    std::optional<std::string> words = read_word_file(data_dir / "words.tsv", report.words);
    // A counts file that is there but cannot be read must not be replaced by the few
    // words counted in this session.
    stats.file_held = report.words.unreadable;
    if (words) {
        // The history gets the same lines the counts came from, gathered in the one pass.
        std::string valid_words;
        valid_words.reserve(words->size());
        std::size_t blank = 0;
        for_each_utf8_line(*words, report.words, [&](std::string_view line) {
            valid_words.append(line);
            valid_words += '\n';
            const std::size_t tab = line.find('\t');
            const std::optional<std::uint32_t> count =
                tab == std::string_view::npos ? std::nullopt : parse_count(line.substr(tab + 1));
            if (!count) {
                ++report.words.skipped;
                if (line.empty()) ++blank;
                return;
            }
            stats.counts[line.substr(0, tab)] = *count;
            ++report.words.entries;
        });
        report.words.dropped = report.words.skipped - blank;
        // Most lines unreadable (tabs turned into spaces, saved as UTF-16): this is no file
        // of counts with a few bad lines but one we cannot read. It is kept aside whole
        // before anything is written in its place; what did read is written anew.
        if (report.words.dropped > report.words.entries) {
            log_correction_to(data_dir, "word_file_mostly_unreadable_words.tsv_" +
                                            std::to_string(report.words.dropped) + "_of_" +
                                            std::to_string(report.words.dropped + report.words.entries));
            if (set_word_stats_aside(data_dir)) {
                report.words.set_aside = true;
                log_correction_to(data_dir, "word_file_set_aside_words.tsv");
                if (!stats.counts.empty()) {
                    std::vector<WordCountRef> entries;
                    entries.reserve(stats.counts.size());
                    for (std::size_t i = 0; i < stats.counts.size(); ++i)
                        entries.emplace_back(stats.counts.words()[i], stats.counts.counts()[i]);
                    if (!write_file_durably(data_dir / "words.tsv", data_dir / "words.tsv.tmp",
                                            word_stats_text(std::move(entries))))
                        log_correction_to(data_dir, "stats_save_failed");
                }
            } else {
                stats.set_aside_due = true;
                log_correction_to(data_dir, "stats_file_held");
            }
        }
        // The history needs the counts; without them the edits alone teach nothing.
        std::optional<std::string> edits = read_word_file(data_dir / "edits.tsv", report.edits);
        std::string valid_edits;
        if (edits) {
            valid_edits = utf8_lines(*edits, report.edits);
            for_each_line(valid_edits, [&](std::string_view) { ++report.edits.entries; });
        }
        report.kept_from_history = learn_words_from_history(engine, valid_words, valid_edits).size();
    }
    log_file_outcome(data_dir, "personal.txt", report.personal);
    log_file_outcome(data_dir, "learned.txt", report.learned);
    log_file_outcome(data_dir, "words.tsv", report.words);
    log_file_outcome(data_dir, "edits.tsv", report.edits);
    return report;
}

std::mutex& personal_file_lock() {
    static std::mutex lock;
    return lock;
}

void append_personal_word(const fs::path& data_dir, std::string_view word) {
    std::lock_guard guard(personal_file_lock());
    append_capped(data_dir / "personal.txt", word, kNoCap);
}

void remove_personal_word(const fs::path& data_dir, std::string_view word,
                          const std::function<void()>& between) {
    const fs::path path = data_dir / "personal.txt";
    const std::string target = to_lower(trim_white_space(word));
    std::lock_guard guard(personal_file_lock());
    const std::optional<std::string> text = read_user_text(path);
    if (between) between();
    if (!text) return;
    std::string kept;
    for_each_line(*text, [&](std::string_view line) {
        if (is_valid_utf8(line) && to_lower(trim_white_space(line)) == target) return;
        kept.append(line);
        kept.append("\r\n");
    });
    (void)sys::write_file_durably(path, kept);  // a failed write leaves the old file
}

void create_personal_file(const fs::path& data_dir) {
    const fs::path path = data_dir / "personal.txt";
    std::lock_guard guard(personal_file_lock());
    if (!sys::file_exists(path)) (void)sys::append_file(path, "");
}

}  // namespace vl::win
