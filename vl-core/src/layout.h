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

}  // namespace vl
