// The pages' state document: rebuilt from scratch from what the App holds, and pushed to
// whichever of the settings window and the panel is open.
#pragma once

#include <string>

#include "vl-app/src/app.h"

namespace vl::app {

// The whole document. Takes the App's locks one at a time, never two at once.
Json build_ui_state(App& app);

// {"op":"state","state":...} as event "ui" to "settings" and then "panel", those that
// exist; nothing is built when neither does. Builds and emits under the App's push lock,
// so the last document a page gets is the newest one; the caller holds no other App lock.
void push_ui_state(App& app);

// "{m} {min}" below an hour, else "{h} {h-word} {m} {min}".
std::string uptime_text(std::uint64_t seconds, std::string_view lang);

}  // namespace vl::app
