// The real calls on our own windows (the pill) and the small-icon metric: what the
// application needs of the desktop before the rest of the desktop layer's real calls.
#include <windows.h>

#include "vl-win/src/sys/win32/win32_backend.h"

namespace vl::sys {

HWND as_hwnd(Hwnd h) { return reinterpret_cast<HWND>(h); }

SysResult<std::intptr_t> win32_window_long_ptr(Hwnd window, int index) {
    SetLastError(0);
    const LONG_PTR v = GetWindowLongPtrW(as_hwnd(window), index);
    if (v == 0 && GetLastError() != 0) return win32_last_error(u"GetWindowLongPtrW");
    return static_cast<std::intptr_t>(v);
}

SysStatus win32_set_window_long_ptr(Hwnd window, int index, std::intptr_t value) {
    SetLastError(0);
    const LONG_PTR before = SetWindowLongPtrW(as_hwnd(window), index, static_cast<LONG_PTR>(value));
    if (before == 0 && GetLastError() != 0) return win32_last_error(u"SetWindowLongPtrW");
    return {};
}

SysStatus win32_set_window_pos(Hwnd window, Hwnd insert_after, std::int32_t x, std::int32_t y, std::int32_t cx,
                               std::int32_t cy, std::uint32_t flags) {
    if (!SetWindowPos(as_hwnd(window), as_hwnd(insert_after), x, y, cx, cy, flags)) {
        return win32_last_error(u"SetWindowPos");
    }
    return {};
}

bool win32_show_window(Hwnd window, int command) { return ShowWindow(as_hwnd(window), command) != 0; }

int win32_system_metric(int index) { return GetSystemMetrics(index); }

}  // namespace vl::sys
