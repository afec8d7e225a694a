// The traces a finished word leaves: edit records for the word statistics and edit log,
// the "undo_regret" notice, the reopenable last word, and the word-status window.
#include "vl-core/src/text.h"
#include "vl-core/src/tracker.h"

namespace vl {

namespace {

constexpr std::size_t kWindowWords = 8;
constexpr std::int32_t kWordsAfterMark = 3;

}  // namespace

void check_undo_regret(Tracker& tracker, Platform& platform, std::string_view typed, std::string_view became,
                       std::optional<char32_t> terminator) {
    const std::string_view typed_core = letter_core(typed);
    const std::string_view became_core = letter_core(became);
    std::optional<UndonePair> undone = std::move(tracker.undone_pair);
    std::optional<ReEditedWord> re_edited = std::move(tracker.re_edited_word);
    tracker.undone_pair.reset();
    tracker.re_edited_word.reset();

    if (re_edited && !typed_core.empty()) {
        const std::string_view old_core = letter_core(re_edited->text);
        const std::string old_lower = to_lower(old_core);
        const std::string typed_lower = to_lower(typed_core);
        if (old_lower != typed_lower) {
            platform.queue_edit_record(EditKind::own, old_core, typed_core);
            // The user typed by hand the very fix that was undone.
            if (undone && undone->typed == old_lower && undone->became == typed_lower)
                platform.log_correction("undo_regret");
        }
    }

    if (!typed_core.empty() && !became_core.empty()) {
        if (to_lower(typed_core) != to_lower(became_core)) platform.queue_edit_record(EditKind::dict, typed_core, became_core);
        platform.queue_edit_record(EditKind::word, became_core, became_core);
    } else if (!became_core.empty()) {
        platform.queue_edit_record(EditKind::word, became_core, became_core);
    }

    if (terminator)
        tracker.last_word = LastWord{std::string(became), *terminator};
    else
        tracker.last_word.reset();
}

void log_word_status(Tracker& tracker, const Engine& engine, Platform& platform, std::string_view word,
                     char32_t terminator, std::string_view marker) {
    if (!tracker.diagnostics) return;
    std::string text(word);
    std::string_view mark = marker.empty() ? word_status(engine, word) : marker;
    const bool marked = !mark.empty();
    if (marked) {
        text += '{';
        text += mark;
        text += '}';
    }
    tracker.word_status_window.push_back(WordStatusEntry{std::move(text), to_utf8(terminator)});

    const bool follows_mark = tracker.marked > 0;
    if (marked) {
        ++tracker.marked;
        tracker.countdown = kWordsAfterMark;
    } else if (follows_mark) {
        --tracker.countdown;
    } else if (tracker.word_status_window.size() > kWindowWords) {
        tracker.word_status_window.erase(tracker.word_status_window.begin());
    }
    if (terminator == 10 || ((marked || follows_mark) && tracker.countdown <= 0)) flush_word_pairs(tracker, platform);
}

void flush_word_pairs(Tracker& tracker, Platform& platform) {
    std::vector<WordStatusEntry> window = std::move(tracker.word_status_window);
    tracker.word_status_window.clear();
    const std::uint64_t marked = tracker.marked;
    tracker.marked = 0;
    tracker.countdown = 0;
    if (!tracker.diagnostics || marked == 0) return;

    std::string line;
    for (const auto& e : window) {
        line += e.text;
        line += e.separator == "\n" ? std::string(" \u23CE") : e.separator;
    }
    std::string_view v = line;
    auto is_space_at = [](std::string_view s, std::size_t pos) {
        std::size_t p = pos;
        return is_white_space(decode_utf8(s, p));
    };
    while (!v.empty() && is_space_at(v, 0)) v.remove_prefix(utf8_seq_len(static_cast<unsigned char>(v[0])));
    while (!v.empty()) {
        std::size_t start = v.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(v[start]) & 0xC0) == 0x80) --start;
        if (!is_space_at(v, start)) break;
        v.remove_suffix(v.size() - start);
    }
    platform.log_diagnostic(v);
}

}  // namespace vl
