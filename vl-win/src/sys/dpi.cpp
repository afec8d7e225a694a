#include "vl-win/src/sys/dpi.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace vl::sys {

SysStatus set_per_monitor_dpi_awareness() {
#ifdef _WIN32
    // Looked up at run time: systems older than Windows 10 1703 lack the call.
    using SetContext = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    auto set = user32 ? reinterpret_cast<SetContext>(reinterpret_cast<void*>(
                            GetProcAddress(user32, "SetProcessDpiAwarenessContext")))
                      : nullptr;
    if (!set) return not_available(u"SetProcessDpiAwarenessContext");
    if (!set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) {
        const DWORD code = GetLastError();
        return SysError{code, u"SetProcessDpiAwarenessContext"};
    }
#endif
    return {};
}

}  // namespace vl::sys
