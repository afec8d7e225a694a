// The proofreading half of the tracker: its own copy of the text typed before the caret,
// numbered by absolute character positions so that dropping old text from the front never
// moves a stored position; the finished sentences waiting to be sent; the requests in
// flight, the answers waiting to be applied and the answer applied last; the recent word
// fixes; and the two timers. Everything runs with the engine lock held.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vl-core/src/platform.h"

namespace vl {

// A finished stretch of the tracked text waiting to be sent.
struct SentenceSpan {
    std::uint64_t start = 0;  // position of its first character
    std::uint64_t end = 0;    // position just after its last character
    bool partial = false;     // the real sentence start was not seen
    friend bool operator==(const SentenceSpan&, const SentenceSpan&) = default;
};

// A request handed to the application and not yet answered.
struct InFlightRequest {
    std::string text;  // the sentence as checked (without the "…" of a partial request)
    std::vector<WordPair> fixes;
    std::uint64_t id = 0;
    std::uint64_t start = 0;    // position of the sentence's first character
    std::uint64_t sent_at = 0;  // ms
    bool partial = false;
};

// A word fix the tracker typed recently: letter cores of what was typed and what replaced it.
struct RecentPair {
    std::string before;
    std::string after;
    friend bool operator==(const RecentPair&, const RecentPair&) = default;
};
using RecentPairs = std::vector<RecentPair>;  // oldest first, at most 12, no two equal

// An accepted answer waiting to be applied.
struct AcceptedReply {
    std::string sent;    // the sentence exactly as sent
    std::string answer;  // the accepted answer that replaces it
    std::vector<WordPair> changes;  // (from, to); empty from = insertion, empty to = removal
    std::vector<WordPair> fixes;    // the request's fixes
    std::uint64_t id = 0;
    std::uint64_t start = 0;  // position of the sentence's first character
    std::uint64_t received_at = 0;
};

// The answer applied last, kept for Ctrl+Z and for learning.
struct AppliedAnswer {
    std::string removed;   // tracked text from the first changed character to the caret
    std::string inserted;  // what was put in its place
    std::vector<WordPair> changes;
    std::vector<WordPair> fixes;
    std::uint64_t id = 0;
    std::uint64_t change_end = 0;  // position where the unchanged end of the sentence begins
    std::uint64_t applied_at = 0;
    bool undoable = false;  // cleared by the next recorded character
    bool edited = false;    // the user reworked the change by hand
};

struct ProofreadState {
    static constexpr std::size_t kMaxTracked = 1500;
    static constexpr std::size_t kMaxRecentPairs = 12;

    std::optional<std::uint64_t> sentence_start;    // where the current sentence begins
    std::optional<std::uint64_t> check_at;          // next run of the proofreading timer
    std::optional<std::uint64_t> enter_held_since;  // an Enter or Tab is held back since
    std::u32string tracked;                          // text before the caret; CR kept as LF
    std::vector<SentenceSpan> spans;                 // closed sentences, in order
    std::vector<InFlightRequest> in_flight;          // oldest first
    std::vector<AcceptedReply> answers;
    RecentPairs recent_pairs;
    std::optional<AppliedAnswer> last_applied;
    std::optional<std::pair<std::uint64_t, std::string>> last_checked;  // (start, sentence)
    std::uint64_t base = 0;             // position of tracked[0]
    std::uint64_t last_request_id = 0;  // never reset
    std::uint64_t last_key_at = 0;
    std::uint64_t proof_edits = 0;      // edits proofreading made in the field
    std::uint64_t last_eye_at = 0;
    char32_t held_key = 0;              // 10 Enter or 9 Tab while held
    bool enabled = false;
    bool diagnostics = false;
    bool started = false;    // tracked holds valid text
    bool field_fit = false;  // last answer of proofread_field_mode

    std::uint64_t end_position() const noexcept { return base + tracked.size(); }
};

// The current sentence as sentence_before_caret gives it.
struct CaretSentence {
    std::string text;
    std::uint64_t start = 0;
    bool partial = false;
};

// Whitespace as proofreading counts it (Unicode White_Space).
bool is_proofread_space(char32_t c) noexcept;
// Number of words holding a letter or digit in the text ("a 1 b" is 3, "- ..." is 0).
std::uint64_t counting_words(std::u32string_view text) noexcept;

// Switches automatic proofreading; any change drops every piece of state. An Enter or
// Tab held back for proofreading must not stay held by a state that no longer exists: the
// hold is ended through platform.drop_held_key() without typing the key, and the answer
// is true, so the runtime's Pro switch knows a held key was dropped.
bool set_proofreading_enabled(ProofreadState& state, Platform& platform, bool on);

// Records one typed character.
void record_char(ProofreadState& state, Platform& platform, char32_t ch, bool at_sentence_start);

// Closes the current sentence as a span (a space after a sentence end).
void close_span(ProofreadState& state, Platform& platform);

// Position of the first whitespace of the tracked text (base when it is empty or starts
// with whitespace, its end when it has none).
std::uint64_t first_space_index(const ProofreadState& state) noexcept;

// The current sentence when it is fit to be checked (3 to 600-character, 3 words or more).
std::optional<CaretSentence> sentence_before_caret(const ProofreadState& state);

// Counting words of the current sentence; 0 when its start lies outside the kept text.
std::uint64_t sentence_word_count(const ProofreadState& state) noexcept;

// Moves stored positions after `at` by `delta` (never below `at`).
void shift_spans(ProofreadState& state, std::uint64_t at, std::int64_t delta) noexcept;

// Records a word fix in the recent pairs (by letter cores).
void remember_pair(ProofreadState& state, std::string_view before, std::string_view after);

// Replaces the tracked text by text read from the field; returns `enabled`.
bool reset_tracked_text(ProofreadState& state, std::string_view text, bool field_fit);

// The tracker replaced old (ending at the caret) by new in the field: same edit here.
void check_edit_mismatch(ProofreadState& state, Platform& platform, std::string_view old_text,
                         std::string_view new_text);

// Text, context and fixes of a request for the sentence starting at `start` (no id).
ProofreadRequest request_context(const ProofreadState& state, std::uint64_t start, std::string_view text);

// The sentence at `start` was last found clean or corrected, or is in flight as it stands.
bool sentence_known(const ProofreadState& state, std::uint64_t start, std::string_view text);

// Copies of the pairs whose lower-cased `after` occurs in `lowered`, oldest first.
std::vector<WordPair> filter_entries(const RecentPairs& pairs, std::string_view lowered);

// Drops all pending proofreading work, logging what was lost.
void reset_proofreading(ProofreadState& state, Platform& platform, std::string_view reason);

}  // namespace vl
