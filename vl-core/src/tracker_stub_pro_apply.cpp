// STUB until applying proofreading answers is written: delete this file when adding the
// real apply_reply and learn_from_reply (pro_apply.cpp). Waiting answers are dropped.
#include "vl-core/src/tracker_steps.h"

namespace vl {

bool apply_reply(ProofreadState& state, Platform&, std::uint64_t) {
    state.answers.clear();
    return true;
}

void learn_from_reply(ProofreadState&, Platform&) {}

}  // namespace vl
