// The typing tracker: follows what the user types in the focused field from the runtime's
// input events, without reading the field on every key, finishes each word through the
// word plan and types the fix in its place; keeps the sentence and line state around the
// caret, the records that let a Backspace undo a fix or reopen a word, the edit records,
// and the proofreading state.
//
// One Tracker lives as long as the runtime, behind the engine lock. handle_event is
// called only on the engine thread; it reaches Windows only through the Platform.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vl-core/src/engine.h"
#include "vl-core/src/plan.h"
#include "vl-core/src/platform.h"
#include "vl-core/src/proofread_state.h"

namespace vl {

// The fix applied last, for undo by Backspace. Dropped at the next character, at most
// keys, after an undo and when the context is forgotten.
struct LastFix {
    std::string typed;       // what the user typed, without the terminator
    std::string became;      // what replaced it in the field
    std::string terminator;  // the character that ended the word, as UTF-8
    std::uint64_t applied_at = 0;
    PlanKind kind = PlanKind::layout;  // layout or typo; capitals are never recorded
};

// One fix waiting in a postponed run of a slow field.
struct PostponedFix {
    std::string typed;       // text in the field to be replaced
    std::string became;      // its replacement
    std::string terminator;  // the character that ended the word
    std::uint64_t start = 0; // index into the run's chars where typed begins
    bool with_letter = false;
    PlanKind kind = PlanKind::none;
};

// Fixes postponed in a slow field and every character typed since the first of them.
struct PostponedRun {
    std::vector<char32_t> chars;  // line breaks as 10
    std::vector<PostponedFix> fixes;
};

// The word finished last, as the field shows it.
struct LastWord {
    std::string text;
    char32_t terminator = 32;
};

// A finished word the user reopened with Backspace.
struct ReEditedWord {
    std::string text;
    std::uint64_t kept = 0;  // characters of it still before the caret
};

// Letter cores (lowercased) of the typed and became text of the fix undone last.
struct UndonePair {
    std::string typed;
    std::string became;
};

// One word of the word-status window.
struct WordStatusEntry {
    std::string text;       // the word, maybe followed by "{marker}"
    std::string separator;  // the character typed after it
};

struct Tracker {
    static constexpr std::size_t kLongestWord = 40;

    std::optional<std::uint64_t> fix_due_at;  // postponed slow-field fixes due
    ProofreadState proofread;
    std::string word;               // word characters since the last separator, <= 40
    std::string previous_language;  // "en", "ru" or empty
    std::string field_identity;     // the field the current word belongs to
    std::vector<WordStatusEntry> word_status_window;
    std::uint64_t marked = 0;
    std::int32_t countdown = 0;
    std::optional<LastFix> last_fix;
    std::optional<UndonePair> undone_pair;
    std::optional<SingleLetter> single_letter;
    // Digits typed at a line or sentence start, kept while a "/" follows them: on the
    // Russian layout "1/" is the list number "1.". Empty otherwise.
    std::string list_number;
    std::optional<PostponedRun> postponed;
    std::optional<std::string> word_to_learn;
    std::optional<LastWord> last_word;
    std::optional<ReEditedWord> re_edited_word;
    std::unordered_map<std::string, bool> field_sentence_starts;  // identity -> at a sentence start
    std::uint64_t skip_chars = 0;
    char32_t last_char = kNoChar;
    // The last character of `word` is a key kept open for now: ".", "?", "-" or "^" "$"
    // "&" "@" after a word, which the next character either continues or ends.
    char32_t held_key = 0;
    // A shifted key (" < > : { } ~) typed right before the current word: on the Russian
    // layout it is the word's capital, so the plan sees it with the word. 0 when none.
    char32_t word_lead = 0;
    bool code_token = false;  // the text since the last white space is an address, a path or a number
    bool code_mark = false;   // the last character was "@" or "/" right after a letter or digit
    std::uint32_t applied_count = 0;
    std::uint32_t skipped_count = 0;
    std::uint32_t sentence_words = 0;
    bool field_ok = false;
    bool word_starts_sentence = false;
    bool at_sentence_start = true;
    bool word_too_long = false;
    bool fixed_by_hand = false;
    bool sentence_end_pending = false;
    bool at_line_start = false;
    bool adopt_pending = true;
    bool number_line = false;
    bool field_plain = false;
    bool last_layout_fixed = false;
    bool diagnostics = false;
    bool line_separator_pending = false;
};

// A new tracker: nothing known, the next word starts a sentence and reads the field first.
Tracker new_tracker();

// Handles one input event, or the idle tick when `event` is empty.
void handle_event(const Engine& engine, Tracker& tracker, Platform& platform, std::optional<InputEvent> event);

// The character branch of handle_event.
void char_step(const Engine& engine, Tracker& tracker, Platform& platform, char32_t c);

// ---- state methods

// A Backspace into the word finished last (first its terminator, then its characters).
void take_pending_text(Tracker& tracker);
// The word with the kept part of a reopened word in front of it.
std::string text_with_pending(const Tracker& tracker, std::string_view word);
void clear_pending_text(Tracker& tracker);
// Brings the sentence state up to date after a fix retyped `text` (typed ahead) again.
// `before` is what the field shows just before it (the fixed word and its terminator, a
// line break), or empty when that is not known.
void note_separators(Tracker& tracker, std::string_view text, std::string_view before = {});
void remember_single_letter(Tracker& tracker, std::string_view typed, std::string_view became, char32_t terminator,
                            bool sentence_start, bool layout_fixed);
// Puts a marked entry into the word-status window.
void log_diagnostic_word(Tracker& tracker, std::string_view text);

// ---- finishing words

// Plans the finished word (or takes the plan already made of it) and types its fix into
// the field.
void finish_word(Tracker& tracker, const Engine& engine, Platform& platform, std::string_view word,
                 char32_t terminator, bool sentence_start, const WordPlan* planned = nullptr);
// Replaces old_text (ending at the caret) by new_text, then switches the layout for
// `layout` when it is not empty. False when the replacement failed or went out short.
bool replace_in_field(Tracker& tracker, Platform& platform, std::string_view old_text, std::string_view new_text,
                      std::string_view layout);
// Stores a new LastFix stamped with the platform's clock.
void remember_last_fix(Tracker& tracker, Platform& platform, std::string_view typed, std::string_view became,
                       std::string_view terminator, PlanKind kind);

// ---- field adoption and context

// Reads the field before the caret at a word start to learn whether the word begins a
// sentence; with proofreading on makes that text the tracked text. Returns the last
// character of the text read before the letter, 0 when there is none or no reading.
char32_t adopt_field_text(Tracker& tracker, Platform& platform, char32_t c, bool sentence_test, bool field_ok);
// Judges the focused field; on a new field closes the old one's state. Returns its ok flag.
bool check_field_change(Tracker& tracker, Platform& platform);
// Drops everything known about the caret's surroundings.
void forget_context(Tracker& tracker, Platform& platform, bool click);

// ---- edit records and the word-status log

// Queues the edit records of a finished word and notices a regretted undo. `terminator`
// is none for a line break.
void check_undo_regret(Tracker& tracker, Platform& platform, std::string_view typed, std::string_view became,
                       std::optional<char32_t> terminator);
void log_word_status(Tracker& tracker, const Engine& engine, Platform& platform, std::string_view word,
                     char32_t terminator, std::string_view marker);
void flush_word_pairs(Tracker& tracker, Platform& platform);

}  // namespace vl
