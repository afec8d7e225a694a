// Enter, Tab and Shift+Enter at the end of a word: the hook's question whether the tracker
// should take the key to fix the word first, the break the tracker then types itself, a
// key held back for proofreading and its release, and an Enter that slipped past unchecked.
#include "vl-core/src/pro_apply.h"
#include "vl-core/src/sentence.h"
#include "vl-core/src/text.h"
#include "vl-core/src/tracker_steps.h"

namespace vl {

namespace {

std::string_view key_name(char32_t key) noexcept {
    if (key == 9) return "tab";
    if (key == U'\u2028') return "newline";
    return "enter";
}

bool tracked_field_has_focus(Platform& platform) {
    const FocusedField& field = platform.focused_field();
    return platform.focused_window() == WindowPair{field.top_window, field.control};
}

std::string take_word(Tracker& tracker) {
    std::string w = std::move(tracker.word);
    tracker.word.clear();
    return w;
}

bool is_fix(PlanKind kind) noexcept { return kind == PlanKind::layout || kind == PlanKind::typo; }

std::string_view release_text(std::string_view reason) noexcept {
    if (reason == "checked") return "проверено";
    if (reason == "ready") return "проверено заранее, в паузе";
    if (reason == "timeout") return "модель не успела";
    if (reason == "command") return "команда системе, модель не ждём";
    return "проверять нечего";
}

}  // namespace

bool check_before_enter(Tracker& tracker, const Engine& engine, Platform& platform, char32_t key) {
    // Runs on the hook thread while the key waits: flag tests and at most one would_correct,
    // never a read of the field.
    if (tracker.word.empty() || platform.focused_field().slow) return false;
    // An address or path stays as typed; a word with a hyphen after it is no word yet.
    if (tracker.code_token || tracker.held_key == U'-') return false;
    std::string_view reason;
    if (tracker.sentence_words == 0 && !tracker.field_plain)
        reason = "lone";
    else if (!tracker.field_ok)
        reason = "context";
    else if (tracker.fixed_by_hand)
        reason = "hold";
    else if (tracker.skip_chars != 0)
        reason = "skip";
    else if (platform.command_modifier_held())
        reason = "mods";
    else if (!tracked_field_has_focus(platform))
        reason = "field";
    if (!reason.empty()) {
        platform.log_correction(std::string(key_name(key)) + "_pass_" + std::string(reason));
        return false;
    }
    return would_correct(engine, text_with_pending(tracker, tracker.word), tracker.previous_language);
}

void finish_word_at_break(Tracker& tracker, const Engine& engine, Platform& platform, char32_t key) {
    const std::string name(key_name(key));
    const bool enter = key != 9 && key != U'\u2028';
    if (enter) note_missed_enter(tracker.proofread, platform);
    const std::string terminator = enter ? std::string() : to_utf8(key);

    std::string word = text_with_pending(tracker, take_word(tracker));
    tracker.word_lead = 0;
    const std::string ahead = platform.typed_ahead();
    // Everything still queued was typed after this key and already stands in the field
    // where the key belongs. Plain text is taken back and typed again after the key, in
    // the user's order; its character events are then skipped. Anything else (a queued
    // key or click may have moved the caret) leaves only the key to be typed.
    const bool retype = !ahead.empty() && is_plain_text(ahead) && tracked_field_has_focus(platform);
    // Characters a fix retyped whose events are still to come were typed after this key
    // too, yet the word may already hold some of them: it is no longer the word before
    // the key, and is left alone.
    if (tracker.skip_chars > 0) word.clear();
    const WordPlan plan = plan_word(engine, word, tracker.word_starts_sentence, tracker.previous_language);
    // A one-letter word before the word is judged with it, as at a space ("Z ctujlyz" and
    // Enter is "Я сегодня").
    const std::optional<SingleLetter> letter =
        word.empty() || tracker.code_token ? std::nullopt : tracker.single_letter;
    const std::string letter_fix = layout_letter_fix(engine, letter, plan);
    std::string old_text = word, new_text = plan.text;
    if (!letter_fix.empty()) {
        const std::string sep = to_utf8(letter->separator) + letter->between;
        old_text = letter->text + sep + word;
        new_text = letter_fix + sep + plan.text;
    }

    const bool sentence_start = tracker.at_sentence_start;
    tracker.sentence_end_pending = false;
    tracker.last_fix.reset();

    const FocusedField& field = platform.focused_field();
    const bool apply = (is_fix(plan.kind) || !letter_fix.empty()) && (ahead.empty() || retype) &&
                       tracked_field_has_focus(platform);
    // Inside one batch an Enter goes as a line feed, which is typed as the Enter key.
    const std::string key_text = enter ? std::string("\n") : terminator;
    std::string became;
    if (apply) {
        if (retype)
            platform.type_replacement(char_count(old_text) + char_count(ahead), new_text + key_text + ahead, false);
        else
            platform.type_replacement(char_count(old_text), new_text + terminator, enter);
        if ((plan.kind == PlanKind::layout || !letter_fix.empty()) && !new_text.empty())
            platform.switch_layout_for(retype ? layout_follow(new_text, ahead) : std::string_view(new_text),
                                       field.top_window, field.control);
        const std::string kind(letter_fix.empty() ? plan_kind_name(plan.kind) : plan_kind_name(PlanKind::layout));
        platform.log_correction("applied_" + kind + "_" + name);
        log_word_status(tracker, engine, platform, word, 10, ">" + new_text + " " + kind + " " + name);
        ++tracker.applied_count;
        tracker.previous_language = word_language(engine, plan.text, tracker.previous_language);
        became = plan.text;
    } else {
        platform.log_correction(name + "_pass_" + std::string(plan_kind_name(plan.kind)));
        log_word_status(tracker, engine, platform, word, 10, "");
        if (retype)
            platform.type_replacement(char_count(ahead), key_text + ahead, false);
        else
            platform.type_replacement(0, terminator, enter);
        became = word;
    }
    // The retyped characters' events are skipped, those a fix retyped before included.
    if (retype) tracker.skip_chars = char_count(ahead);
    check_undo_regret(tracker, platform, word, became, std::nullopt);
    platform.log_judgement(word, became, plan_kind_name(plan.kind), plan_reason_name(plan.reason));

    // Whatever stood before the key, the letters after it start a new word.
    tracker.single_letter.reset();
    tracker.word_too_long = false;
    tracker.last_layout_fixed = false;
    if (key == 9) {
        forget_context(tracker, platform, false);
    } else if (key == U'\u2028') {
        auto& pro = tracker.proofread;
        if (apply) {
            check_edit_mismatch(pro, platform, old_text, new_text);
            remember_pair(pro, word, plan.text);
        }
        record_char(pro, platform, U'\u2028', sentence_start);
        flush_word_pairs(tracker, platform);
        close_span(pro, platform);
        tracker.at_line_start = tracker.at_sentence_start = true;
        tracker.sentence_words = 0;
        tracker.last_char = 10;
    } else {
        tracker.at_sentence_start = tracker.at_line_start = true;
        tracker.sentence_words = 0;
    }
    if (retype) {
        // The skipped events would have recorded these characters and moved the word on.
        for (char32_t c : code_points(ahead)) record_char(tracker.proofread, platform, c, tracker.at_sentence_start);
        note_separators(tracker, ahead, key == 9 ? std::string_view() : std::string_view("\n"));
    }
}

void on_held_enter(Tracker& tracker, const Engine& engine, Platform& platform, char32_t key) {
    const std::string typed = take_word(tracker);
    if (!typed.empty()) {
        const std::string word = text_with_pending(tracker, typed);
        tracker.word_lead = 0;
        // The order matters: typed_ahead holds the input, so it is asked last.
        if (!word.empty() && tracker.field_ok && !tracker.fixed_by_hand &&
            (tracker.sentence_words > 0 || tracker.field_plain) && tracked_field_has_focus(platform) &&
            platform.typed_ahead().empty()) {
            const WordPlan plan = plan_word(engine, word, tracker.word_starts_sentence, tracker.previous_language);
            std::string became = word;
            if (is_fix(plan.kind)) {
                const FocusedField& field = platform.focused_field();
                platform.type_replacement(char_count(word), plan.text, false);
                if (plan.kind == PlanKind::layout && !plan.text.empty())
                    platform.switch_layout_for(plan.text, field.top_window, field.control);
                check_edit_mismatch(tracker.proofread, platform, word, plan.text);
                remember_pair(tracker.proofread, word, plan.text);
                platform.log_correction("applied_" + std::string(plan_kind_name(plan.kind)) + "_enter");
                ++tracker.applied_count;
                became = plan.text;
            }
            check_undo_regret(tracker, platform, word, became, std::nullopt);
        }
    }
    flush_word_pairs(tracker, platform);

    // A Tab is no line break, but the fix records before it are stale all the same.
    tracker.sentence_end_pending = false;
    tracker.last_fix.reset();
    tracker.sentence_words = 0;
    tracker.single_letter.reset();
    tracker.last_layout_fixed = false;
    tracker.word_too_long = false;
    if (key == 9) {
        tracker.at_sentence_start = false;
        tracker.at_line_start = false;
        tracker.adopt_pending = true;
    } else {
        tracker.at_sentence_start = true;
        tracker.at_line_start = true;
    }
    clear_pending_text(tracker);

    auto& pro = tracker.proofread;
    pro.held_key = key;
    platform.hold_enter_tab();
    const std::uint64_t end = pro.end_position();
    const std::uint64_t now = platform.now_ms();

    const auto sentence = sentence_before_caret(pro);
    const bool known = sentence && sentence_known(pro, sentence->start, sentence->text);
    if (pro.enabled && pro.started) {
        const auto old_start = pro.sentence_start;
        pro.sentence_start = end;
        if (!known) {
            if (!old_start)
                pro.spans.push_back(SentenceSpan{first_space_index(pro), end, true});
            else if (*old_start < end)
                pro.spans.push_back(SentenceSpan{*old_start, end, false});
        }
    }
    send_sentence(pro, platform, now);

    if (!pro.in_flight.empty()) {
        pro.enter_held_since = now;
        if (pro.diagnostics) {
            std::string ids;
            for (const auto& r : pro.in_flight) ids += (ids.empty() ? "#" : ", #") + std::to_string(r.id);
            pro_diag(pro, platform, "Enter придержан: жду " + ids);
        }
    } else if (!pro.answers.empty()) {
        pro.enter_held_since = now;
        if (apply_reply(pro, platform, now)) release_enter(pro, platform, "checked");
    } else {
        release_enter(pro, platform, known ? "ready" : "nothing");
    }
}

void release_enter(ProofreadState& state, Platform& platform, std::string_view reason) {
    const std::uint64_t now = platform.now_ms();
    const std::uint64_t held =
        state.enter_held_since && now > *state.enter_held_since ? now - *state.enter_held_since : 0;
    state.enter_held_since.reset();
    // A key code lost to an adoption of the field's text cannot be typed; the hold still ends.
    const char32_t key = state.held_key == 9 || state.held_key == 10 ? state.held_key : kNoChar;
    const bool typed = platform.release_held_key(key);
    platform.log_correction("pro_enter_" + std::string(reason));
    if (state.diagnostics) {
        std::string line = "Enter отпущен через " + std::to_string(held) + " мс: " + std::string(release_text(reason));
        if (!typed) line += "; Enter не отправлен — фокус ушёл";
        pro_diag(state, platform, line);
    }
    reset_proofreading(state, platform, "enter");
}

void note_missed_enter(ProofreadState& state, Platform& platform) {
    if (!state.enabled || !state.started) return;
    if (state.field_fit && sentence_word_count(state) >= 3 && !platform.focused_field().slow && state.sentence_start &&
        *state.sentence_start >= state.base && *state.sentence_start <= state.end_position()) {
        const std::u32string_view text = std::u32string_view(state.tracked).substr(*state.sentence_start - state.base);
        if (counting_words(text) >= 3) {
            platform.log_correction("pro_missed_enter");
            if (state.diagnostics) {
                std::u32string_view t = text;
                while (!t.empty() && is_white_space(t.front())) t.remove_prefix(1);
                while (!t.empty() && is_white_space(t.back())) t.remove_suffix(1);
                pro_diag(state, platform, "не проверено: Enter сразу после предложения «" + u32_to_utf8(t) + "»");
            }
        }
    }
    reset_proofreading(state, platform, "enter");
}

}  // namespace vl
