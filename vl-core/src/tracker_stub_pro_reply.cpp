// STUB until proofreading replies, Ctrl+Z and Backspace in the tracked text are written:
// delete this file when adding their real implementation (pro_reply.cpp). A reply only
// retires its request; a Backspace into the tracked text drops it.
#include <algorithm>

#include "vl-core/src/tracker_steps.h"

namespace vl {

void proofread_reply_step(const Engine&, Tracker& tracker, Platform&, ProofreadReply reply) {
    auto& in_flight = tracker.proofread.in_flight;
    in_flight.erase(std::remove_if(in_flight.begin(), in_flight.end(),
                                   [&](const InFlightRequest& r) { return r.id == reply.id; }),
                    in_flight.end());
}

void ctrl_z_step(const Engine&, Tracker&, Platform&) {}

void tracked_backspace_step(const Engine&, Tracker& tracker, Platform& platform) {
    reset_proofreading(tracker.proofread, platform, "back");
}

}  // namespace vl
