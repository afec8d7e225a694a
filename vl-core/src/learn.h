// Learning from the user: correction pairs (a word as typed and the word it should have
// been; seen twice, a pair becomes a learned fix the word plan applies) and user words
// (an unknown word the user keeps typing counts as known until the program ends).
//
// Nothing here writes a file: the runtime persists what these report (learned.txt,
// personal.txt) and replays it at start. Called with the engine lock held once the
// engine is shared.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vl-core/src/engine.h"

namespace vl {

// Answers of learn_pair.
inline constexpr std::uint8_t kPairRefused = 0;  // nothing learned
inline constexpr std::uint8_t kPairPending = 1;  // first sighting: the pair waits for a second
inline constexpr std::uint8_t kPairLearned = 2;  // the pair is now a learned fix

// Offers the pair (typed word, correct word). Both are trimmed and lowercased; both
// need 3 or more letters and nothing else, the typed word must be unknown everywhere and
// the correct word known. The second sighting of the same pair learns it.
std::uint8_t learn_pair(Engine& engine, std::string_view from, std::string_view to);

// Accepts a word the user typed and kept again: 4 or more letters, no letter three times
// in a row, unknown everywhere and not the typed side of a pair. True when newly added.
bool learn_user_word(Engine& engine, std::string_view word);

// Removes a word from the personal dictionary; true when it was there.
bool forget_user_word(Engine& engine, std::string_view word);

// At start: offers to learn_user_word every word of the word statistics (lines
// "word\tcount") counted at least twice, except words the user edited (edit log lines
// "date\tkind\tword\t..." of kind "pro" or "own"). Returns the words newly added, as
// written, in line order.
std::vector<std::string> learn_words_from_history(Engine& engine, std::string_view words_text,
                                                  std::string_view edits_text);

}  // namespace vl
