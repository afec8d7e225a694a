// The simulated desktop's windows and processes. Clipboard and services: sim_services.cpp;
// monitors and UI Automation: sim_uia.cpp.
#include <algorithm>
#include <chrono>
#include <thread>

#include "vl-win/src/sys/sim/sim_state.h"

namespace vl::sys {
namespace {

constexpr std::uint32_t kErrorInvalidWindowHandle = 1400;

SysError no_window() { return SysError{kErrorInvalidWindowHandle, u"invalid window handle"}; }

std::u16string file_name_of(const std::u16string& path) {
    auto slash = path.find_last_of(u"\\/");
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

}  // namespace

Hwnd SimDesktopCalls::foreground_window() {
    std::lock_guard lock(s_.m);
    return s_.foreground;
}

WindowOwner SimDesktopCalls::window_owner(Hwnd window) {
    std::lock_guard lock(s_.m);
    const SimWindow* w = s_.find(window);
    return w ? WindowOwner{w->thread, w->pid} : WindowOwner{};
}

SysResult<GuiThreadInfo> SimDesktopCalls::gui_thread_info(Tid thread) {
    std::lock_guard lock(s_.m);
    auto it = s_.gui_threads.find(thread);
    if (it == s_.gui_threads.end()) return SysError{kErrorInvalidParameter, u"GetGUIThreadInfo: no such thread"};
    GuiThreadInfo info;
    info.active = it->second.active;
    info.focus = it->second.focus;
    if (const SimWindow* f = s_.find(info.focus); f && f->field) {
        info.caret = f->h;
        // A fixed-pitch guess of where the caret stands: 8 pixels a unit, 16 a line.
        std::size_t line = 0, col = 0;
        for (std::size_t i = 0; i < f->field->active && i < f->field->text.size(); ++i) {
            char16_t c = f->field->text[i];
            if (c == u'\r' || c == u'\n') {
                if (c == u'\r' || i == 0 || f->field->text[i - 1] != u'\r') ++line;
                col = 0;
            } else {
                ++col;
            }
        }
        const auto x = static_cast<std::int32_t>(4 + 8 * col);
        const auto y = static_cast<std::int32_t>(2 + 16 * line);
        info.caret_rect = Rect{x, y, x + 1, y + 16};
    }
    return info;
}

SysResult<std::u16string> SimDesktopCalls::class_name(Hwnd window) {
    std::lock_guard lock(s_.m);
    const SimWindow* w = s_.find(window);
    if (!w) return no_window();
    return w->cls.substr(0, 255);
}

bool SimDesktopCalls::is_child(Hwnd parent, Hwnd window) {
    std::lock_guard lock(s_.m);
    const SimWindow* w = s_.find(window);
    while (w && w->parent != 0) {
        if (w->parent == parent) return true;
        w = s_.find(w->parent);
    }
    return false;
}

SysResult<std::int32_t> SimDesktopCalls::window_long(Hwnd window, int index) {
    std::lock_guard lock(s_.m);
    const SimWindow* w = s_.find(window);
    if (!w) return no_window();
    if (index == kGwlStyle) return static_cast<std::int32_t>(w->style);
    if (index == kGwlExStyle) return w->ex_style;
    return SysError{1413, u"GetWindowLongW: invalid index"};
}

SysResult<std::intptr_t> SimDesktopCalls::window_long_ptr(Hwnd window, int index) {
    std::lock_guard lock(s_.m);
    const SimWindow* w = s_.find(window);
    if (!w) return no_window();
    if (index == kGwlStyle) return static_cast<std::intptr_t>(w->style);
    if (index == kGwlExStyle) return w->ex_style;
    return SysError{1413, u"GetWindowLongPtrW: invalid index"};
}

SysStatus SimDesktopCalls::set_window_long_ptr(Hwnd window, int index, std::intptr_t value) {
    std::lock_guard lock(s_.m);
    SimWindow* w = s_.find(window);
    if (!w) return no_window();
    if (index == kGwlStyle) {
        w->style = static_cast<std::uint32_t>(value);
    } else if (index == kGwlExStyle) {
        w->ex_style = static_cast<std::int32_t>(value);
    } else {
        return SysError{1413, u"SetWindowLongPtrW: invalid index"};
    }
    return {};
}

SysStatus SimDesktopCalls::set_window_pos(Hwnd window, Hwnd insert_after, std::int32_t x, std::int32_t y,
                                          std::int32_t cx, std::int32_t cy, std::uint32_t flags) {
    std::lock_guard lock(s_.m);
    SimWindow* w = s_.find(window);
    if (!w) return no_window();
    const std::int32_t width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
    if (!(flags & kSwpNoMove)) {
        w->rect = Rect{x, y, x + width, y + height};
    }
    if (!(flags & kSwpNoSize)) w->rect = Rect{w->rect.left, w->rect.top, w->rect.left + cx, w->rect.top + cy};
    if (insert_after == kHwndTopmost) w->topmost = true;
    if (flags & kSwpShowWindow) w->style |= kWsVisible;
    if (!(flags & kSwpNoActivate) && (flags & kSwpShowWindow) && !(w->ex_style & kWsExNoActivate)) {
        s_.foreground = window;
    }
    return {};
}

bool SimDesktopCalls::show_window(Hwnd window, int command) {
    std::lock_guard lock(s_.m);
    SimWindow* w = s_.find(window);
    if (!w) return false;
    const bool was = (w->style & kWsVisible) != 0;
    if (command == kSwHide) {
        w->style &= ~kWsVisible;
    } else {
        w->style |= kWsVisible;
    }
    return was;
}

int SimDesktopCalls::system_metric(int index) {
    std::lock_guard lock(s_.m);
    return index == kSmCxSmIcon ? s_.small_icon_width : 0;
}

SysResult<Rect> SimDesktopCalls::window_rect(Hwnd window) {
    std::lock_guard lock(s_.m);
    const SimWindow* w = s_.find(window);
    if (!w) return no_window();
    return w->rect;
}

SysResult<Point> SimDesktopCalls::client_to_screen(Hwnd window, Point point) {
    std::lock_guard lock(s_.m);
    const SimWindow* w = s_.find(window);
    if (!w) return no_window();
    return Point{w->rect.left + point.x, w->rect.top + point.y};
}

SysStatus SimDesktopCalls::post_message(Hwnd window, std::uint32_t message, std::uintptr_t wparam,
                                        std::intptr_t lparam) {
    std::lock_guard lock(s_.m);
    SimWindow* w = s_.find(window);
    if (!w) return no_window();
    s_.posts.push_back(SimPost{window, message, wparam, lparam});
    // The window's default handling activates the requested layout for its thread.
    if (message == kWmInputLangChangeRequest && !w->hung) {
        const Hkl hkl = static_cast<Hkl>(lparam);
        if (std::find(s_.installed_layouts.begin(), s_.installed_layouts.end(), hkl) != s_.installed_layouts.end())
            s_.gui_threads[w->thread].layout = hkl;
    }
    return {};
}

// The window's thread answers once the pipeline has delivered what it holds and the
// program has handled its keys, each taking the time it is scripted to take.
bool SimDesktopCalls::round_trip(Hwnd window, std::uint32_t timeout_ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    std::unique_lock lock(s_.m);
    for (;;) {
        const SimWindow* w = s_.find(window);
        if (!w) return false;
        if (!w->hung && s_.fifo.empty() && !s_.in_flight && sim_target_apps_quiet(s_, window)) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        lock.lock();
    }
}

Pid SimDesktopCalls::current_process_id() {
    std::lock_guard lock(s_.m);
    return s_.self_pid;
}

SysResult<std::u16string> SimDesktopCalls::process_image_path(Pid pid) {
    std::lock_guard lock(s_.m);
    auto it = s_.procs.find(pid);
    if (it == s_.procs.end()) return SysError{kErrorInvalidParameter, u"OpenProcess: no such process"};
    if (!it->second.image_readable) return SysError{kErrorAccessDenied, u"OpenProcess: access denied"};
    return it->second.path;
}

SysResult<std::uint32_t> SimDesktopCalls::process_integrity_level(Pid pid) {
    std::lock_guard lock(s_.m);
    auto it = s_.procs.find(pid);
    if (it == s_.procs.end()) return SysError{kErrorInvalidParameter, u"OpenProcess: no such process"};
    if (it->second.integrity == 0) return SysError{kErrorAccessDenied, u"OpenProcessToken: access denied"};
    return it->second.integrity;
}

SysResult<std::uint32_t> SimDesktopCalls::own_integrity_level() { return process_integrity_level(s_.self_pid); }

SysResult<std::vector<ProcessEntry>> SimDesktopCalls::process_snapshot() {
    std::lock_guard lock(s_.m);
    std::vector<ProcessEntry> out;
    for (const auto& [pid, p] : s_.procs) out.push_back(ProcessEntry{pid, p.parent, file_name_of(p.path)});
    return out;
}

}  // namespace vl::sys
