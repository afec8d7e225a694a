// STUB until postponed fixes in slow fields are written: delete this file when adding
// their real implementation (tracker_slow.cpp). A fix in a slow field is skipped, never
// typed, so such fields are left exactly as the user typed them.
#include "vl-core/src/tracker_steps.h"

namespace vl {

std::string postpone_fix(Tracker& tracker, const Engine& engine, Platform& platform, std::string_view word,
                         const WordPlan&, std::string_view, const std::optional<SingleLetter>&, char32_t terminator,
                         std::string_view marker) {
    ++tracker.skipped_count;
    platform.log_correction("skipped_slow_field");
    std::string m(marker);
    if (!m.empty()) m += " x slow";
    log_word_status(tracker, engine, platform, word, terminator, m);
    return std::string(word);
}

void skip_slow_span(Tracker&, Platform&) {}

void apply_pending_fix(Tracker& tracker, Platform&) {
    tracker.postponed.reset();
    tracker.fix_due_at.reset();
}

}  // namespace vl
