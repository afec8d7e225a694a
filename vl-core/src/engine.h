// The correction engine's one object: the loaded dictionaries, the keyboard tables, the
// user's words and correction pairs, the typo-suggestion cache and the correction
// switches; and the dictionary lookups every decision uses instead of touching tables.
//
// Built once by load_engine (dict.h) and afterwards used only under the runtime's engine
// lock. The lookups lowercase only the word they are asked about; table keys are stored
// exactly as the dictionary files hold them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "vl-core/src/dict.h"
#include "vl-core/src/keyboard.h"

namespace vl {

// Strength of the typo search.
enum class CorrectionLevel : std::uint8_t { light = 0, medium = 1, max = 2 };

// "light", "medium", "max" (as used in the typo cache key and the settings).
std::string_view level_name(CorrectionLevel level) noexcept;
// "light" -> light, "max" -> max, any other text -> medium.
CorrectionLevel level_from_name(std::string_view name) noexcept;

// The four correction switches.
struct CorrectionOptions {
    bool layout = true;   // fix words typed in the wrong keyboard layout
    bool typos = true;    // fix typos (and learned pairs, stuck Shift)
    bool capital = true;  // capitalise the first letter of a sentence
    CorrectionLevel level = CorrectionLevel::medium;

    friend bool operator==(const CorrectionOptions&, const CorrectionOptions&) = default;
};

// Packed form handed from the settings code: layout | typos << 8 | capital << 16 | level << 24.
inline constexpr std::uint32_t kDefaultPackedOptions = 0x01010101;
std::uint32_t pack_options(const CorrectionOptions& options) noexcept;
// A switch byte other than 0 is on; a level byte above 2 reads as medium.
CorrectionOptions unpack_options(std::uint32_t packed) noexcept;

// A proposed typo fix or word split. Lower score is better.
struct TypoSuggestion {
    std::string text;    // the replacement, lower case
    double cost = 0.0;   // edit cost (0.8 for a split)
    double score = 0.0;  // ranking value

    friend bool operator==(const TypoSuggestion&, const TypoSuggestion&) = default;
};

// "{level} {en|ru} {word}".
std::string typo_cache_key(CorrectionLevel level, bool russian, std::string_view word);

// Answers of the typo search, none included, keyed by typo_cache_key. It has a lock of
// its own, taken inside the engine lock and never held during a search; members are
// mutable so that decisions reading a const Engine can still fill it.
struct TypoCache {
    static constexpr std::size_t kCapacity = 64;  // a store into a map this full empties it first

    mutable std::mutex lock;
    mutable std::unordered_map<std::string, std::optional<TypoSuggestion>, TextHash, std::equal_to<>> entries;

    TypoCache() = default;
    // Moving carries the entries over; each cache keeps its own lock.
    TypoCache(TypoCache&& other) noexcept;
    TypoCache& operator=(TypoCache&& other) noexcept;
    TypoCache(const TypoCache&) = delete;
    TypoCache& operator=(const TypoCache&) = delete;

    // Under the lock: the cached answer for key (which may itself be none), or nullopt
    // when the key is not cached.
    std::optional<std::optional<TypoSuggestion>> lookup(std::string_view key) const;
    // Under the lock: empties a map holding kCapacity entries or more, then stores key -> answer.
    void store(std::string key, std::optional<TypoSuggestion> answer) const;
    // Under the lock: empties the map.
    void clear() const;
    std::size_t size() const;
};

struct Engine {
    KeyboardTables keyboard;
    std::optional<FormsDictionary> forms;  // absent when ru_forms.bin is missing or refused
    RankTable en_ranks;                    // en.txt: word -> 1-based position
    RankTable ru_ranks;                    // ru.txt; ru_extra.txt words not present -> 20000
    BigramTable en_bigrams;                // bg_en.txt plus "__FLOOR__"
    BigramTable ru_bigrams;                // bg_ru.txt plus "__FLOOR__"
    RankTable ru_words;                    // ru_words.txt: word -> 0-based position; ru_extra.txt -> 50000
    RankTable en_words;                    // en_words.txt; technical words not present -> 999999
    TextMap contractions;                  // "dont" -> "don't", ...
    TextSet personal_words;                // personal dictionary (lowercased)
    TextSet learned_words;                 // learned from the typing history, memory only
    TextMap learned_fixes;                 // typed word -> correct word
    TextMap pending_fixes;                 // pairs seen once
    TextSet ru_prefixes;                   // first 2 and 3 characters of common Russian words
    TypoCache typo_cache;
    CorrectionOptions options;
    bool dictionaries_present = false;
    std::vector<std::string> damaged_files;  // dictionary files left out as damaged, in load order
};

// Stores the switches and empties the typo cache (even when nothing changed).
void set_options(Engine& engine, std::uint32_t packed);

// Lookups. None trims the word; each lowercases it (and, where noted, folds ё to е).
// Russian word list, English word list, forms, user words, Russian ranks, English ranks.
bool is_known_word(const Engine& engine, std::string_view word);
// en_words when it holds at least 1000 entries, else en_ranks.
bool is_english_word(const Engine& engine, std::string_view word);
// ru_ranks, ё read as е.
bool is_russian_word(const Engine& engine, std::string_view word);
bool in_english_ranks(const Engine& engine, std::string_view word);
// en_ranks value, else en_words value, else 999999.
std::uint32_t english_rank(const Engine& engine, std::string_view word);
// ru_ranks value (ё read as е), else 999999.
std::uint32_t russian_rank(const Engine& engine, std::string_view word);
// learned_words exactly, or a personal word with the same stem.
bool is_user_word(const Engine& engine, std::string_view word);
// A word starting with a capital whose capitalised form (first letter capital, the rest
// small) the word list of its script holds: a name of a person or place. The lists keep
// names only in that form, so the lowercasing lookups above never meet them.
bool is_known_name(const Engine& engine, std::string_view word);
// Mean letter-bigram score of the word's letters framed by ^ and $; the floor with
// fewer than two letters. Higher means more typical of the language.
double word_score(const Engine& engine, std::string_view word, bool russian);

}  // namespace vl
