// Saves of the settings from the program, and the user told when saving cannot happen.
//
// The main thread never waits long for the folder's settings lock: a save another
// process holds up is handed to a thread of its own, which waits as long as a change
// may and then saves the newest record. A save that still cannot happen (a folder that
// cannot be written, a full disk, a peer that keeps the lock) is told once per session:
// a pill notice naming the data folder, and "saveFailed" in the pages' state document.
#pragma once

#include <string_view>

#include "vl-app/src/app.h"

namespace vl::app {

// With app.settings_lock held: saves app.settings (retried off this thread when the lock
// is busy, told when it fails).
void save_app_settings(App& app);

// A save on a thread of its own, of the record as it is when the locks are had. The
// caller may hold app.settings_lock.
void save_app_settings_later(App& app);

// The first failed save of the session: the notice, the state document's entry, and a
// fresh state document for the open pages. Later calls do nothing. Any thread; the
// caller holds no App lock but possibly app.settings_lock.
void tell_save_failed(App& app);

// {"folder": the data folder as the user sees it} once a save failed; null before.
Json save_failure_state(App& app);

}  // namespace vl::app
