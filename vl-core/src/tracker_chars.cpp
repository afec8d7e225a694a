// Typed characters: what one character event does to the current word, the sentence and
// line state, a postponed run and the tracked text, and when it finishes a word.
#include "vl-core/src/keyboard.h"
#include "vl-core/src/sentence.h"
#include "vl-core/src/text.h"
#include "vl-core/src/tracker.h"
#include "vl-core/src/tracker_steps.h"

namespace vl {

namespace {

constexpr std::uint64_t kPostponeDelayMs = 300;

// Space, "!", "." and "?" as one mask over code points 0..63.
constexpr std::uint64_t kTerminatorMask = (1ull << 32) | (1ull << 33) | (1ull << 46) | (1ull << 63);
constexpr bool is_terminator(char32_t c) noexcept { return c < 64 && ((kTerminatorMask >> c) & 1u); }

std::string take_word(Tracker& tracker) {
    std::string w = std::move(tracker.word);
    tracker.word.clear();
    return w;
}

void tab_step(const Engine& engine, Tracker& tracker, Platform& platform) {
    if (!platform.focused_field().slow) {
        forget_context(tracker, platform, false);
        return;
    }
    std::string word = take_word(tracker);
    const bool s = tracker.word_starts_sentence, h = tracker.fixed_by_hand;
    tracker.at_line_start = tracker.at_sentence_start = tracker.word_too_long = false;
    tracker.fixed_by_hand = tracker.sentence_end_pending = false;
    if (word.empty()) {
        clear_pending_text(tracker);
        tracker.single_letter.reset();
        return;
    }
    const bool accepted = tracker.sentence_words > 0 || tracker.field_plain;
    ++tracker.sentence_words;
    if (accepted && tracker.field_ok && !h) {
        finish_word(tracker, engine, platform, word, 9, s);
    } else {
        clear_pending_text(tracker);
        tracker.single_letter.reset();
    }
}

void line_break_step(const Engine& engine, Tracker& tracker, Platform& platform, bool recorded_as_separator) {
    std::string word = take_word(tracker);
    const bool slow = platform.focused_field().slow;
    if (!word.empty() && tracker.field_ok && !tracker.fixed_by_hand &&
        (tracker.sentence_words > 0 || tracker.field_plain) && slow)
        finish_word(tracker, engine, platform, word, 10, tracker.word_starts_sentence);
    clear_pending_text(tracker);
    flush_word_pairs(tracker, platform);
    tracker.at_sentence_start = true;
    tracker.sentence_end_pending = false;
    tracker.at_line_start = true;
    tracker.sentence_words = 0;
    tracker.single_letter.reset();
    tracker.last_layout_fixed = false;
    tracker.word_too_long = false;

    auto& pro = tracker.proofread;
    if ((recorded_as_separator || slow) && pro.enabled && pro.started) {
        const std::uint64_t end = pro.end_position();
        SentenceSpan span{pro.sentence_start ? *pro.sentence_start : first_space_index(pro), end, !pro.sentence_start};
        pro.sentence_start = end;
        if (span.start < end) {
            pro.spans.push_back(span);
            pro.check_at = platform.now_ms();
        }
    }
}

void terminator_step(const Engine& engine, Tracker& tracker, Platform& platform, char32_t c) {
    std::string word = take_word(tracker);
    const bool s = tracker.word_starts_sentence, h = tracker.fixed_by_hand, n = tracker.number_line;
    tracker.number_line = tracker.word_too_long = tracker.fixed_by_hand = tracker.at_line_start = false;
    bool close = false;
    if (c == U' ') {
        close = tracker.sentence_end_pending;
        if (close) {
            tracker.at_sentence_start = true;
            tracker.sentence_end_pending = false;
        }
        if (word.empty()) {
            // A second space: the one-letter word no longer stands one space before the next.
            clear_pending_text(tracker);
            tracker.single_letter.reset();
            if (close) close_span(tracker.proofread, platform);
            return;
        }
        ++tracker.sentence_words;
    } else {
        // A list number such as "12." at a line start ends like a sentence.
        tracker.sentence_end_pending = (word.empty() && n) ? true : is_sentence_end(word, c);
        tracker.at_sentence_start = false;
    }
    if (!word.empty() && !h && tracker.field_ok) {
        finish_word(tracker, engine, platform, word, c, s);
    } else {
        // Not finished here, so not taken by finish_word: a remembered one-letter word
        // would otherwise be converted with the next word across this one or this mark.
        clear_pending_text(tracker);
        tracker.single_letter.reset();
    }
    if (close) close_span(tracker.proofread, platform);
}

void letter_step(Tracker& tracker, Platform& platform, char32_t c) {
    if (tracker.word_too_long) return;
    bool same_word = false;
    if (!tracker.word.empty()) {
        if (platform.judge_focus().identity == tracker.field_identity)
            same_word = true;
        else
            tracker.word.clear();  // this letter starts a word in another field
    }
    if (!same_word) {
        const std::string old_identity = tracker.field_identity;
        tracker.field_ok = check_field_change(tracker, platform);
        if (tracker.field_identity != old_identity) {
            clear_pending_text(tracker);
            adopt_field_text(tracker, platform, c, true, tracker.field_ok);
            // The tracked text was just replaced by the field's text, which ends before c.
            record_char(tracker.proofread, platform, c, tracker.at_sentence_start);
            if (tracker.word_too_long) return;  // c continues a word the keys never showed
        }
        tracker.adopt_pending = false;
        tracker.word_starts_sentence = tracker.at_sentence_start;
        tracker.fixed_by_hand = false;
    }
    tracker.at_sentence_start = tracker.sentence_end_pending = tracker.at_line_start = tracker.number_line = false;
    append_utf8(tracker.word, c);
    if (char_count(tracker.word) > Tracker::kLongestWord) {
        tracker.word.clear();
        tracker.word_too_long = true;
        tracker.single_letter.reset();  // the long word stands between it and the next one
    }
}

void other_step(Tracker& tracker, char32_t c) {
    tracker.number_line = (c >= U'0' && c <= U'9') && (tracker.at_line_start || tracker.number_line);
    tracker.word.clear();
    clear_pending_text(tracker);
    tracker.at_sentence_start = tracker.word_too_long = tracker.sentence_end_pending = tracker.at_line_start = false;
    tracker.single_letter.reset();
}

}  // namespace

void char_step(const Engine& engine, Tracker& tracker, Platform& platform, char32_t c) {
    std::string as_text = to_utf8(c);
    platform.log_event("ch", as_text);
    tracker.last_char = c;
    queue_word_to_learn(tracker, platform);
    if (tracker.skip_chars > 0) {
        --tracker.skip_chars;  // a fix already typed this character again
        return;
    }
    tracker.last_fix.reset();
    if (platform.command_modifier_held()) {
        forget_context(tracker, platform, false);
        return;
    }

    const bool word_char = is_word_char(engine.keyboard, c);
    const bool letter_start = tracker.adopt_pending && tracker.word.empty() && !tracker.word_too_long && word_char;
    auto& pro = tracker.proofread;
    if (letter_start || (pro.enabled && !pro.started && tracker.word.empty())) {
        FocusJudgement j = platform.judge_focus();
        if (j.identity == tracker.field_identity) {
            if (letter_start) tracker.adopt_pending = false;
            adopt_field_text(tracker, platform, c, letter_start, j.ok);
        }
    }

    char32_t r = c;
    bool as_separator = false;
    if (c == 10 || c == 13) {
        as_separator = tracker.line_separator_pending;
        tracker.line_separator_pending = false;
        if (as_separator) r = U'\u2028';
    }
    record_char(pro, platform, r, tracker.at_sentence_start);

    if (tracker.postponed) {
        if (c >= 32 || c == 10 || c == 13) {
            tracker.postponed->chars.push_back(c == 13 ? char32_t{10} : c);
            skip_slow_span(tracker, platform);
            if (tracker.postponed) tracker.fix_due_at = platform.now_ms() + kPostponeDelayMs;
        } else {
            drop_postponed(tracker, platform);
        }
    }

    if (c == 9) {
        tab_step(engine, tracker, platform);
    } else if (c == 10 || c == 13) {
        line_break_step(engine, tracker, platform, as_separator);
    } else if (c < 32) {
        forget_context(tracker, platform, false);
    } else if (is_terminator(c)) {
        terminator_step(engine, tracker, platform, c);
    } else if (word_char) {
        letter_step(tracker, platform, c);
    } else {
        other_step(tracker, c);
    }
}

}  // namespace vl
