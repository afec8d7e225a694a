// The Pro-mode run of "velmora-cli type": the same simulated field with proofreading on
// and a scripted proofreading service standing in for the application's request thread.
#pragma once

#include "cli.h"

namespace vl::cli {

// type --pro [--dict DIR] [--log] [--diag] [--latency MS] [--reply ANSWER]... < TEXT
// Each request gets the next --reply in turn: the corrected sentence, "=" to send the
// sentence back unchanged (also for requests beyond the script), or "!CODE" for a
// service error. Replies come back --latency milliseconds (300) after the request.
// type --pro --service [--api HOST --ca FILE] < TEXT sends each request to the
// proofreading service instead: an in-process stand-in, or the host named (device key
// from VL_API_KEY); the reply comes back as long after the request as it really took.
// --diag adds the proofreading diagnostics lines; U+0010 in the text is a one-second pause.
int run_type_pro(const Args& args);

}  // namespace vl::cli
