// The dictionary folder: its text files (rank lists, word lists, bigram tables), the
// binary word-forms table ru_forms.bin, the built-in technical words and contractions,
// and load_engine, which reads them all once at start. Lookups never read files.
//
// Include "vl-core/src/engine.h" for the Engine record itself.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vl-core/src/keyboard.h"
#include "vl-core/src/text.h"

namespace vl {

// 999999: no rank (a technical word, a form without rank, a lookup that finds nothing).
inline constexpr std::uint32_t kNoRank = 999999;

// ---------------------------------------------------------------------------------------
// WordTable: the hash map behind the large dictionary tables (word -> rank or position).
// Keys live back to back in one character buffer and the entries in one vector, so a
// list of a few hundred thousand words loads without an allocation per word and costs a
// few dozen bytes per entry. Lookups take a std::string_view and never allocate. Entries
// are never removed; iteration (for_each) follows insertion order. A table holds at most
// 16777215 entries and 4 GiB of key bytes; inserts beyond that are refused.
template <class V>
class WordTable {
public:
    using mapped_type = V;

    std::size_t size() const noexcept { return entries_.size(); }
    bool empty() const noexcept { return entries_.empty(); }

    // Sizes the table for `n` entries whose keys take `key_bytes` bytes in all.
    void reserve(std::size_t n, std::size_t key_bytes = 0) {
        entries_.reserve(n);
        if (key_bytes) chars_.reserve(key_bytes);
        std::size_t want = 16;
        while (want < n * 2) want *= 2;
        if (want > index_.size()) rehash(want);
    }

    // The value stored for `key`, or nullptr.
    const V* find(std::string_view key) const noexcept {
        if (entries_.empty()) return nullptr;
        const std::uint32_t h = hash_of(key);
        const std::uint32_t mark = h & kMarkMask;
        const std::size_t mask = index_.size() - 1;
        for (std::size_t slot = h & mask;; slot = (slot + 1) & mask) {
            const std::uint32_t cell = index_[slot];
            if (cell == 0) return nullptr;
            if ((cell & kMarkMask) != mark) continue;
            const Entry& e = entries_[(cell & kEntryMask) - 1];
            if (e.hash == h && same_key(e, key)) return &e.value;
        }
    }
    bool contains(std::string_view key) const noexcept { return find(key) != nullptr; }
    std::size_t count(std::string_view key) const noexcept { return find(key) ? 1 : 0; }
    // The value for `key`, or `fallback` when absent.
    V value_or(std::string_view key, V fallback) const noexcept {
        const V* v = find(key);
        return v ? *v : fallback;
    }

    // Adds key -> value unless the key is present (the first value wins); true when added.
    bool insert(std::string_view key, V value) { return put(key, hash_of(key), std::move(value), false); }

    // Bulk loading: hash keys ahead, prefetch their slots, then insert with the same hash,
    // so that the random index reads of a long list overlap. `hash` must be key_hash(key).
    static std::uint32_t key_hash(std::string_view key) noexcept { return hash_of(key); }
    void prefetch(std::uint32_t hash) const noexcept {
#if defined(__GNUC__)
        if (!index_.empty()) __builtin_prefetch(index_.data() + (hash & (index_.size() - 1)));
#else
        (void)hash;
#endif
    }
    bool insert_hashed(std::string_view key, std::uint32_t hash, V value) { return put(key, hash, std::move(value), false); }
    // Adds key -> value, replacing the value of a present key.
    void insert_or_assign(std::string_view key, V value) { put(key, hash_of(key), std::move(value), true); }

    void clear() noexcept {
        chars_.clear();
        entries_.clear();
        index_.clear();
    }

    // f(std::string_view key, const V& value) for every entry, in insertion order.
    template <class F>
    void for_each(F&& f) const {
        for (const Entry& e : entries_) f(std::string_view(chars_.data() + e.offset, e.length), e.value);
    }

private:
    struct Entry {
        std::uint32_t offset;
        std::uint32_t length;
        std::uint32_t hash;
        V value;
    };

    // An index cell holds the entry number + 1 in its low 24 bits and the top 8 bits of
    // the key's hash above them, so most probes of other keys end without touching the
    // entry. 0 is an empty cell.
    static constexpr std::uint32_t kEntryMask = 0x00FFFFFF;
    static constexpr std::uint32_t kMarkMask = 0xFF000000;

    static std::uint32_t hash_of(std::string_view key) noexcept {
        const std::uint64_t h = std::hash<std::string_view>{}(key);
        return static_cast<std::uint32_t>(h ^ (h >> 32));
    }

    bool same_key(const Entry& e, std::string_view key) const noexcept {
        return e.length == key.size() &&
               (key.empty() || std::memcmp(chars_.data() + e.offset, key.data(), key.size()) == 0);
    }

    bool put(std::string_view key, std::uint32_t h, V&& value, bool replace) {
        if ((entries_.size() + 1) * 2 > index_.size()) rehash(index_.empty() ? 16 : index_.size() * 2);
        const std::uint32_t mark = h & kMarkMask;
        const std::size_t mask = index_.size() - 1;
        std::size_t slot = h & mask;
        for (;; slot = (slot + 1) & mask) {
            const std::uint32_t cell = index_[slot];
            if (cell == 0) break;
            if ((cell & kMarkMask) != mark) continue;
            Entry& e = entries_[(cell & kEntryMask) - 1];
            if (e.hash == h && same_key(e, key)) {
                if (replace) e.value = std::move(value);
                return false;
            }
        }
        // Beyond 16777215 entries or 4 GiB of keys further words are dropped: loading never fails.
        if (entries_.size() >= kEntryMask || chars_.size() + key.size() > 0xFFFFFFFFu) return false;
        const auto offset = static_cast<std::uint32_t>(chars_.size());
        chars_.append(key.data(), key.size());
        entries_.push_back(Entry{offset, static_cast<std::uint32_t>(key.size()), h, std::move(value)});
        index_[slot] = static_cast<std::uint32_t>(entries_.size()) | mark;
        return true;
    }

    void rehash(std::size_t slots) {
        index_.assign(slots, 0);
        const std::size_t mask = slots - 1;
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            std::size_t slot = entries_[i].hash & mask;
            while (index_[slot] != 0) slot = (slot + 1) & mask;
            index_[slot] = static_cast<std::uint32_t>(i + 1) | (entries_[i].hash & kMarkMask);
        }
    }

    std::string chars_;
    std::vector<Entry> entries_;
    std::vector<std::uint32_t> index_;  // cells as described above
};

// Word -> rank (rank lists) or 0-based position (word lists).
using RankTable = WordTable<std::uint32_t>;
// Two-character token -> log-probability score, plus "__FLOOR__".
using BigramTable = std::unordered_map<std::string, double, TextHash, std::equal_to<>>;
// Text -> text (contractions, correction pairs).
using TextMap = std::unordered_map<std::string, std::string, TextHash, std::equal_to<>>;

// ---------------------------------------------------------------------------------------
// LowerWord: the lowercased form of a word (optionally with ё folded to е) without a heap
// allocation for ordinary words. Words of ASCII and Cyrillic U+0400..U+045F are lowered
// in place into a small buffer; anything else goes through to_lower. The result equals
// to_lower(word) (then ё -> е when fold_yo). Not copyable: view() points into it.
class LowerWord {
public:
    explicit LowerWord(std::string_view word, bool fold_yo = false);
    LowerWord(const LowerWord&) = delete;
    LowerWord& operator=(const LowerWord&) = delete;

    std::string_view view() const noexcept { return big_used_ ? std::string_view(big_) : std::string_view(small_.data(), size_); }
    operator std::string_view() const noexcept { return view(); }

private:
    std::array<char, 120> small_;
    std::size_t size_ = 0;
    bool big_used_ = false;
    std::string big_;
};

// ---------------------------------------------------------------------------------------
// Forms dictionary ru_forms.bin: "VLF1", N (u32 LE), N u32 tags (0 = empty slot), N value
// bytes; a word is found by the 64-bit FNV-1a hash of its lowercased, ё-folded UTF-16
// units and linear probing. Words themselves are not stored.

struct FormsDictionary {
    std::vector<std::uint8_t> data;   // the whole file
    std::uint64_t length = 0;         // its length in bytes
    std::uint64_t slot_mask = 0;      // N - 1
    std::uint64_t values_offset = 0;  // 8 + 4 * N
};

// Checks a file image (length >= 8, magic, N != 0, length >= 5N + 8); nullopt when a test fails.
std::optional<FormsDictionary> forms_from_bytes(std::vector<std::uint8_t> bytes);
// Reads and checks ru_forms.bin (or any path); nullopt when missing, unreadable or refused.
std::optional<FormsDictionary> load_forms_dictionary(const std::filesystem::path& path);

// -1 when the word is not found, 999999 for a known form without rank, else its rank (>= 1).
std::int64_t forms_rank(const FormsDictionary& forms, std::string_view word);

// 64-bit FNV-1a over the UTF-16 code units of an already normalised word.
std::uint64_t forms_hash(std::string_view normalised) noexcept;
// Rank encoded by a value byte: 255 -> 999999, else exp(b / 16) rounded (halves away from 0).
std::int64_t forms_decode_value(std::uint8_t b) noexcept;
// Value byte of a rank: nearest 16 * ln(rank), at most 254; 255 for no rank (nullopt or
// the no-rank value 999999).
std::uint8_t forms_value_byte(std::optional<std::uint64_t> rank) noexcept;

// Producer of ru_forms.bin.
struct FormEntry {
    std::string word;
    std::optional<std::uint64_t> rank;  // nullopt: a form without rank
};
struct FormsBuildStats {
    std::uint64_t forms = 0;       // entries offered
    std::uint64_t slots = 0;       // N
    std::uint64_t used_slots = 0;  // distinct tags stored
};
// The file image for `forms`: N the smallest power of two with entries <= 0.7 N,
// each word normalised and placed exactly as forms_rank looks it up; words meeting an
// equal tag share its slot, keeping the smaller value byte.
std::vector<std::uint8_t> build_forms_table(std::span<const FormEntry> forms, FormsBuildStats* stats = nullptr);
// Parses a word list: one form a line, optionally a tab and a decimal rank; dictionary
// line rules (BOM, CR LF, empty lines skipped). Returns "" or an error code
// ("forms_bad_rank_line_{n}").
std::string parse_forms_list(std::string_view text, std::vector<FormEntry>& out);
// Reads `wordlist`, writes `out`. Returns "" on success, else an error code
// ("forms_list_unreadable", "forms_bad_rank_line_{n}", "forms_write_failed").
std::string build_forms_file(const std::filesystem::path& wordlist, const std::filesystem::path& out,
                             FormsBuildStats* stats = nullptr);

// ---------------------------------------------------------------------------------------
// Text files of the dictionary folder: UTF-8 (invalid bytes -> U+FFFD), leading BOM
// dropped, cut at LF, trailing CRs removed, empty lines skipped; nothing else trimmed.

// Reads a whole file in binary mode; false when it cannot be read.
bool read_file_bytes(const std::filesystem::path& path, std::string& out);
// The non-empty lines of a file; empty when it cannot be read.
std::vector<std::string> read_dictionary_lines(const std::filesystem::path& path);
// Calls f(std::string_view line) for each non-empty line of `text` (already valid UTF-8
// or not: invalid bytes are replaced first). Returns the number of lines.
std::size_t for_each_dictionary_line(std::string_view text, const std::function<void(std::string_view)>& f);

// word -> 1-based position among the non-empty lines; the first occurrence wins.
RankTable load_rank_list(const std::filesystem::path& path);
// Adds word -> 0-based position among the non-empty lines to `map` (first occurrence wins).
void load_word_list(const std::filesystem::path& path, RankTable& map);
// token \t number [\t ...]; starts with "__FLOOR__" -> -20.0; later lines replace earlier ones.
BigramTable load_bigram_table(const std::filesystem::path& path);
// The same table from a file's text, already valid UTF-8 (empty: "__FLOOR__" alone).
BigramTable bigrams_from_text(std::string_view text);

// The 38 English contractions, apostrophe-less form -> correct form.
TextMap contraction_map();
// The 13 stored lines of built-in technical words (single spaces between words).
std::span<const std::string_view> technical_word_lines() noexcept;
// The 203 technical words in stored order (repeats included).
std::vector<std::string_view> technical_words();

// CRC-32 (the zip and PNG polynomial, reflected, inverted before and after) of `bytes`,
// continuing a previous value `crc` (0 to start).
std::uint32_t crc32(std::string_view bytes, std::uint32_t crc = 0) noexcept;

// The folder's own list of its files, written when the folder is assembled: one line per
// file of name, tab, size in bytes, tab, CRC-32 in eight hexadecimal digits; lines that
// start with "#" are comments.
inline constexpr std::string_view kDictionaryFileList = "FILES.txt";

struct Engine;
// Builds the Engine from the dictionary folder. Never fails: a missing file leaves its
// table empty, and so does a damaged one (it differs from the folder's file list, or a
// text file is mostly not UTF-8 text, or ru_forms.bin fails its tests), which is named
// in the Engine's damaged_files.
Engine load_engine(const std::filesystem::path& folder);

}  // namespace vl
