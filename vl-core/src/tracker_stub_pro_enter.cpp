// STUB until Enter and Tab at a line break are written: delete this file when adding
// their real implementation (pro_enter.cpp). The tracker never takes an Enter or Tab, and
// a key that reached it anyway is typed, never lost.
#include "vl-core/src/text.h"
#include "vl-core/src/tracker_steps.h"

namespace vl {

bool check_before_enter(Tracker&, const Engine&, Platform&, char32_t) { return false; }

void finish_word_at_break(Tracker& tracker, const Engine&, Platform& platform, char32_t key) {
    platform.type_replacement(0, to_utf8(key), false);
    forget_context(tracker, platform, false);
}

void on_held_enter(Tracker& tracker, const Engine&, Platform& platform, char32_t key) {
    tracker.proofread.held_key = key;
    tracker.proofread.enter_held_since = platform.now_ms();
    release_enter(tracker.proofread, platform, "checked");
    forget_context(tracker, platform, false);  // the line break it typed is unknown to the word state
}

void release_enter(ProofreadState& state, Platform& platform, std::string_view reason) {
    const char32_t key = state.enter_held_since ? state.held_key : kNoChar;
    state.enter_held_since.reset();
    state.held_key = 0;
    platform.release_held_key(key);
    platform.log_correction("pro_enter_" + std::string(reason));
}

void note_missed_enter(ProofreadState&, Platform&) {}

}  // namespace vl
