// The Windows backends. The os part makes the real calls; the others answer as a failing
// call would until the runtime parts that need them come.
#pragma once

#include "vl-win/src/sys/backend.h"

namespace vl::sys {

SysError win32_error(std::u16string_view call, std::uint32_t code);
SysError win32_last_error(std::u16string_view call);

// Our own windows and the system metrics (win32_windows.cpp).
SysResult<std::intptr_t> win32_window_long_ptr(Hwnd window, int index);
SysStatus win32_set_window_long_ptr(Hwnd window, int index, std::intptr_t value);
SysStatus win32_set_window_pos(Hwnd window, Hwnd insert_after, std::int32_t x, std::int32_t y, std::int32_t cx,
                               std::int32_t cy, std::uint32_t flags);
bool win32_show_window(Hwnd window, int command);
int win32_system_metric(int index);

class Win32Os final : public Os {
public:
    std::chrono::nanoseconds now() override;
    CalendarTime local_time() override;
    CalendarTime utc_time() override;
    std::optional<std::u16string> env(std::u16string_view name) override;
    SysResult<std::u16string> exe_path() override;
};

}  // namespace vl::sys
