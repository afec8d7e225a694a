// Corrections the user asks for by key: a Backspace right after a fix puts back what was
// typed, and the fix_word hotkey converts the current word to the other layout.
#include <string>
#include <string_view>

#include "vl-core/src/keyboard.h"
#include "vl-core/src/sentence.h"
#include "vl-core/src/text.h"
#include "vl-core/src/tracker.h"
#include "vl-core/src/tracker_steps.h"

namespace vl {

namespace {

constexpr std::uint64_t kUndoWindowMs = 5000;

bool tracked_field_has_focus(Platform& platform) {
    const FocusedField& field = platform.focused_field();
    return platform.focused_window() == WindowPair{field.top_window, field.control};
}

// The Backspace the runtime held back for the undo reaches the field after all. When it
// went into the tracked field the tracker follows it as any Backspace let through, so
// that the word, the reopened word and the tracked text still match the field.
void pass_backspace(const Engine& engine, Tracker& tracker, Platform& platform) {
    if (!platform.type_replacement(1, "", false).complete()) return;
    if (tracked_field_has_focus(platform))
        handle_event(engine, tracker, platform, InputEvent{InputEvent::Key{EditKey::Backspace}});
}

// The owed Backspace, typed where the user pressed it: before the keys typed since,
// which are taken back and typed again after it.
void backspace_before_ahead(const Engine& engine, Tracker& tracker, Platform& platform, std::string_view ahead) {
    // A slow field loses keys typed while it is busy: text there is never retyped by keys.
    if (!tracked_field_has_focus(platform) || platform.focused_field().slow) return;
    if (!platform.type_replacement(char_count(ahead) + 1, ahead, false).complete()) return;
    if (tracker.skip_chars > 0) {
        // Some of those keys were retyped by a fix and already counted as typed before the
        // Backspace: the tracker cannot follow it exactly. Their events and the others are
        // all skipped, and the context is forgotten.
        forget_context(tracker, platform, false);
        tracker.skip_chars = char_count(ahead);
        return;
    }
    // The tracker follows the Backspace now; the keys' own events then come in order.
    handle_event(engine, tracker, platform, InputEvent{InputEvent::Key{EditKey::Backspace}});
}

bool has_white_space(std::string_view text) {
    for (char32_t c : code_points(text))
        if (is_white_space(c)) return true;
    return false;
}

}  // namespace

void undo_fix_step(const Engine& engine, Tracker& tracker, Platform& platform) {
    std::optional<LastFix> taken = std::move(tracker.last_fix);
    tracker.last_fix.reset();

    const std::uint64_t now = platform.now_ms();
    std::uint64_t elapsed = 0;
    std::string_view reason;
    if (!taken) {
        reason = "none";
    } else if (!tracked_field_has_focus(platform)) {
        reason = "field";
    } else {
        elapsed = now > taken->applied_at ? now - taken->applied_at : 0;
        if (elapsed > kUndoWindowMs) reason = "late";
    }

    // Keys typed after the swallowed Backspace are already in the field, after the fixed
    // word: replacing the word would erase them first. The undo is given up, but the
    // Backspace is still owed, and it belongs before those keys.
    const std::string ahead = platform.typed_ahead();
    if (!ahead.empty()) {
        platform.log_correction("undo_pass_" + std::string(reason.empty() ? "ahead" : reason));
        // Elsewhere the keys went to another field; a queued key or click may have moved
        // the caret: either way there is no telling where the Backspace belongs.
        if (reason == "field" || !is_plain_text(ahead)) return;
        backspace_before_ahead(engine, tracker, platform, ahead);
        return;
    }

    if (!reason.empty()) {
        platform.log_correction("undo_pass_" + std::string(reason));
        if (reason == "field")
            platform.type_replacement(1, "", false);  // the tracked field is not where it went
        else
            pass_backspace(engine, tracker, platform);
        return;
    }

    const LastFix& fix = *taken;
    tracker.skip_chars = 0;
    const std::string layout = fix.kind == PlanKind::layout ? fix.typed : std::string();
    const std::string old_text = fix.became + fix.terminator;
    const std::string new_text = fix.typed + fix.terminator;
    if (!replace_in_field(tracker, platform, old_text, new_text, layout)) {
        // A slow field refused the edit and left the text alone: the Backspace is still
        // owed. After a short send the field is unknown and nothing more is typed.
        if (platform.focused_field().slow) pass_backspace(engine, tracker, platform);
        return;
    }
    check_edit_mismatch(tracker.proofread, platform, old_text, new_text);
    platform.log_correction("undo_" + std::string(plan_kind_name(fix.kind)) + "_" + std::to_string(elapsed) + "ms");
    log_diagnostic_word(tracker, "undo " + fix.became + " > " + fix.typed);

    const std::string_view typed_core = letter_core(fix.typed);
    const std::string_view became_core = letter_core(fix.became);
    tracker.undone_pair = UndonePair{to_lower(typed_core), to_lower(became_core)};
    tracker.word.clear();
    platform.queue_edit_record(EditKind::undo, became_core, typed_core);

    // A further Backspace reopens the restored word, unless a line break ended it.
    tracker.re_edited_word.reset();
    tracker.last_word.reset();
    if (!fix.terminator.empty()) {
        std::size_t pos = 0;
        const char32_t first = decode_utf8(fix.terminator, pos);
        if (first != 10 && first != 13) tracker.last_word = LastWord{fix.typed, first};
    }

    // The user meant the typed word; it is learned once they type on. An undone typo fix
    // that only completed the word (hel -> help) says nothing about the typed word.
    std::string t = to_lower(typed_core);
    const std::string b = to_lower(fix.became);
    const bool completion = fix.kind == PlanKind::typo && b.size() > t.size() && b.starts_with(t);
    if (!completion && !t.empty() && !has_white_space(t)) tracker.word_to_learn = std::move(t);
}

void fix_word_step(const Engine& engine, Tracker& tracker, Platform& platform) {
    if (tracker.postponed) {
        apply_pending_fix(tracker, platform);
        if (tracker.postponed) {
            tracker.postponed.reset();
            tracker.fix_due_at.reset();
            ++tracker.skipped_count;
            platform.log_correction("skipped_slow_field");
        }
    }
    if (tracker.word.empty() || !tracker.field_ok || !tracked_field_has_focus(platform)) {
        platform.log_correction("manual_selection_unavailable");
        return;
    }
    // Queued characters are already in the field after the word and are converted with
    // it. A queued key, click or reset (U+0001) is no character of the field: counting it
    // would erase one character too many and later skip a real one. Anything but plain
    // text ahead, and the word is left as it is.
    std::string ahead = platform.typed_ahead();
    // The first skip_chars of them were retyped by a fix and are in the word already:
    // counted again they would erase as many characters before it.
    const std::uint64_t retyped = tracker.skip_chars;
    if (char_count(ahead) < retyped) {
        platform.log_correction("manual_selection_unavailable");
        return;
    }
    ahead.erase(0, utf8_offset(ahead, retyped));
    if (!is_plain_text(ahead)) {
        platform.log_correction("manual_selection_unavailable");
        return;
    }
    // Only the letters that continue the word are converted with it. What follows them (a
    // space, a mark, the next words) is typed again unchanged, and its events are handled
    // in their turn: converted, a "." or "?" would become a letter.
    std::size_t run = 0;
    std::size_t run_chars = 0;
    while (run < ahead.size()) {
        std::size_t next = run;
        const char32_t c = decode_utf8(ahead, next);
        if (c == U'.' || !is_word_char(engine.keyboard, c)) break;
        run = next;
        ++run_chars;
    }
    const std::string text = tracker.word + ahead.substr(0, run);
    const std::string rest = ahead.substr(run);
    const std::string converted = convert_to_other_layout(engine.keyboard, text);
    if (converted == text) return;

    tracker.skip_chars = retyped + run_chars;  // their character events come later
    if (!replace_in_field(tracker, platform, text + rest, converted + rest, converted)) {
        tracker.skip_chars = retyped;
        return;
    }
    const std::string old_word = std::move(tracker.word);
    check_edit_mismatch(tracker.proofread, platform, old_word, converted);
    tracker.word = converted;
    tracker.fixed_by_hand = true;  // the separator that ends it must not convert it again
    // Not finished by finish_word, the converted word never takes the one-letter word
    // before it, which would then be converted with the word after it.
    tracker.single_letter.reset();
    platform.log_correction("manual_word");
}

}  // namespace vl
