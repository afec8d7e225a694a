// A hook thread for the system-layer tests: installs the given procedures on its own
// thread and runs the message loop there until the test ends.
#pragma once

#include <future>
#include <thread>

#include "vl-win/src/sys/sim/sim_desktop.h"

namespace vl::sys::testing {

class HookThread {
public:
    explicit HookThread(KeyboardHookProc keyboard, MouseHookProc mouse = {}) {
        std::promise<void> ready;
        auto started = ready.get_future();
        thread_ = std::thread([&, keyboard = std::move(keyboard), mouse = std::move(mouse)]() mutable {
            tid_ = input().current_thread_id();
            if (keyboard) keyboard_hook_ = input().set_keyboard_hook(std::move(keyboard)).value_or(0);
            if (mouse) mouse_hook_ = input().set_mouse_hook(std::move(mouse)).value_or(0);
            ready.set_value();
            input().run_message_loop();
        });
        started.wait();
    }
    ~HookThread() {
        (void)input().post_quit(tid_, 0);
        thread_.join();
    }
    HookThread(const HookThread&) = delete;
    HookThread& operator=(const HookThread&) = delete;

    Tid tid() const { return tid_; }
    HookId keyboard_hook() const { return keyboard_hook_; }

private:
    std::thread thread_;
    Tid tid_ = 0;
    HookId keyboard_hook_ = 0;
    HookId mouse_hook_ = 0;
};

}  // namespace vl::sys::testing
