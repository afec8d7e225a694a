// Reconciling the tracker with the field when the keys alone do not tell: reading the
// field at a word start, noticing a field change, and forgetting the caret's context.
#include "vl-core/src/sentence.h"
#include "vl-core/src/text.h"
#include "vl-core/src/tracker.h"
#include "vl-core/src/tracker_steps.h"

namespace vl {

namespace {

constexpr std::size_t kAdoptChars = 400;
constexpr std::size_t kAdoptLogChars = 80;
constexpr std::size_t kMaxFieldMemory = 64;

// The last `n` characters of text.
std::string_view last_chars(std::string_view text, std::size_t n) {
    std::size_t count = char_count(text);
    return count <= n ? text : text.substr(utf8_offset(text, count - n));
}

}  // namespace

char32_t adopt_field_text(Tracker& tracker, Platform& platform, char32_t c, bool sentence_test, bool field_ok) {
    std::optional<std::string> read = platform.read_before_caret(kAdoptChars);
    if (!read) return 0;
    std::string_view text = *read;

    // The field may already show the letter and the keys queued after it: cut the longest
    // beginning of that typed sequence that the text ends with.
    std::string typed = to_utf8(c);
    typed += platform.typed_ahead();
    std::size_t cut = typed.size();
    while (cut > 0) {
        if (text.size() >= cut && text.substr(text.size() - cut) == std::string_view(typed).substr(0, cut)) {
            text.remove_suffix(cut);
            break;
        }
        // Step back by one whole character of the typed sequence.
        --cut;
        while (cut > 0 && (static_cast<unsigned char>(typed[cut]) & 0xC0) == 0x80) --cut;
    }

    if (sentence_test) {
        // The caret stands right after word characters the keys never showed: the word
        // begun here starts further left, so fixing the typed part alone would break it
        // ("g" + "hbdtn" is no "gпривет"). Leave this word alone.
        char32_t before = 0;
        if (!text.empty() && (decode_utf8_before(text, text.size(), before), continues_word(before))) {
            tracker.word.clear();
            tracker.word_too_long = true;
        }
        const bool s = at_sentence_start(text);
        platform.log_correction(s ? "start_from_field" : "inside_from_field");
        tracker.at_sentence_start = s;
    }
    auto& pro = tracker.proofread;
    if (field_ok && pro.enabled && !pro.started && !platform.focused_field().slow) {
        const bool mode = platform.proofread_field_mode();
        if (reset_tracked_text(pro, text, mode)) {
            platform.log_correction("eye_adopted");
            platform.log_event("adopt", last_chars(text, kAdoptLogChars));
        }
    }
    char32_t last = 0;
    if (!text.empty()) decode_utf8_before(text, text.size(), last);
    return last;
}

bool check_field_change(Tracker& tracker, Platform& platform) {
    FocusJudgement j = platform.judge_focus();
    tracker.field_plain = j.plain;
    if (j.identity == tracker.field_identity) return j.ok;

    std::string old = std::move(tracker.field_identity);
    tracker.field_identity = j.identity;
    queue_word_to_learn(tracker, platform);
    drop_postponed(tracker, platform);
    platform.log_event("field", old + ">" + j.identity);
    reset_proofreading(tracker.proofread, platform, "field");
    flush_word_pairs(tracker, platform);
    if (tracker.field_sentence_starts.size() >= kMaxFieldMemory) tracker.field_sentence_starts.clear();
    tracker.field_sentence_starts[std::move(old)] = tracker.at_sentence_start;
    auto it = tracker.field_sentence_starts.find(tracker.field_identity);
    tracker.at_sentence_start = it == tracker.field_sentence_starts.end() ? true : it->second;
    tracker.sentence_end_pending = false;
    tracker.at_line_start = false;
    tracker.previous_language.clear();
    tracker.sentence_words = 0;
    return j.ok;
}

void forget_context(Tracker& tracker, Platform& platform, bool click) {
    queue_word_to_learn(tracker, platform);
    clear_pending_text(tracker);
    tracker.word.clear();
    tracker.field_ok = false;
    tracker.last_fix.reset();
    tracker.word_too_long = false;
    tracker.fixed_by_hand = false;
    tracker.sentence_words = 0;
    tracker.sentence_end_pending = false;
    tracker.single_letter.reset();
    tracker.last_layout_fixed = false;
    tracker.last_char = kNoChar;
    drop_postponed(tracker, platform);
    if (click) {
        platform.log_event("click", "");
        reset_proofreading(tracker.proofread, platform, "pointer");
        flush_word_pairs(tracker, platform);
        // A click right after Enter keeps the line start; any other makes the next letter read the field.
        tracker.at_sentence_start = tracker.at_line_start;
        tracker.adopt_pending = !tracker.at_line_start;
    } else {
        platform.log_event("reset", "");
        reset_proofreading(tracker.proofread, platform, "reset");
        flush_word_pairs(tracker, platform);
        tracker.at_line_start = false;
        tracker.at_sentence_start = false;
        tracker.adopt_pending = true;
    }
    tracker.number_line = false;
}

}  // namespace vl
