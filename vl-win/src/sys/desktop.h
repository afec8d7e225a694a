// Windows, focus and caret, processes and their identity, monitors: the desktop as the
// runtime looks at it. One call of the system per operation (a few where Windows needs
// a handle opened and closed around the query).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vl-win/src/sys/types.h"

namespace vl::sys {

// GetWindowLongW indices and the styles the runtime tests.
inline constexpr int kGwlStyle = -16;
inline constexpr int kGwlExStyle = -20;
inline constexpr std::uint32_t kEsPassword = 0x0020;
inline constexpr std::uint32_t kEsMultiline = 0x0004;
inline constexpr std::uint32_t kWsChild = 0x40000000;
inline constexpr std::uint32_t kWsVisible = 0x10000000;

// Extended styles, SetWindowPos and ShowWindow values, and the metric of the small-icon
// width (the pill and the tray image).
inline constexpr std::int32_t kWsExToolWindow = 0x00000080;
inline constexpr std::int32_t kWsExNoActivate = 0x08000000;
inline constexpr Hwnd kHwndTopmost = static_cast<Hwnd>(-1);
inline constexpr std::uint32_t kSwpNoSize = 0x0001;
inline constexpr std::uint32_t kSwpNoMove = 0x0002;
inline constexpr std::uint32_t kSwpNoActivate = 0x0010;
inline constexpr std::uint32_t kSwpShowWindow = 0x0040;
inline constexpr int kSwHide = 0;
inline constexpr int kSmCxSmIcon = 49;

// Messages posted to windows.
inline constexpr std::uint32_t kWmInputLangChangeRequest = 0x0050;

// Integrity levels (the last RID of the token's integrity SID).
inline constexpr std::uint32_t kIntegrityLow = 0x1000;
inline constexpr std::uint32_t kIntegrityMedium = 0x2000;
inline constexpr std::uint32_t kIntegrityHigh = 0x3000;
inline constexpr std::uint32_t kIntegritySystem = 0x4000;

// GetGUIThreadInfo's answer (the members the runtime reads).
struct GuiThreadInfo {
    std::uint32_t flags = 0;
    Hwnd active = 0;
    Hwnd focus = 0;
    Hwnd capture = 0;
    Hwnd menu_owner = 0;
    Hwnd move_size = 0;
    Hwnd caret = 0;
    Rect caret_rect;  // in the caret window's client coordinates
};

// GetWindowThreadProcessId: the thread that created the window and its process.
struct WindowOwner {
    Tid thread = 0;
    Pid process = 0;
};

// One entry of a process snapshot (PROCESSENTRY32W).
struct ProcessEntry {
    Pid pid = 0;
    Pid parent = 0;
    std::u16string exe_file;  // szExeFile: the file name only
};

class Desktop {
public:
    virtual ~Desktop() = default;

    // GetForegroundWindow (0 when none).
    virtual Hwnd foreground_window() = 0;
    // GetWindowThreadProcessId; thread 0 when the window does not exist.
    virtual WindowOwner window_owner(Hwnd window) = 0;
    // GetGUIThreadInfo (structure size 72) of a thread.
    virtual SysResult<GuiThreadInfo> gui_thread_info(Tid thread) = 0;
    // GetClassNameW into 256 units: the class name as returned.
    virtual SysResult<std::u16string> class_name(Hwnd window) = 0;
    // IsChild.
    virtual bool is_child(Hwnd parent, Hwnd window) = 0;
    // GetWindowLongW (kGwlStyle, kGwlExStyle).
    virtual SysResult<std::int32_t> window_long(Hwnd window, int index) = 0;
    // GetWindowRect, screen coordinates.
    virtual SysResult<Rect> window_rect(Hwnd window) = 0;
    // ClientToScreen.
    virtual SysResult<Point> client_to_screen(Hwnd window, Point point) = 0;
    // MonitorFromRect(MONITOR_DEFAULTTONEAREST) then GetMonitorInfoW (size 40): the
    // work area (rcWork) of the monitor nearest to the rectangle.
    virtual SysResult<Rect> monitor_work_area(const Rect& rect) = 0;
    // PostMessageW.
    virtual SysStatus post_message(Hwnd window, std::uint32_t message, std::uintptr_t wparam,
                                   std::intptr_t lparam) = 0;
    // SendMessageTimeoutW(WM_NULL, SMTO_ABORTIFHUNG) within `timeout_ms`: true once the
    // window's thread has answered, which it does after handling the input that was
    // waiting for it; false on a time-out, a hung or a missing window.
    virtual bool round_trip(Hwnd window, std::uint32_t timeout_ms) = 0;

    // Our own windows (the pill). A backend without them answers "not available".
    // GetWindowLongPtrW and SetWindowLongPtrW (kGwlExStyle).
    virtual SysResult<std::intptr_t> window_long_ptr(Hwnd, int) { return not_available(u"GetWindowLongPtrW"); }
    virtual SysStatus set_window_long_ptr(Hwnd, int, std::intptr_t) { return not_available(u"SetWindowLongPtrW"); }
    // SetWindowPos.
    virtual SysStatus set_window_pos(Hwnd, Hwnd /*insert_after*/, std::int32_t /*x*/, std::int32_t /*y*/,
                                     std::int32_t /*cx*/, std::int32_t /*cy*/, std::uint32_t /*flags*/) {
        return not_available(u"SetWindowPos");
    }
    // ShowWindow: whether the window was visible before.
    virtual bool show_window(Hwnd, int /*command*/) { return false; }
    // GetSystemMetrics (0 when unknown).
    virtual int system_metric(int /*index*/) { return 0; }

    // GetCurrentProcessId.
    virtual Pid current_process_id() = 0;
    // OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION) and QueryFullProcessImageNameW
    // (flags 0, 1024 units): the executable's full path.
    virtual SysResult<std::u16string> process_image_path(Pid pid) = 0;
    // OpenProcess, OpenProcessToken(TOKEN_QUERY), GetTokenInformation(TokenIntegrityLevel):
    // the last sub-authority of the integrity SID.
    virtual SysResult<std::uint32_t> process_integrity_level(Pid pid) = 0;
    // The same for the current process's own token.
    virtual SysResult<std::uint32_t> own_integrity_level() = 0;
    // CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS) walked with Process32FirstW/NextW.
    virtual SysResult<std::vector<ProcessEntry>> process_snapshot() = 0;
};

}  // namespace vl::sys
