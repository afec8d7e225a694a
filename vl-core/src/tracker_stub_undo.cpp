// STUB until undo by Backspace and the fix_word hotkey are written: delete this file when
// adding their real implementation (tracker_undo.cpp). The fix stays; the Backspace the
// runtime swallowed for the undo is typed as an ordinary one so no key is lost.
#include "vl-core/src/tracker_steps.h"

namespace vl {

void undo_fix_step(const Engine&, Tracker& tracker, Platform& platform) {
    tracker.last_fix.reset();
    platform.type_replacement(1, "", false);
    forget_context(tracker, platform, false);
}

void fix_word_step(const Engine&, Tracker&, Platform&) {}

}  // namespace vl
