// Typed characters: what one character event does to the current word, the sentence and
// line state, a postponed run and the tracked text, and when it finishes a word.
#include "vl-core/src/keyboard.h"
#include "vl-core/src/layout.h"
#include "vl-core/src/sentence.h"
#include "vl-core/src/text.h"
#include "vl-core/src/tracker.h"
#include "vl-core/src/tracker_steps.h"

namespace vl {

namespace {

constexpr std::uint64_t kPostponeDelayMs = 300;
constexpr std::size_t kLongestNumberGap = 8;  // digits and the space after them
constexpr std::size_t kLongestListNumber = 3;  // "1/" to "999/"; a longer number is a year or a code

// Space, "!", "." and "?" as one mask over code points 0..63.
constexpr std::uint64_t kTerminatorMask = (1ull << 32) | (1ull << 33) | (1ull << 46) | (1ull << 63);
constexpr bool is_terminator(char32_t c) noexcept { return c < 64 && ((kTerminatorMask >> c) & 1u); }

std::string take_word(Tracker& tracker) {
    std::string w = std::move(tracker.word);
    tracker.word.clear();
    tracker.held_key = 0;
    return w;
}

constexpr bool is_digit(char32_t c) noexcept { return c >= U'0' && c <= U'9'; }
constexpr bool letter_or_digit(char32_t c) noexcept { return is_letter(c) || is_digit(c); }
// Shifted keys of the English layout whose Russian reading is a mark.
constexpr bool is_mark_key(char32_t c) noexcept { return c == U'^' || c == U'$' || c == U'&' || c == U'@'; }

bool latin_text(std::string_view w) { return has_latin_letter(w) && !has_cyrillic_letter(w); }

char32_t last_char_of(std::string_view w) noexcept {
    char32_t c = 0;
    if (!w.empty()) decode_utf8_before(w, w.size(), c);
    return c;
}

// Addresses, paths, file names, versions and times are no prose: "@", "/" or "\" between
// letters or digits, "://", or a digit next to "." or ":" mark the whole token.
void note_code_token(Tracker& tracker, char32_t prev, char32_t c) {
    if ((is_digit(prev) && (c == U'.' || c == U':')) || (is_digit(c) && (prev == U'.' || prev == U':')) ||
        c == U'\\' || (prev == U':' && c == U'/') || (tracker.code_mark && letter_or_digit(c)))
        tracker.code_token = true;
    tracker.code_mark = letter_or_digit(prev) && (c == U'@' || c == U'/');
}

// A key that may be a letter or a mark on the other layout, typed right after a word: the
// word stays open until the next character says which it is.
bool may_hold(const Tracker& tracker, char32_t c) {
    if (tracker.word.empty() || tracker.word_too_long) return false;
    if (c == U'-') return is_letter(last_char_of(tracker.word));
    // After the keys of the English side (";" is ж), the backquote key is ё.
    if (c == U'`' || c == U'~') return !has_cyrillic_letter(tracker.word);
    if (c == U'.' || c == U'?' || is_mark_key(c)) return latin_text(tracker.word);
    return false;
}

constexpr bool is_run_mark(char32_t c) noexcept { return c == U'.' || c == U'?' || is_mark_key(c); }

// The character after a kept key goes on with the same word: a letter after a hyphen, a
// word character after "." (the ю key), another mark after a mark (a run of marks belongs
// to the word it follows: "ghbdtn&&&" is Привет???), and after the ё key also a key kept
// in its turn.
bool continues_held(char32_t key, char32_t c) noexcept {
    if (key == U'-') return is_letter(c);
    if (is_run_mark(key) && is_run_mark(c)) return true;
    if (key == U'.') return continues_word(c);
    if (key == U'`' || key == U'~') return continues_word(c) || c == U'.' || c == U'?' || is_mark_key(c);
    return false;
}

void hold(Tracker& tracker, char32_t c) {
    append_utf8(tracker.word, c);
    tracker.held_key = c;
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

// A word ending in a kept key, finished by c: the plan reads the key as a letter or mark
// of the other layout when the whole word converts; otherwise the key stays and ends the
// word as the mark it is, sentence end included.
void finish_held_word(const Engine& engine, Tracker& tracker, Platform& platform, char32_t c, char32_t key) {
    std::string word = take_word(tracker);
    const bool s = tracker.word_starts_sentence, h = tracker.fixed_by_hand;
    tracker.number_line = tracker.word_too_long = tracker.fixed_by_hand = tracker.at_line_start = false;
    // After a character that is no terminator the text typed ahead would follow it into a
    // new word: that word is left alone then.
    const bool fix = !h && tracker.field_ok && (is_terminator(c) || platform.typed_ahead().empty());
    // What the plan makes of the key decides the sentence state the fix is typed into.
    bool kept = true;
    std::optional<WordPlan> plan;
    if (fix && !tracker.code_token) {
        plan = plan_word(engine, text_with_pending(tracker, word), s, tracker.previous_language);
        kept = last_char_of(plan->text) == key;
    }
    // "e.g." or "Mr." ends no sentence: the run of characters before the marks is judged.
    std::string_view stem = word;
    while (!stem.empty() && is_run_mark(static_cast<unsigned char>(stem.back()))) stem.remove_suffix(1);
    if (const std::size_t dot = stem.rfind('.'); dot != std::string_view::npos) stem.remove_prefix(dot + 1);
    // Read as the other layout, "&" is a question mark there ("ghbdtn&" is Привет?).
    const char32_t end_mark = kept ? key : (plan ? last_char_of(plan->text) : char32_t{0});
    // A lone Latin letter other than a and I before "?" is a Russian one-letter word and a
    // comma ("Z? rjytxyj" is Я, конечно), no question.
    const char32_t only = char_count(stem) == 1 ? last_char_of(stem) : char32_t{0};
    const bool lone_letter = key == U'?' && is_latin_letter(only) && only != U'a' && only != U'A' &&
                             only != U'i' && only != U'I';
    const bool ends = (kept || end_mark == U'?') && (end_mark == U'.' || end_mark == U'?') && !lone_letter &&
                      is_sentence_end(stem, end_mark);
    if (c == U' ') {
        ++tracker.sentence_words;
        tracker.sentence_end_pending = false;
        if (ends) tracker.at_sentence_start = true;
    } else {
        tracker.sentence_end_pending = is_terminator(c) && is_sentence_end(kept ? std::string_view{} : word, c);
        tracker.at_sentence_start = false;
    }
    if (fix) {
        finish_word(tracker, engine, platform, word, c, s, plan ? &*plan : nullptr);
    } else {
        clear_pending_text(tracker);
        tracker.single_letter.reset();
    }
    // As after the mark and a space: the word before no longer ends at the caret.
    if (c == U' ' && kept) clear_pending_text(tracker);
    if (c == U' ' && ends) close_span(tracker.proofread, platform);
}

void terminator_step(const Engine& engine, Tracker& tracker, Platform& platform, char32_t c) {
    if (may_hold(tracker, c)) {
        hold(tracker, c);
        return;
    }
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
            const char32_t lead = tracker.word_lead;
            clear_pending_text(tracker);
            const char32_t before = adopt_field_text(tracker, platform, c, true, tracker.field_ok);
            // The lead key counts only where this field shows it right before the word.
            if (lead && before == lead) tracker.word_lead = lead;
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

// A closing bracket, colon or semicolon after a word ends it: the word is judged first
// ("(ghbdtn)" is (привет)); what the plan keeps as typed, code included, stays.
constexpr bool closes_word(char32_t c) noexcept { return c == U')' || c == U':' || c == U';' || c == U'}'; }

void finish_before_mark(const Engine& engine, Tracker& tracker, Platform& platform, char32_t c) {
    std::string word = take_word(tracker);
    const bool s = tracker.word_starts_sentence, h = tracker.fixed_by_hand;
    tracker.fixed_by_hand = false;
    if (h || !tracker.field_ok || (!platform.typed_ahead().empty())) return;
    ++tracker.sentence_words;
    finish_word(tracker, engine, platform, word, c, s);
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
    note_code_token(tracker, tracker.last_char, c);
    const char32_t prev = tracker.last_char;
    tracker.last_char = c;
    queue_word_to_learn(tracker, platform);
    if (tracker.skip_chars > 0) {
        --tracker.skip_chars;  // a fix already typed this character again
        tracker.list_number.clear();
        return;
    }
    tracker.last_fix.reset();
    if (platform.command_modifier_held()) {
        tracker.list_number.clear();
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

    if (tracker.held_key) {
        const char32_t key = tracker.held_key;
        tracker.held_key = 0;
        if (last_char_of(tracker.word) != key || continues_held(key, c)) {
            // Goes on with the word.
        } else if (key == U'-') {
            other_step(tracker, key);  // a hyphen after a word is no part of it
        } else if (c < 32) {
            // A line break or Tab finishes the word with its key.
        } else {
            finish_held_word(engine, tracker, platform, c, key);
            if (is_terminator(c)) {
                if (c == U' ') tracker.code_token = tracker.code_mark = false;
                return;
            }
        }
    }

    // A number between a one-letter word and the next word leaves the letter to be judged
    // with that word ("D 2024 ujle" is В 2024 году).
    std::optional<SingleLetter> letter_over_number;
    if (tracker.single_letter && tracker.word.empty() && !tracker.postponed) {
        const std::string& between = tracker.single_letter->between;
        const bool more = between.size() < kLongestNumberGap;
        if ((is_digit(c) && more && (between.empty() ? prev == U' ' : is_digit(prev))) ||
            (c == U' ' && !between.empty() && is_digit(prev))) {
            letter_over_number = std::move(tracker.single_letter);
            append_utf8(letter_over_number->between, c);
        }
    }

    const bool number_start = tracker.word.empty() && (tracker.at_line_start || tracker.at_sentence_start);
    // The lead stays with the word it stands before, until that word is finished.
    const bool open_word = word_char || may_hold(tracker, c);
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
    } else if (may_hold(tracker, c)) {
        hold(tracker, c);
    } else {
        if (closes_word(c) && !tracker.word.empty() && !tracker.word_too_long)
            finish_before_mark(engine, tracker, platform, c);
        other_step(tracker, c);
    }
    if (!open_word) tracker.word_lead = 0;
    if (letter_over_number) tracker.single_letter = std::move(letter_over_number);
    if (is_digit(c) && tracker.list_number.size() < kLongestListNumber &&
        (tracker.list_number.empty() ? number_start : is_digit(prev)))
        append_utf8(tracker.list_number, c);
    else if (c != U'/' || !is_digit(prev))
        tracker.list_number.clear();  // a longer number, or anything else after it
    // A key that is a letter of the Russian layout at a word's start ("njn is Этот).
    // The quote key ("@" is " there) likewise goes with the word it opens.
    if ((russian_letter_on_mark_key(c, true) || c == U'@') && tracker.word.empty() &&
        (prev == kNoChar || prev == U' ' || prev == 9 || prev == 10 || prev == 13))
        tracker.word_lead = c;
    if (c == U' ' || c < 32) tracker.code_token = tracker.code_mark = false;  // white space ends a token
}

}  // namespace vl
