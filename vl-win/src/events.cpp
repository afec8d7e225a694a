#include "vl-win/src/events.h"

#include "vl-core/src/text.h"

namespace vl::win {

void push_event(Runtime& runtime, InputEvent event) {
    {
        std::lock_guard lock(runtime.queue_lock);
        runtime.queue.push_back(std::move(event));
        // Counted under the lock: the engine thread's check and wait see the push or the
        // wake-up, never neither.
        runtime.queue_counter.fetch_add(1);
    }
    runtime.queue_ready.notify_one();
}

void send_app_event(Runtime& runtime, AppEvent event) {
    if (!runtime.app_tx.connected()) return;
    runtime.app_tx.send(std::move(event));
}

void queued_text(const std::deque<InputEvent>& events, std::string& text) {
    for (const InputEvent& e : events) {
        switch (e.tag()) {
            case InputEvent::kChar: append_utf8(text, e.get<InputEvent::Char>()->c); break;
            case InputEvent::kKey:
            case InputEvent::kClick:
            case InputEvent::kReset: text += '\x01'; break;
            default: break;
        }
    }
}

void notification_loop(Receiver<AppEvent> rx, std::function<void(AppEvent)> callback) {
    while (std::optional<AppEvent> event = rx.recv()) callback(std::move(*event));
}

}  // namespace vl::win
