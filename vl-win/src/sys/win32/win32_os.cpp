// The real os layer on Windows: the monotonic clock, local and UTC time, environment and
// the running executable's path.
#include <windows.h>
#include <mmsystem.h>

#include <atomic>
#include <vector>

#include "vl-win/src/sys/win32/win32_backend.h"

namespace vl::sys {
namespace {

CalendarTime from_systemtime(const SYSTEMTIME& st) {
    return CalendarTime{st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds};
}

}  // namespace

SysError win32_error(std::u16string_view call, std::uint32_t code) {
    std::u16string msg(call);
    wchar_t buf[512];
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buf, 512,
                             nullptr);
    while (n > 0 && (buf[n - 1] == L'\r' || buf[n - 1] == L'\n' || buf[n - 1] == L' ')) --n;
    if (n > 0) {
        msg += u": ";
        msg.append(reinterpret_cast<const char16_t*>(buf), n);
    }
    return SysError{code, std::move(msg)};
}

SysError win32_last_error(std::u16string_view call) { return win32_error(call, GetLastError()); }

std::chrono::nanoseconds Win32Os::now() {
    static const LONGLONG freq = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    const LONGLONG whole = c.QuadPart / freq, part = c.QuadPart % freq;
    return std::chrono::nanoseconds(whole * 1000000000LL + part * 1000000000LL / freq);
}

CalendarTime Win32Os::local_time() {
    SYSTEMTIME st;
    GetLocalTime(&st);
    return from_systemtime(st);
}

CalendarTime Win32Os::utc_time() {
    SYSTEMTIME st;
    GetSystemTime(&st);
    return from_systemtime(st);
}

std::optional<std::u16string> Win32Os::env(std::u16string_view name) {
    std::wstring wname(name.begin(), name.end());
    DWORD need = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
    if (need == 0) return std::nullopt;
    std::vector<wchar_t> buf(need);
    DWORD got = GetEnvironmentVariableW(wname.c_str(), buf.data(), need);
    if (got == 0 || got >= need) return std::nullopt;
    return std::u16string(reinterpret_cast<const char16_t*>(buf.data()), got);
}

SysResult<std::u16string> Win32Os::exe_path() {
    std::vector<wchar_t> buf(1024);
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return win32_last_error(u"GetModuleFileNameW");
        if (n < buf.size()) return std::u16string(reinterpret_cast<const char16_t*>(buf.data()), n);
        if (buf.size() >= 32768) return win32_error(u"GetModuleFileNameW", ERROR_INSUFFICIENT_BUFFER);
        buf.resize(buf.size() * 2);
    }
}

void Win32Os::set_fine_timer(bool on) {
    // One request at a time, so that every begin has exactly one end.
    static std::atomic<bool> fine{false};
    if (fine.exchange(on) == on) return;
    if (on)
        timeBeginPeriod(1);
    else
        timeEndPeriod(1);
}

}  // namespace vl::sys
