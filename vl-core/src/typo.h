// Typo fixing: the weighted-edit candidate search over the word lists (with its cache),
// the suggestion and split of a mistyped or run-together word, and fix_typo, the entry
// point the word plan calls for a finished word the dictionaries do not know.
//
// Everything here runs with the engine lock held and only reads the Engine, apart from
// the typo cache, which has a lock of its own (taken for the lookup and for the store,
// never during a search).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "vl-core/src/engine.h"

namespace vl {

// ---------------------------------------------------------------------------------------
// Candidate search

// Text -> lowest cost offered, ordered by the bytes of the text (ties in the choice go to
// the first text in this order).
using CandidateMap = std::map<std::string, double, std::less<>>;

// Search parameters for a word of `chars` characters at `level`.
struct TypoSearchParams {
    double budget = 1.0;        // highest total edit cost
    std::uint32_t floor = 400;  // candidates must rank below this (unless relaxed)
    bool second_edit = false;   // search again from the cheap first edits
    double margin = 0.45;       // how far the winner must lead its nearest rival
};
TypoSearchParams typo_search_params(CorrectionLevel level, std::size_t chars, bool russian) noexcept;

// The three texts one after another.
std::string splice_chars(std::string_view prefix, std::string_view middle, std::string_view suffix);

// Inserts text -> cost when absent, lowers the cost when `cost` is strictly lower, and
// otherwise leaves the map alone. True when the map changed.
bool insert_if_cheaper(CandidateMap& map, std::string_view text, double cost);

// Offers a candidate: into `known` when the text is known (in `words` when a word list
// is given, else to the forms dictionary), and into `all` (when given) either way.
void record_candidate(const Engine& engine, std::string_view text, double cost, const RankTable* words,
                      CandidateMap& known, CandidateMap* all);

// Adds every text one weighted edit away from `word` whose total cost (base + edit) fits
// the budget: deletions, neighbour and similar-letter substitutions and transpositions
// through record_candidate; with `expensive`, also any-letter substitutions and
// insertions, which only feed `known`.
void typo_candidates(const Engine& engine, std::string_view word, bool russian, double base, double budget,
                     const RankTable* words, CandidateMap& known, CandidateMap* all, bool expensive);

// The best known word for `word` (lower case) in the language, or none; answers are
// cached in engine.typo_cache, none included.
std::optional<TypoSuggestion> typo_suggestions(const Engine& engine, std::string_view word, bool russian);

// ---------------------------------------------------------------------------------------
// Typo fix

// The better of the candidate search behind a bigram test: `word` is the lower-case text
// to correct.
std::optional<TypoSuggestion> typo_suggestion(const Engine& engine, std::string_view word, bool russian);

// A split of a run-together lower-case word into two words ("{left} {right}", cost 0.8).
// `restricted` only allows a short word in front.
std::optional<TypoSuggestion> split_word(const Engine& engine, std::string_view word, bool russian, bool restricted);

// One part of a split: of 3 or more characters, in `words` below `rank_limit`; shorter,
// a short word and (unless restricted) in `words`.
bool is_split_part(const RankTable& words, std::uint32_t rank_limit, const TextSet& short_words, bool restricted,
                   std::string_view part);

// The stem of a lower-case Russian word that ends in a listed ending and whose stem with
// another listed ending is a known word; none when there is no such stem or when the
// forms dictionary knows one of the other forms.
std::optional<std::string> ending_stem(const Engine& engine, std::string_view word);

// Where a fix came from.
enum class TypoFixSource : std::uint8_t { none, contraction, capital_i, suggestion, split };
std::string_view typo_fix_source_name(TypoFixSource source) noexcept;

// fix_typo with its reasons: the answer and the two candidates it was chosen from.
struct TypoFix {
    std::string text;  // the replacement; empty for no fix
    TypoFixSource source = TypoFixSource::none;
    std::optional<TypoSuggestion> suggestion;  // the edit suggestion, after the ending rule
    std::optional<TypoSuggestion> split;       // the split considered
    std::optional<std::string> stem;           // the Russian ending stem, when one was found
};
TypoFix explain_fix_typo(const Engine& engine, std::string_view word);

// The replacement for the letter core of a finished word, or an empty text for no fix.
// Lower case, apart from a contraction ("I'm") and "I".
std::string fix_typo(const Engine& engine, std::string_view word);

}  // namespace vl
