// The two keyboards the engine serves, Russian ЙЦУКЕН and English QWERTY: key maps between
// them, neighbouring and commonly confused letters, and small word tables; plus retyping
// a text through the other layout.
#pragma once

#include <array>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vl {

// Hash for string sets that can be searched with a std::string_view without a copy.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
using TextSet = std::unordered_set<std::string, TextHash, std::equal_to<>>;

using KeyMap = std::unordered_map<char32_t, char32_t>;
// Character -> list of characters, lists in keyboard order (row by row, left to right).
using LetterLists = std::unordered_map<char32_t, std::vector<char32_t>>;

// Immutable after build_keyboard_tables(); any thread may read it without a lock.
struct KeyboardTables {
    std::vector<std::string> ru_endings;  // 54 Russian word endings, in stored order
    KeyMap en_to_ru;                      // English key -> Russian key, 59 pairs
    KeyMap ru_to_en;                      // the inverse, 59 pairs
    LetterLists ru_neighbours;            // 32 letters of the Russian rows; е also lists ё
    LetterLists en_neighbours;            // 26 letters of the English rows
    LetterLists ru_similar;               // commonly confused Russian letters (14 pairs)
    LetterLists en_similar;               // commonly confused English letters (10 pairs)
    TextSet ru_short_words;               // 61 short Russian words
    TextSet en_short_words;               // 26 short English words
};

// Builds the tables from the built-in key rows and word texts.
KeyboardTables build_keyboard_tables();

// The process-wide tables, built on first use (other threads wait for the build) and then
// shared read-only until the process ends.
const KeyboardTables& keyboard_tables();

// Neighbour and similar-letter lists of one language. `rows` are the three letter rows
// (offsets 0, 0.25 and 0.75 keys); a key's neighbours are the other keys at most 1.3 keys
// away. `pairs` are two-character texts; each makes its two letters similar to each other.
std::pair<LetterLists, LetterLists> key_neighbours(const std::array<std::string_view, 3>& rows,
                                                   std::span<const std::string_view> pairs);

// Retypes `text` through en_to_ru (to_russian) or ru_to_en; characters that are not keys
// of the map are copied unchanged, so the result has as many characters as the text.
std::string convert_layout(const KeyboardTables& tables, std::string_view text, bool to_russian);

// Converts towards Russian when the text holds a Latin letter or no letter at all, else
// (Cyrillic letters only) towards English.
std::string convert_to_other_layout(const KeyboardTables& tables, std::string_view text);

// Whether a typed character belongs to a word: a Latin or Cyrillic letter, or a key of
// either map (so also [ ] ; ' , . / which are letters on the other layout).
bool is_word_char(const KeyboardTables& tables, char32_t c) noexcept;

}  // namespace vl
