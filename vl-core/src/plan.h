// The word plan: for every finished word, the text that should stand in the field and
// why (kept, retyped in the other layout, fixed as a typo or learned pair, freed of a
// stuck Shift, or given its sentence-start capital), and the smaller decisions the
// tracker asks for at the same moments.
//
// Everything here only reads the Engine (apart from the typo cache, which has a lock of
// its own) and runs with the engine lock held.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vl-core/src/engine.h"

namespace vl {

// What kind of change a plan's text is. The names go into log codes ("applied_{}") and
// into the judgement log.
enum class PlanKind : std::uint8_t {
    none = 0,    // the text is the word as typed
    layout = 1,  // converted through the other keyboard layout
    typo = 2,    // a learned correction, a stuck-Shift fix or a typo fix
    cap = 3,     // only the first letter was capitalised at a sentence start
};

// Why the plan's text is what it is.
enum class PlanReason : std::uint8_t {
    known = 0,
    unknown = 1,
    digit = 2,
    personal = 3,
    learned = 4,
    layout = 5,
    typo = 6,
    stuck_shift = 7,
    cap = 8,
    name = 9,
    off = 10,
    repeat = 11,
};

// "none", "layout", "typo", "cap".
std::string_view plan_kind_name(PlanKind kind) noexcept;
// "known", "unknown", "digit", "personal", "learned", "layout", "typo", "stuck_shift",
// "cap", "name", "off", "repeat".
std::string_view plan_reason_name(PlanReason reason) noexcept;

struct WordPlan {
    std::string text;  // what should stand in the field; the word itself when nothing changes
    PlanKind kind = PlanKind::none;
    PlanReason reason = PlanReason::unknown;
};

// The one-letter word the tracker remembers from just before the current word.
struct SingleLetter {
    std::string text;           // the letter as the field shows it
    char32_t separator = 32;    // always a space
    bool sentence_start = false;    // the letter began a sentence
    bool after_layout_fix = false;  // the word before the letter was fixed by a layout change
    // A number typed between the letter and the word, with the space after it ("D 2024 ujle"
    // is В 2024 году); empty when the word follows the separator.
    std::string between;
};

// A token that stands for a one-letter word: the letter, with a quote key before it and
// the keys of marks after it ("Z?" is "Я,", "ЭШ" is "\"I"). Everything else is no letter.
bool is_single_letter_token(std::string_view token);
// Capitals typed as initials on the English layout, the Russian dot key after each: "F/ C/".
bool is_initials(std::string_view text) noexcept;
// A list number typed on the English layout, the Russian dot key after it: "1/", "12/".
bool is_list_number(std::string_view text) noexcept;

// The plan for a finished word. sentence_start: the word began a sentence;
// previous_language: "en", "ru" or empty.
WordPlan plan_word(const Engine& engine, std::string_view word, bool sentence_start,
                   std::string_view previous_language);

// Fast yes/no form of the plan, asked before an Enter or Tab is let through.
bool would_correct(const Engine& engine, std::string_view word, std::string_view previous_language);

// "" for a known word (or one too short or holding a digit), "~" known only from a rank
// list, "?" unknown everywhere.
std::string_view word_status(const Engine& engine, std::string_view word);

// "ru", "en", or a copy of previous_language.
std::string word_language(const Engine& engine, std::string_view word, std::string_view previous_language);

// The remembered one-letter word converted to the script of the plan's text, or an empty
// text when it stays.
std::string layout_letter_fix(const Engine& engine, const std::optional<SingleLetter>& letter,
                              const WordPlan& plan);

// A token split around its only run of letters: views into the token.
struct Affixes {
    std::string_view lead;
    std::string_view core;  // never empty
    std::string_view tail;
};
// None when the token has no letter or two runs of letters ("don't", "hi-fi").
std::optional<Affixes> split_affixes(std::string_view token) noexcept;

// Three equal letters in a row, compared in lower case ("sooo"); "!!!" does not count.
bool has_triple_letter(std::string_view text);

// A character that is its own upper case and differs from its lower case.
bool is_upper_letter(char32_t c);

}  // namespace vl
