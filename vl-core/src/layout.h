// The layout decision: was a finished word typed with the wrong keyboard layout active
// (ghbdtn for привет, руддщ for hello)? The word plan asks fix_mixed_script, then
// decide_layout, then weigh_layout_or_typo, and converts the word at the first yes.
//
// Everything here only reads the Engine (weigh_layout_or_typo fills the typo cache, which
// has a lock of its own) and runs with the engine lock held. The previous language is
// the language of the word before: "en", "ru" or empty.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vl-core/src/engine.h"

namespace vl {

// A word whose letters switch script once because the layout was switched while it was
// typed ("Ghbвет"): the repaired word, converted whole or up to the switch, when the
// repair is a known word of the target language; none otherwise.
std::optional<std::string> fix_mixed_script(const Engine& engine, std::string_view word);

// The main decision for a whole finished word (punctuation included): convert it through
// the other layout? From the word lists and ranks, or from vowel patterns while the rank
// lists are nearly empty.
bool decide_layout(const Engine& engine, std::string_view word, std::string_view previous_language);

// For a word whose letter core neither reading knows: is the other reading (the letters of
// the whole word converted) the nearer typo of a real word? Runs the typo search on both
// readings.
bool weigh_layout_or_typo(const Engine& engine, std::string_view word, std::string_view previous_language);

// Both readings are known words: convert when the converted reading is clearly more
// common, more readily right after a word of its language.
bool prefer_by_rank(const Engine& engine, std::string_view typed, std::string_view converted, bool typed_english,
                    std::string_view previous_language);

// Neither reading is known: convert when the converted reading's letters are much more
// typical of its language (bigram scores).
bool prefer_by_score(const Engine& engine, std::string_view typed, std::string_view converted, bool typed_russian);

// The letter core of text (at least 3 characters) is a known word of the target language.
bool is_target_word(const Engine& engine, std::string_view text, bool to_russian);

// The reading of a shifted punctuation key on the other layout: "?" "@" "$" "^" "&" typed
// on the English layout are "," "\"" ";" ":" "?" on the Russian one; the Russian capitals
// Э Б Ю Ж Х Ъ are "\"" "<" ">" ":" "{" "}" on the English one. 0 for any other character.
char32_t shifted_key_reading(char32_t c, bool to_russian) noexcept;
// The text through the other layout with the shifted punctuation keys read as well.
std::string convert_with_marks(const KeyboardTables& tables, std::string_view text, bool to_russian);
// The Russian letter on a key that is a mark on the English layout and that the key maps
// leave out: ё and Ё on the backquote key, and at a word's start also the shifted
// capitals (" is Э, < is Б, ...). 0 for any other character.
char32_t russian_letter_on_mark_key(char32_t c, bool at_start) noexcept;

// An English possessive or contraction whose stem is a known word ("dog's", "didn't").
bool english_with_stem(const Engine& engine, std::string_view text);

// A word typed on the wrong layout whose edges or inside carry shifted punctuation keys:
// "Ghbdtn?" (Привет,), "crfpfk^" (сказал:), "ЭНщг" ("You), "вщпЭ" (dog"). The converted
// word when its letters decide for the other layout (the Russian capitals are judged on
// the converted letter core), none otherwise. `weigh` also asks weigh_layout_or_typo.
std::optional<std::string> convert_marked_word(const Engine& engine, std::string_view word,
                                               std::string_view previous_language, bool weigh);

// A word with a hyphen between letters ("Rnj-nj", "well-known"): converted whole when the
// other reading is a known word or each of its parts is and the typed reading is not.
// Never a part alone.
bool is_hyphenated(std::string_view word) noexcept;
std::optional<std::string> convert_hyphenated(const Engine& engine, std::string_view word);

// A Latin word holding "." after its first letter ("k.,k.", "tcp.c"): "." is the ю key,
// and the word converts only when that reading is a known Russian word. Its plain
// reading is never judged without the dot.
bool holds_dot_key(std::string_view word) noexcept;
bool converts_with_dot(const Engine& engine, std::string_view word);

}  // namespace vl
