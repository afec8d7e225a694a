// The two one-way paths between the runtime's threads: input events into the engine
// queue, notices out to the application's callback on the notification thread.
#pragma once

#include <deque>
#include <functional>
#include <string>

#include "vl-core/src/channel.h"
#include "vl-core/src/platform.h"
#include "vl-win/src/runtime.h"

namespace vl::win {

// Appends the event to the queue and wakes the engine thread. Any thread; blocks only
// for the queue lock.
void push_event(Runtime& runtime, InputEvent event);

// Hands the notice to the notification thread; dropped without a callback or after the
// thread has ended. Never blocks.
void send_app_event(Runtime& runtime, AppEvent event);

// Appends what the waiting events would type: a Char its character, a Key, Click or
// Reset U+0001, anything else nothing.
void queued_text(const std::deque<InputEvent>& events, std::string& text);

// Body of the notification thread: every notice to the callback, in order, until every
// sender has gone.
void notification_loop(Receiver<AppEvent> rx, std::function<void(AppEvent)> callback);

}  // namespace vl::win
