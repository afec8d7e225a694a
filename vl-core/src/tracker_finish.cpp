// Finishing words: from the word plan to the text in the field.
#include "vl-core/src/keyboard.h"
#include "vl-core/src/sentence.h"
#include "vl-core/src/text.h"
#include "vl-core/src/tracker.h"
#include "vl-core/src/tracker_steps.h"

namespace vl {

namespace {

std::string with_suffix(std::string_view marker, std::string_view suffix) {
    if (marker.empty()) return {};
    std::string out(marker);
    out += ' ';
    out += suffix;
    return out;
}

bool is_line_break(char32_t c) noexcept { return c == 10 || c == 13 || c == U'\u2028'; }

// Words typed ahead of a fix and finished there by a space are retyped with it; they are
// planned here as if just typed, in order, so the one replacement fixes them too. `before`
// is what the field shows just before the ahead text. Tokens with a digit or "/" (numbers,
// paths) and the unfinished last word stay as typed.
std::string plan_ahead(Tracker& tracker, const Engine& engine, std::string_view before, std::string_view ahead) {
    std::string out;
    std::string context(before);
    std::size_t pos = 0;
    while (pos < ahead.size()) {
        const std::size_t space = ahead.find(' ', pos);
        if (space == std::string_view::npos) break;  // the word still being typed
        std::string_view token = ahead.substr(pos, space - pos);
        // What stands before the token's first word character is no part of a word.
        std::size_t start = 0;
        while (start < token.size()) {
            std::size_t next = start;
            if (is_word_char(engine.keyboard, decode_utf8(token, next))) break;
            start = next;
        }
        out.append(token.substr(0, start));
        context.append(token.substr(0, start));
        token.remove_prefix(start);
        std::string fixed(token);
        const bool prose = !token.empty() && !has_digit(token) && token.find('/') == std::string_view::npos &&
                           !letter_core(token).empty();
        if (prose) {
            // "!" is a terminator of its own; ".", "?" and "-" the plan reads itself.
            std::string_view word = token;
            while (!word.empty() && word.back() == '!') word.remove_suffix(1);
            if (!word.empty()) {
                const WordPlan plan = plan_word(engine, word, at_sentence_start(context), tracker.previous_language);
                tracker.previous_language = word_language(engine, plan.text, tracker.previous_language);
                if (plan.kind != PlanKind::none) fixed = plan.text + std::string(token.substr(word.size()));
            }
        }
        out += fixed;
        out += ' ';
        context += fixed;
        context += ' ';
        pos = space + 1;
    }
    out.append(ahead.substr(pos));
    return out;
}

}  // namespace

std::string_view layout_follow(std::string_view fixed, std::string_view ahead) noexcept {
    auto lettered = [](std::string_view chunk) {
        for (char32_t c : code_points(chunk))
            if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= 0x0410 && c <= 0x044F) || c == 0x0401 ||
                c == 0x0451)
                return true;
        return false;
    };
    auto is_space_byte = [](char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; };
    std::size_t end = ahead.size();
    while (end > 0) {
        std::size_t start = end;
        while (start > 0 && !is_space_byte(ahead[start - 1])) --start;
        if (start < end && lettered(ahead.substr(start, end - start))) return ahead.substr(start, end - start);
        end = start;
        while (end > 0 && is_space_byte(ahead[end - 1])) --end;
    }
    return fixed;
}

void finish_word(Tracker& tracker, const Engine& engine, Platform& platform, std::string_view typed_word,
                 char32_t terminator, bool sentence_start, const WordPlan* planned) {
    const std::string word = text_with_pending(tracker, typed_word);
    tracker.word_lead = 0;  // taken into the word
    std::optional<SingleLetter> letter = std::move(tracker.single_letter);
    tracker.single_letter.reset();

    // An address, path or number is left exactly as typed, and takes no letter before it along.
    if (tracker.code_token) letter.reset();
    WordPlan plan = tracker.code_token ? WordPlan{word, PlanKind::none, PlanReason::unknown}
                    : planned          ? *planned
                                       : plan_word(engine, word, sentence_start, tracker.previous_language);
    tracker.previous_language = word_language(engine, plan.text, tracker.previous_language);
    const std::string letter_fix = layout_letter_fix(engine, letter, plan);
    const std::string term = to_utf8(terminator);
    std::string became = word;
    std::string ahead;  // typed after the terminator and retyped with the fix

    [&] {
        if (plan.kind == PlanKind::none && letter_fix.empty()) {
            remember_single_letter(tracker, word, word, terminator, sentence_start, false);
            // Initials go on together until the name after them ("F/ C/ Geirby").
            if (letter && tracker.single_letter && letter->between.empty() && is_initials(letter->text) &&
                is_initials(tracker.single_letter->text)) {
                tracker.single_letter->text = letter->text + " " + tracker.single_letter->text;
                tracker.single_letter->sentence_start = letter->sentence_start;
            }
            // "1/" at a line or sentence start waits for the word after it: "." there if
            // that word goes to Russian ("1/ Regbnm" is 1. Купить); "1/2" never gets here.
            if (word == "/" && terminator == 32 && !tracker.list_number.empty() && !letter)
                tracker.single_letter =
                    SingleLetter{tracker.list_number + "/", 32, sentence_start, false, {}};
            log_word_status(tracker, engine, platform, word, terminator, "");
            return;  // nothing to type, the focus is not even consulted
        }
        std::string marker;
        if (!letter_fix.empty()) {
            marker = ">" + letter_fix + " " + plan.text + " layout_letter";
        } else if (plan.kind != PlanKind::cap) {
            marker = ">" + plan.text + " ";
            marker += plan_kind_name(plan.kind);
        }

        const FocusedField& field = platform.focused_field();
        if (platform.focused_window() != WindowPair{field.top_window, field.control}) {
            ++tracker.skipped_count;
            platform.log_correction("skipped_context_changed");
            log_word_status(tracker, engine, platform, word, terminator, with_suffix(marker, "x context"));
            return;
        }
        if (field.slow) {
            became = postpone_fix(tracker, engine, platform, word, plan, letter_fix, letter, terminator,
                                  sentence_start, marker);
            return;
        }
        ahead = platform.typed_ahead();
        if (!ahead.empty() && !is_plain_text(ahead)) {
            ++tracker.skipped_count;
            platform.log_correction("skipped_input_ahead");
            log_word_status(tracker, engine, platform, word, terminator, with_suffix(marker, "x ahead"));
            ahead.clear();  // left alone: its events are handled in their turn
            return;
        }
        // The ahead text is retyped below; its character events, still queued, are skipped.
        tracker.skip_chars = char_count(ahead);
        became = plan.text;

        const std::string ahead_fixed = ahead.empty() ? std::string()
                                                      : plan_ahead(tracker, engine,
                                                                   (letter_fix.empty() ? plan.text
                                                                                       : letter_fix + " " + plan.text) +
                                                                       term,
                                                                   ahead);
        if (letter_fix.empty()) {
            const std::size_t backspaces = char_count(word) + char_count(ahead) + 1;
            const SendResult sent =
                platform.type_replacement(backspaces, plan.text + term + ahead_fixed, false);
            if (plan.kind == PlanKind::layout && !plan.text.empty())
                platform.switch_layout_for(layout_follow(plan.text, ahead_fixed), field.top_window, field.control);
            check_edit_mismatch(tracker.proofread, platform, word + term, plan.text + term + ahead_fixed);
            if (plan.kind != PlanKind::cap) remember_pair(tracker.proofread, word, plan.text);
            platform.log_correction(std::string("applied_") + std::string(plan_kind_name(plan.kind)));
            ++tracker.applied_count;
            // A short send leaves the field unknown: an undo would erase text that is not ours.
            if (plan.kind != PlanKind::cap && ahead.empty() && sent.complete())
                remember_last_fix(tracker, platform, word, plan.text, term, plan.kind);
            remember_single_letter(tracker, word, plan.text, terminator, sentence_start, plan.kind == PlanKind::layout);
            log_word_status(tracker, engine, platform, word, terminator, marker);
            note_separators(tracker, ahead_fixed, plan.text + term);
        } else {
            const std::string sep = to_utf8(letter->separator) + letter->between;
            const std::string old_phrase = letter->text + sep + word;
            const std::string new_phrase = letter_fix + sep + plan.text;
            const std::size_t backspaces = char_count(old_phrase) + char_count(ahead) + 1;
            const SendResult sent = platform.type_replacement(backspaces, new_phrase + term + ahead_fixed, false);
            platform.switch_layout_for(layout_follow(new_phrase, ahead_fixed), field.top_window, field.control);
            check_edit_mismatch(tracker.proofread, platform, old_phrase + term, new_phrase + term + ahead_fixed);
            remember_pair(tracker.proofread, word, plan.text);
            platform.log_correction("applied_layout_letter");
            ++tracker.applied_count;
            tracker.last_layout_fixed = true;
            if (ahead.empty() && sent.complete())
                remember_last_fix(tracker, platform, old_phrase, new_phrase, term, PlanKind::layout);
            log_word_status(tracker, engine, platform, word, terminator, marker);
            note_separators(tracker, ahead_fixed, new_phrase + term);
        }
    }();

    platform.log_judgement(word, became, plan_kind_name(plan.kind), plan_reason_name(plan.reason));
    check_undo_regret(tracker, platform, word, became,
                      is_line_break(terminator) ? std::nullopt : std::optional<char32_t>(terminator));
    // With text typed after it, the fixed word no longer ends at the caret: a Backspace
    // there goes into that text, not into the word.
    if (!ahead.empty()) tracker.last_word.reset();
}

bool replace_in_field(Tracker& tracker, Platform& platform, std::string_view old_text, std::string_view new_text,
                      std::string_view layout) {
    const FocusedField& field = platform.focused_field();
    if (field.slow) {
        platform.hold_input();
        EditResult r = platform.edit_replace_range(field.control, old_text, new_text);
        if (!r.ok()) {
            ++tracker.skipped_count;
            platform.log_correction("skipped_slow_" + r.error);
            return false;
        }
    } else if (!platform.type_replacement(char_count(old_text), new_text, false).complete()) {
        return false;  // the runtime logged the short send; the field is not what we think
    }
    if (!layout.empty()) platform.switch_layout_for(layout, field.top_window, field.control);
    return true;
}

void remember_last_fix(Tracker& tracker, Platform& platform, std::string_view typed, std::string_view became,
                       std::string_view terminator, PlanKind kind) {
    tracker.last_fix = LastFix{std::string(typed), std::string(became), std::string(terminator), platform.now_ms(), kind};
}

}  // namespace vl
