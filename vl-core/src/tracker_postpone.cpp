// Postponed fixes in slow fields. Such a control answers Edit messages, but keystrokes
// typed into it while it is busy get lost or reordered, so fixes there are not typed at
// once: they wait as entries into the run of characters typed since the first of them,
// and after a pause of 300 ms the whole run is replaced in one Edit-message edit.
#include <string>
#include <string_view>

#include "vl-core/src/text.h"
#include "vl-core/src/tracker.h"
#include "vl-core/src/tracker_steps.h"

namespace vl {

namespace {

constexpr std::uint64_t kPostponeDelayMs = 300;
constexpr std::size_t kLongestSpan = 80;  // characters from a fix's start to the end of the run

void drop_run(Tracker& tracker, Platform& platform) {
    tracker.postponed.reset();
    tracker.fix_due_at.reset();
    ++tracker.skipped_count;
    platform.log_correction("skipped_slow_field");
}

// Whether `chars` holds `phrase` from `start` on.
bool holds_at(const std::vector<char32_t>& chars, std::size_t start, const std::u32string& phrase) {
    if (start + phrase.size() > chars.size()) return false;
    for (std::size_t i = 0; i < phrase.size(); ++i)
        if (chars[start + i] != phrase[i]) return false;
    return true;
}

// What the field shows of a remembered one-letter word: its fix may still wait in the
// run, right before the word just finished and its terminator; then the field shows it
// as typed.
std::string letter_as_typed(const Tracker& tracker, const SingleLetter& letter, std::string_view word) {
    if (!tracker.postponed || tracker.postponed->fixes.empty()) return letter.text;
    const auto& run = *tracker.postponed;
    const PostponedFix& last = run.fixes.back();
    const std::size_t word_at = char_count(word) + 1;  // the word and its terminator end the run
    if (run.chars.size() < word_at || last.with_letter || last.became != letter.text || last.terminator != " ")
        return letter.text;
    if (last.start + char_count(last.typed) + 1 != run.chars.size() - word_at) return letter.text;
    return last.typed;
}

void append_chars(std::string& out, const std::vector<char32_t>& chars, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) append_utf8(out, chars[i]);
}

}  // namespace

std::string postpone_fix(Tracker& tracker, const Engine& engine, Platform& platform, std::string_view word,
                         const WordPlan& plan, std::string_view letter_fix,
                         const std::optional<SingleLetter>& letter, char32_t terminator, bool sentence_start,
                         std::string_view marker) {
    const bool with_letter = !letter_fix.empty() && letter;
    std::string typed(word), became(plan.text);
    if (with_letter) {
        const std::string sep = to_utf8(letter->separator) + letter->between;
        typed = letter_as_typed(tracker, *letter, word) + sep + std::string(word);
        became = std::string(letter_fix) + sep + plan.text;
    }
    const std::u32string typed_chars = utf8_to_u32(typed);
    const char32_t stored_terminator = terminator == 13 ? char32_t{10} : terminator;

    bool postponed = true;
    std::uint64_t start = 0;
    if (!tracker.postponed) {
        PostponedRun run;
        run.chars.assign(typed_chars.begin(), typed_chars.end());
        run.chars.push_back(stored_terminator);
        tracker.postponed = std::move(run);
    } else {
        // The dispatch has appended the phrase and its terminator as they were typed.
        const auto& chars = tracker.postponed->chars;
        if (chars.size() < typed_chars.size() + 1 || !holds_at(chars, chars.size() - typed_chars.size() - 1, typed_chars)) {
            drop_run(tracker, platform);  // the field no longer matches the run
            postponed = false;
        } else {
            start = chars.size() - typed_chars.size() - 1;
        }
    }

    if (postponed) {
        auto& fixes = tracker.postponed->fixes;
        while (!fixes.empty() && fixes.back().start + char_count(fixes.back().typed) > start) fixes.pop_back();
        fixes.push_back(PostponedFix{typed, became, to_utf8(terminator), start, with_letter, plan.kind});
        skip_slow_span(tracker, platform);
        if (tracker.postponed) tracker.fix_due_at = platform.now_ms() + kPostponeDelayMs;
    }

    // The one-letter word is remembered as it will stand once the run is applied, so
    // that converting it keeps the capital it was given ("Z" becomes "Я", not "я").
    remember_single_letter(tracker, word, postponed ? plan.text : std::string(word), terminator, sentence_start,
                           plan.kind == PlanKind::layout);

    std::string status(marker);
    if (!status.empty()) status += " slow";
    log_word_status(tracker, engine, platform, word, terminator, status);
    // A fix that was dropped leaves the word as typed.
    return postponed ? plan.text : std::string(word);
}

void skip_slow_span(Tracker& tracker, Platform& platform) {
    if (!tracker.postponed) return;
    auto& run = *tracker.postponed;
    if (run.fixes.empty()) {
        tracker.postponed.reset();
        tracker.fix_due_at.reset();
        return;
    }
    std::size_t removed = 0;
    while (removed < run.fixes.size() && run.chars.size() - run.fixes[removed].start > kLongestSpan) ++removed;
    run.fixes.erase(run.fixes.begin(), run.fixes.begin() + static_cast<std::ptrdiff_t>(removed));
    if (!run.fixes.empty() && run.fixes.front().start > 0) {
        const std::uint64_t cut = run.fixes.front().start;
        run.chars.erase(run.chars.begin(), run.chars.begin() + static_cast<std::ptrdiff_t>(cut));
        for (auto& fix : run.fixes) fix.start -= cut;
    }
    for (std::size_t i = 0; i < removed; ++i) {
        ++tracker.skipped_count;
        platform.log_correction("skipped_slow_span");
    }
    if (run.fixes.empty()) {
        tracker.postponed.reset();
        tracker.fix_due_at.reset();
    }
}

void apply_pending_fix(Tracker& tracker, Platform& platform) {
    if (!tracker.postponed) return;
    // Still typing: the queued characters extend the run and move its due time.
    if (!platform.typed_ahead().empty()) return;

    PostponedRun run = std::move(*tracker.postponed);
    tracker.postponed.reset();
    tracker.fix_due_at.reset();
    if (run.fixes.empty()) return;

    const FocusedField& field = platform.focused_field();
    if (platform.focused_window() != WindowPair{field.top_window, field.control}) {
        ++tracker.skipped_count;
        platform.log_correction("skipped_slow_field");
        return;
    }

    std::string old_text, new_text;
    append_chars(old_text, run.chars, 0, run.chars.size());
    std::size_t cursor = 0;
    for (const auto& fix : run.fixes) {
        append_chars(new_text, run.chars, cursor, fix.start);
        new_text += fix.became;
        cursor = fix.start + char_count(fix.typed);
    }
    append_chars(new_text, run.chars, cursor, run.chars.size());

    platform.hold_input();
    const EditResult result = platform.edit_replace_range(field.control, old_text, new_text);
    if (!result.ok()) {
        ++tracker.skipped_count;
        platform.log_correction("skipped_slow_" + result.error);
        log_diagnostic_word(tracker, "x slow_" + result.error);
        return;
    }

    check_edit_mismatch(tracker.proofread, platform, old_text, new_text);
    for (const auto& fix : run.fixes)
        if (fix.kind != PlanKind::cap) remember_pair(tracker.proofread, fix.typed, fix.became);

    const PostponedFix& last = run.fixes.back();
    const bool at_end = last.start + char_count(last.typed) + char_count(last.terminator) == run.chars.size();
    if (at_end && last.kind == PlanKind::layout) platform.switch_layout_for(last.became, field.top_window, field.control);
    for (const auto& fix : run.fixes) {
        platform.log_correction("applied_" +
                                std::string(fix.with_letter ? "layout_letter" : plan_kind_name(fix.kind)) + "_slow");
        ++tracker.applied_count;
    }
    // A fix ended by a line break is never undone by Backspace: that would join the lines.
    if (at_end && last.kind != PlanKind::cap && last.terminator != "\n" && last.terminator != "\r")
        remember_last_fix(tracker, platform, last.typed, last.became, last.terminator,
                          last.with_letter ? PlanKind::layout : last.kind);
}

}  // namespace vl
