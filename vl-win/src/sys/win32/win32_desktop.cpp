// The real desktop: windows, focus and caret, processes and their tokens.
#include <windows.h>
#include <tlhelp32.h>

#include <vector>

#include "vl-win/src/sys/win32/win32_backend.h"

namespace vl::sys {
namespace {

HWND hwnd(Hwnd h) { return reinterpret_cast<HWND>(h); }
Hwnd handle(HWND h) { return reinterpret_cast<Hwnd>(h); }

SysResult<std::uint32_t> token_integrity(HANDLE process) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return win32_last_error(u"OpenProcessToken");
    DWORD size = 0;
    GetTokenInformation(token, TokenIntegrityLevel, nullptr, 0, &size);  // learns the size; fails
    if (size == 0) {
        CloseHandle(token);
        return SysError{kErrorInvalidParameter, u"GetTokenInformation: no size"};
    }
    std::vector<unsigned char> buf(size, 0);
    if (!GetTokenInformation(token, TokenIntegrityLevel, buf.data(), size, &size)) {
        SysError e = win32_last_error(u"GetTokenInformation");
        CloseHandle(token);
        return e;
    }
    CloseHandle(token);
    auto* label = reinterpret_cast<TOKEN_MANDATORY_LABEL*>(buf.data());
    const UCHAR count = *GetSidSubAuthorityCount(label->Label.Sid);
    if (count == 0) return SysError{kErrorInvalidParameter, u"GetSidSubAuthorityCount: none"};
    return static_cast<std::uint32_t>(*GetSidSubAuthority(label->Label.Sid, count - 1u));
}

}  // namespace

Hwnd Win32Desktop::foreground_window() { return handle(GetForegroundWindow()); }

WindowOwner Win32Desktop::window_owner(Hwnd window) {
    DWORD pid = 0;
    const DWORD tid = GetWindowThreadProcessId(hwnd(window), &pid);
    return WindowOwner{tid, tid == 0 ? 0 : pid};
}

SysResult<GuiThreadInfo> Win32Desktop::gui_thread_info(Tid thread) {
    GUITHREADINFO g{};
    g.cbSize = sizeof g;  // 72 on 64-bit Windows
    if (!GetGUIThreadInfo(thread, &g)) return win32_last_error(u"GetGUIThreadInfo");
    GuiThreadInfo info;
    info.flags = g.flags;
    info.active = handle(g.hwndActive);
    info.focus = handle(g.hwndFocus);
    info.capture = handle(g.hwndCapture);
    info.menu_owner = handle(g.hwndMenuOwner);
    info.move_size = handle(g.hwndMoveSize);
    info.caret = handle(g.hwndCaret);
    info.caret_rect = Rect{g.rcCaret.left, g.rcCaret.top, g.rcCaret.right, g.rcCaret.bottom};
    return info;
}

SysResult<std::u16string> Win32Desktop::class_name(Hwnd window) {
    wchar_t buf[256];
    const int n = GetClassNameW(hwnd(window), buf, 256);
    if (n <= 0) return win32_last_error(u"GetClassNameW");
    return std::u16string(reinterpret_cast<const char16_t*>(buf), static_cast<std::size_t>(n));
}

bool Win32Desktop::is_child(Hwnd parent, Hwnd window) { return IsChild(hwnd(parent), hwnd(window)) != 0; }

SysResult<std::int32_t> Win32Desktop::window_long(Hwnd window, int index) {
    SetLastError(0);
    const LONG v = GetWindowLongW(hwnd(window), index);
    if (v == 0 && GetLastError() != 0) return win32_last_error(u"GetWindowLongW");
    return static_cast<std::int32_t>(v);
}

SysResult<Rect> Win32Desktop::window_rect(Hwnd window) {
    RECT r;
    if (!GetWindowRect(hwnd(window), &r)) return win32_last_error(u"GetWindowRect");
    return Rect{r.left, r.top, r.right, r.bottom};
}

SysResult<Point> Win32Desktop::client_to_screen(Hwnd window, Point point) {
    POINT p{point.x, point.y};
    if (!ClientToScreen(hwnd(window), &p)) return win32_last_error(u"ClientToScreen");
    return Point{p.x, p.y};
}

SysResult<Rect> Win32Desktop::monitor_work_area(const Rect& rect) {
    RECT r{rect.left, rect.top, rect.right, rect.bottom};
    HMONITOR m = MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!m || !GetMonitorInfoW(m, &info)) return win32_last_error(u"GetMonitorInfoW");
    return Rect{info.rcWork.left, info.rcWork.top, info.rcWork.right, info.rcWork.bottom};
}

SysStatus Win32Desktop::post_message(Hwnd window, std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam) {
    if (!PostMessageW(hwnd(window), message, static_cast<WPARAM>(wparam), static_cast<LPARAM>(lparam)))
        return win32_last_error(u"PostMessageW");
    return {};
}

bool Win32Desktop::round_trip(Hwnd window, std::uint32_t timeout_ms) {
    // Twice: a thread answers sent messages before it takes the input in its queue, so
    // the first answer may come while keys are still waiting; the second one comes after
    // the thread went back to its queue once more.
    const ULONGLONG start = GetTickCount64();
    for (int i = 0; i < 2; ++i) {
        const ULONGLONG spent = GetTickCount64() - start;
        if (spent >= timeout_ms) return false;
        DWORD_PTR result = 0;
        if (!SendMessageTimeoutW(hwnd(window), WM_NULL, 0, 0, SMTO_ABORTIFHUNG,
                                 static_cast<UINT>(timeout_ms - spent), &result))
            return false;
    }
    return true;
}

Pid Win32Desktop::current_process_id() { return GetCurrentProcessId(); }

SysResult<std::u16string> Win32Desktop::process_image_path(Pid pid) {
    HANDLE p = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!p) return win32_last_error(u"OpenProcess");
    wchar_t buf[1024];
    DWORD size = 1024;
    const BOOL ok = QueryFullProcessImageNameW(p, 0, buf, &size);
    SysResult<std::u16string> out = ok ? SysResult<std::u16string>(std::u16string(reinterpret_cast<const char16_t*>(buf), size))
                                       : SysResult<std::u16string>(win32_last_error(u"QueryFullProcessImageNameW"));
    CloseHandle(p);
    return out;
}

SysResult<std::uint32_t> Win32Desktop::process_integrity_level(Pid pid) {
    HANDLE p = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!p || p == INVALID_HANDLE_VALUE) return win32_last_error(u"OpenProcess");
    SysResult<std::uint32_t> level = token_integrity(p);
    CloseHandle(p);
    return level;
}

SysResult<std::uint32_t> Win32Desktop::own_integrity_level() { return token_integrity(GetCurrentProcess()); }

SysResult<std::vector<ProcessEntry>> Win32Desktop::process_snapshot() {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return win32_last_error(u"CreateToolhelp32Snapshot");
    std::vector<ProcessEntry> out;
    PROCESSENTRY32W e{};
    e.dwSize = sizeof e;
    for (BOOL more = Process32FirstW(snap, &e); more; more = Process32NextW(snap, &e))
        out.push_back(ProcessEntry{e.th32ProcessID, e.th32ParentProcessID,
                                   std::u16string(reinterpret_cast<const char16_t*>(e.szExeFile))});
    CloseHandle(snap);
    return out;
}

}  // namespace vl::sys
