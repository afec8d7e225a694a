// STUB until sending sentences for proofreading is written: delete this file when adding
// the real send_sentence and proofreading timer (pro_send.cpp). Closed spans are dropped
// unsent; a held Enter or Tab is still released after 2500 ms.
#include "vl-core/src/tracker_steps.h"

namespace vl {

void send_sentence(ProofreadState& state, Platform&, std::uint64_t) { state.spans.clear(); }

void proofread_timer(ProofreadState& state, Platform& platform, std::uint64_t now, bool) {
    if (state.enter_held_since && now >= *state.enter_held_since + 2500) {
        if (apply_reply(state, platform, now)) release_enter(state, platform, "timeout");
        return;
    }
    if (!state.check_at || now < *state.check_at) return;
    state.check_at.reset();
    send_sentence(state, platform, now);
    if (!state.answers.empty()) apply_reply(state, platform, now);
}

}  // namespace vl
