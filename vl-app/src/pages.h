// The native side of the pages as far as the application shell needs it: the command
// handler of the six page commands, the settings window, the panel and its place, and
// the state push to the open pages.
#pragma once

#include <string>

#include "vl-app/src/app.h"
#include "vl-app/src/ui/router.h"
#include "vl-app/src/ui/windows.h"
#include "vl-shell/src/page_source.h"
#include "vl-shell/src/shell.h"

namespace vl::app {

// The state document to the open settings and panel pages (see ui/state.h).
void push_ui_state(shell::Shell& shell);

}  // namespace vl::app
