// The Windows backends. The os part makes the real calls; the others answer as a failing
// call would until the runtime parts that need them come.
#pragma once

#include "vl-win/src/sys/backend.h"

namespace vl::sys {

SysError win32_error(std::u16string_view call, std::uint32_t code);
SysError win32_last_error(std::u16string_view call);

// UI Automation through the real automation object (win32_uia.cpp).
Uia& win32_uia();

class Win32Os final : public Os {
public:
    std::chrono::nanoseconds now() override;
    CalendarTime local_time() override;
    CalendarTime utc_time() override;
    std::optional<std::u16string> env(std::u16string_view name) override;
    SysResult<std::u16string> exe_path() override;
};

}  // namespace vl::sys
