// The tracker's record, the event dispatch, the key and Backspace steps, the idle tick
// and the small state methods the other steps share.
#include "vl-core/src/tracker.h"

#include <algorithm>

#include "vl-core/src/sentence.h"
#include "vl-core/src/text.h"
#include "vl-core/src/tracker_steps.h"

namespace vl {

namespace {

constexpr std::uint64_t kUndoWindowMs = 5000;
constexpr std::uint64_t kPostponeDelayMs = 300;
constexpr std::uint64_t kEyePauseMs = 1000;
constexpr std::size_t kEyeChars = 400;
constexpr std::size_t kAdoptLogChars = 80;
// Enough of the text before the caret for a word, a mark and the blanks after it.
constexpr std::size_t kSentenceLookChars = 80;

bool slow_field(Platform& platform) { return platform.focused_field().slow; }

// The word of a postponed phrase: a phrase that also converts a one-letter word holds
// that letter and a space before it.
std::string_view fixed_word_part(std::string_view phrase, bool with_letter) {
    if (!with_letter) return phrase;
    const std::size_t space = phrase.find(' ');
    return space == std::string_view::npos ? phrase : phrase.substr(space + 1);
}

bool is_mark(char32_t c) noexcept { return c == U'!' || c == U'.' || c == U'?'; }

// The text before the caret as far as the tracker can know it without the keys: the
// tracked text of proofreading, else the field when it can be read and shows nothing
// typed since. None when neither tells.
std::optional<std::string> known_text_before_caret(const Tracker& tracker, Platform& platform) {
    // Blank tracked text tells nothing: tracking may have begun after text it never saw.
    const auto& pro = tracker.proofread;
    if (pro.enabled && pro.started &&
        std::any_of(pro.tracked.begin(), pro.tracked.end(), [](char32_t c) { return !is_white_space(c); })) {
        const std::size_t keep = std::min(pro.tracked.size(), kSentenceLookChars);
        return u32_to_utf8(std::u32string_view(pro.tracked).substr(pro.tracked.size() - keep));
    }
    std::optional<std::string> read = platform.read_before_caret(kSentenceLookChars);
    if (!read) return std::nullopt;
    const std::string ahead = platform.typed_ahead();
    if (ahead.empty()) return read;
    // Keys queued after the Backspace may already stand in the field; other keys than
    // text leave no telling what it showed at this Backspace.
    if (ahead.find('\x01') != std::string::npos || !read->ends_with(ahead)) return std::nullopt;
    read->resize(read->size() - ahead.size());
    return read;
}

// The letters the caret now stands after are the word the next keys continue ("Hello
// there. " and three Backspaces leave "ther"): with no record of that word left, the text
// read gives it back, so that the whole word is judged when it ends.
// Where the run of word characters that ends at `end` begins.
std::size_t word_start_before(std::string_view text, std::size_t end) {
    while (end > 0) {
        char32_t c = 0;
        const std::size_t before = decode_utf8_before(text, end, c);
        if (!continues_word(c)) break;
        end = before;
    }
    return end;
}

void reopen_word_before_caret(Tracker& tracker, std::string_view text) {
    if (tracker.re_edited_word || tracker.last_word) return;
    const std::string_view word = text.substr(word_start_before(text, text.size()));
    const std::uint64_t count = char_count(word);
    if (count == 0 || count > Tracker::kLongestWord) return;
    tracker.re_edited_word = ReEditedWord{std::string(word), count};
}

// A Backspace in front of the current word may have taken away what began the sentence
// start: the mark, the space after it or the line break. The flags are worked out again
// from the text now before the caret; where it is not known they are cleared, since a
// capital the user did not want is worse than one left out.
void recheck_sentence_start(Tracker& tracker, Platform& platform) {
    tracker.at_sentence_start = false;
    tracker.sentence_end_pending = false;
    tracker.at_line_start = false;
    const std::optional<std::string> text = known_text_before_caret(tracker, platform);
    if (!text) return;
    reopen_word_before_caret(tracker, *text);
    tracker.at_sentence_start = at_sentence_start(*text);
    if (text->empty()) return;
    char32_t last = 0;
    const std::size_t end = decode_utf8_before(*text, text->size(), last);
    if (last == U'\n' || last == U'\r' || last == U'\u2028') {
        tracker.at_line_start = true;
    } else if (is_mark(last)) {
        // The word right before the mark, as the terminator step would have seen it.
        const std::size_t start = word_start_before(*text, end);
        tracker.sentence_end_pending = is_sentence_end(std::string_view(*text).substr(start, end - start), last);
    }
}

void backspace_step(const Engine& engine, Tracker& tracker, Platform& platform) {
    std::uint64_t now = platform.now_ms();
    if (tracker.last_fix) {
        std::uint64_t at = tracker.last_fix->applied_at;
        if ((now > at ? now - at : 0) <= kUndoWindowMs) return;  // the runtime's undo decision owns it
    }
    if (tracker.postponed) {
        auto& run = *tracker.postponed;
        if (!run.chars.empty()) run.chars.pop_back();
        while (!run.fixes.empty()) {
            const auto& fix = run.fixes.back();
            if (fix.start + char_count(fix.typed) + char_count(fix.terminator) > run.chars.size()) {
                // The fix never reached the field, which still shows the typed word: that
                // is what the user now edits, and what must be recorded and learned. The
                // last word is the word alone, also when the fix converted a letter before it.
                if (tracker.last_word && tracker.last_word->text == fixed_word_part(fix.became, fix.with_letter))
                    tracker.last_word->text = fixed_word_part(fix.typed, fix.with_letter);
                run.fixes.pop_back();
            } else
                break;
        }
        if (run.fixes.empty())
            drop_postponed(tracker, platform);
        else
            tracker.fix_due_at = now + kPostponeDelayMs;
    }
    if (tracker.proofread.enabled && tracker.proofread.started) tracked_backspace_step(engine, tracker, platform);
    if (!tracker.word.empty()) {
        std::size_t cut = tracker.word.size() - 1;
        while (cut > 0 && (static_cast<unsigned char>(tracker.word[cut]) & 0xC0) == 0x80) --cut;
        tracker.word.erase(cut);
        if (tracker.word.empty() && tracker.word_starts_sentence) tracker.at_sentence_start = true;
    } else {
        tracker.single_letter.reset();
        tracker.word_lead = 0;  // this Backspace took it away
        take_pending_text(tracker);
        if (tracker.at_sentence_start || tracker.sentence_end_pending || tracker.at_line_start)
            recheck_sentence_start(tracker, platform);
    }
}

void key_step(const Engine& engine, Tracker& tracker, Platform& platform, EditKey k) {
    platform.log_event("key", edit_key_name(k));
    if (k == EditKey::Backspace || k == EditKey::Delete)
        tracker.word_to_learn.reset();
    else
        queue_word_to_learn(tracker, platform);
    if (k == EditKey::Backspace) {
        backspace_step(engine, tracker, platform);
        return;
    }
    const bool slow = slow_field(platform);
    const bool line = k == EditKey::Enter || k == EditKey::NewLine;
    // In a slow field the line-break or Tab character that follows finishes the word.
    if (line && (!tracker.word.empty() || tracker.postponed) && slow) return;
    if (k == EditKey::Tab && slow) return;
    if ((line || k == EditKey::Tab) && !tracker.word.empty() && tracker.field_ok && !tracker.fixed_by_hand) {
        std::string t = text_with_pending(tracker, tracker.word);
        check_undo_regret(tracker, platform, t, t, std::nullopt);
    }
    clear_pending_text(tracker);
    drop_postponed(tracker, platform);
    if (k == EditKey::Enter) {
        if (!slow) note_missed_enter(tracker.proofread, platform);
    } else if (k == EditKey::NewLine) {
        if (!slow) tracker.line_separator_pending = true;
    } else {
        reset_proofreading(tracker.proofread, platform, "keys");
    }
    tracker.last_fix.reset();
    tracker.word.clear();
    tracker.word_too_long = false;  // the letters after the key start a word of their own
    tracker.sentence_words = 0;
    tracker.sentence_end_pending = false;
    tracker.single_letter.reset();
    tracker.last_layout_fixed = false;
    tracker.last_char = line ? char32_t{10} : kNoChar;
    tracker.at_sentence_start = line;
    tracker.at_line_start = line;
    tracker.adopt_pending = !line;
    tracker.number_line = false;
}

void command_while_held(Tracker& tracker, Platform& platform) {
    auto& pro = tracker.proofread;
    if (!pro.enter_held_since) return;
    if (!pro.answers.empty() && !apply_reply(pro, platform, platform.now_ms())) return;
    release_enter(pro, platform, "command");
}

void idle_tick(Tracker& tracker, Platform& platform) {
    std::uint64_t now = platform.now_ms();
    if (tracker.fix_due_at && now >= *tracker.fix_due_at) {
        tracker.fix_due_at.reset();
        apply_pending_fix(tracker, platform);
        now = platform.now_ms();
    }
    auto& pro = tracker.proofread;
    // typed_ahead holds input, so it is asked last, only when everything else allows a read.
    if (tracker.word.empty() && pro.enabled && !pro.started && !slow_field(platform) &&
        now >= pro.last_key_at + kEyePauseMs && now >= pro.last_eye_at + kEyePauseMs &&
        !platform.command_modifier_held() && platform.typed_ahead().empty()) {
        pro.last_eye_at = now;
        if (auto text = platform.read_before_caret(kEyeChars)) {
            reset_tracked_text(pro, *text, platform.proofread_field_mode());
            platform.log_correction("eye_adopted");
            platform.log_event("adopt", std::string_view(*text).substr(0, utf8_offset(*text, kAdoptLogChars)));
        }
    }
    proofread_timer(pro, platform, now, tracker.postponed.has_value());
}

}  // namespace

// What the character step adds to a word: word characters that do not end one.
bool continues_word(char32_t c) noexcept {
    return is_letter(c) || c == U'[' || c == U']' || c == U';' || c == U'\'' || c == U',' || c == U'/';
}

void drop_postponed(Tracker& tracker, Platform& platform) {
    if (!tracker.postponed) return;
    tracker.postponed.reset();
    tracker.fix_due_at.reset();
    ++tracker.skipped_count;
    platform.log_correction("skipped_slow_field");
}

void queue_word_to_learn(Tracker& tracker, Platform& platform) {
    if (!tracker.word_to_learn) return;
    std::string w = std::move(*tracker.word_to_learn);
    tracker.word_to_learn.reset();
    platform.queue_learn_word(w);
}

Tracker new_tracker() { return Tracker{}; }

void handle_event(const Engine& engine, Tracker& tracker, Platform& platform, std::optional<InputEvent> event) {
    const std::uint64_t edits_before = tracker.proofread.proof_edits;
    if (!event) {
        idle_tick(tracker, platform);
    } else {
        InputEvent& e = *event;
        switch (e.tag()) {
            case InputEvent::kChar: char_step(engine, tracker, platform, e.get<InputEvent::Char>()->c); break;
            case InputEvent::kKey: key_step(engine, tracker, platform, e.get<InputEvent::Key>()->key); break;
            case InputEvent::kClick: forget_context(tracker, platform, true); break;
            case InputEvent::kBreakEnter: finish_word_at_break(tracker, engine, platform, 10); break;
            case InputEvent::kBreakChar:
                finish_word_at_break(tracker, engine, platform, e.get<InputEvent::BreakChar>()->c);
                break;
            case InputEvent::kUndoFix: undo_fix_step(engine, tracker, platform); break;
            case InputEvent::kFixWord: fix_word_step(engine, tracker, platform); break;
            case InputEvent::kReset: forget_context(tracker, platform, false); break;
            case InputEvent::kProofreadReply:
                proofread_reply_step(engine, tracker, platform, std::move(e.get<InputEvent::ProofreadReply>()->reply));
                break;
            case InputEvent::kCtrlZ: ctrl_z_step(engine, tracker, platform); break;
            case InputEvent::kEnterHeld: on_held_enter(tracker, engine, platform, 10); break;
            case InputEvent::kTabHeld: on_held_enter(tracker, engine, platform, 9); break;
            case InputEvent::kCommandWhileHeld: command_while_held(tracker, platform); break;
        }
    }
    // A proofreading edit in the field means the last finished word is no longer what
    // stands before the caret.
    if (tracker.proofread.proof_edits != edits_before) clear_pending_text(tracker);
}

void take_pending_text(Tracker& tracker) {
    if (tracker.re_edited_word) {
        if (tracker.re_edited_word->kept > 0)
            --tracker.re_edited_word->kept;
        else
            tracker.re_edited_word.reset();
        return;
    }
    if (!tracker.last_word) return;
    std::string text = std::move(tracker.last_word->text);
    tracker.last_word.reset();
    std::uint64_t kept = char_count(text);
    tracker.re_edited_word = ReEditedWord{std::move(text), kept};
}

std::string text_with_pending(const Tracker& tracker, std::string_view word) {
    if (!tracker.re_edited_word) {
        std::string out;
        if (tracker.word_lead && !word.empty()) append_utf8(out, tracker.word_lead);
        out += word;
        return out;
    }
    const auto& re = *tracker.re_edited_word;
    std::string out(std::string_view(re.text).substr(0, utf8_offset(re.text, re.kept)));
    out += word;
    return out;
}

void clear_pending_text(Tracker& tracker) {
    tracker.last_word.reset();
    tracker.re_edited_word.reset();
    tracker.word_lead = 0;
}

void note_separators(Tracker& tracker, std::string_view text, std::string_view before) {
    if (text.empty()) return;
    // The trailing run of word characters is the word now being typed; what comes before
    // it ended the word before and says whether the next one starts a sentence.
    std::size_t run = text.size();
    while (run > 0) {
        char32_t c = 0;
        const std::size_t start = decode_utf8_before(text, run, c);
        if (!continues_word(c)) break;
        run = start;
    }
    const std::string_view tail = text.substr(run);
    tracker.at_line_start = false;
    tracker.number_line = false;
    if (run > 0) {
        const std::string_view separators = text.substr(0, run);
        // The remembered one-letter word no longer stands one space before the next word.
        tracker.single_letter.reset();
        tracker.word_too_long = false;
        if (before.empty()) {
            tracker.at_sentence_start = ends_with_sentence_end(separators);
        } else {
            std::string context(before);
            context += separators;
            tracker.at_sentence_start = at_sentence_start(context);
        }
    }
    if (tail.empty()) {
        tracker.word.clear();
        char32_t last = 0;
        const std::size_t mark_at = decode_utf8_before(text, text.size(), last);
        bool pending = is_mark(last);
        if (last == U'.') {
            // "Mr." ends no sentence: judge the run of characters before the dot.
            std::string context(before);
            context += text.substr(0, mark_at);
            std::size_t from = context.size();
            while (from > 0) {
                char32_t p = 0;
                const std::size_t s = decode_utf8_before(context, from, p);
                if (p == U'.' || is_white_space(p)) break;
                from = s;
            }
            pending = is_sentence_end(std::string_view(context).substr(from), U'.');
        }
        tracker.sentence_end_pending = pending;
        return;
    }
    tracker.word_starts_sentence = tracker.at_sentence_start;
    tracker.at_sentence_start = false;
    tracker.sentence_end_pending = false;
    if (char_count(tail) > Tracker::kLongestWord) {
        tracker.word.clear();
        tracker.word_too_long = true;
    } else {
        tracker.word = std::string(tail);
    }
}

void remember_single_letter(Tracker& tracker, std::string_view typed, std::string_view became, char32_t terminator,
                            bool sentence_start, bool layout_fixed) {
    if (terminator == 32 && is_single_letter_token(typed) && is_single_letter_token(became))
        tracker.single_letter = SingleLetter{std::string(became), 32, sentence_start, tracker.last_layout_fixed, {}};
    tracker.last_layout_fixed = layout_fixed;
}

void log_diagnostic_word(Tracker& tracker, std::string_view text) {
    if (!tracker.diagnostics) return;
    std::string entry = "{";
    entry += text;
    entry += "}";
    tracker.word_status_window.push_back(WordStatusEntry{std::move(entry), " "});
    ++tracker.marked;
    tracker.countdown = 3;
}

}  // namespace vl
