// The real clipboard calls. What the program puts on the clipboard is owned by a
// message-only window of its own: SetClipboardData is documented to fail after an
// EmptyClipboard of a clipboard opened without a window.
#include <windows.h>

#include <atomic>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>

#include "vl-win/src/sys/win32/win32_backend.h"

namespace vl::sys {
namespace {

std::atomic<std::uint32_t> g_freed_blocks{0};

LRESULT CALLBACK owner_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcW(window, message, wparam, lparam);
}

// Made on a thread that keeps it and serves its messages for the process's life.
SysResult<Hwnd> make_owner_window() {
    std::promise<SysResult<Hwnd>> made;
    auto answer = made.get_future();
    std::thread([&made] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = owner_proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"VelmoraClipboardOwner";
        RegisterClassW(&wc);  // a class registered before is fine
        HWND window = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                      wc.hInstance, nullptr);
        if (!window) {
            made.set_value(win32_last_error(u"CreateWindowExW"));
            return;
        }
        made.set_value(static_cast<Hwnd>(reinterpret_cast<std::uintptr_t>(window)));
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    }).detach();
    return answer.get();
}

HWND hwnd(Hwnd h) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(h)); }

}  // namespace

std::uint32_t win32_clipboard_freed_blocks() { return g_freed_blocks.load(); }

SysResult<Hwnd> Win32Clipboard::owner_window() {
    static std::mutex lock;
    static std::optional<SysResult<Hwnd>> made;
    std::lock_guard guard(lock);
    if (!made || !made->ok()) made = make_owner_window();
    return *made;
}

SysStatus Win32Clipboard::open(Hwnd owner) {
    if (!OpenClipboard(hwnd(owner))) return win32_last_error(u"OpenClipboard");
    return {};
}

SysStatus Win32Clipboard::close() {
    if (!CloseClipboard()) return win32_last_error(u"CloseClipboard");
    return {};
}

SysStatus Win32Clipboard::empty() {
    if (!EmptyClipboard()) return win32_last_error(u"EmptyClipboard");
    return {};
}

std::uint32_t Win32Clipboard::next_format(std::uint32_t after) { return EnumClipboardFormats(after); }

SysResult<std::string> Win32Clipboard::data(std::uint32_t format) {
    HANDLE block = GetClipboardData(format);
    if (!block) return win32_last_error(u"GetClipboardData");
    const SIZE_T size = GlobalSize(block);
    const void* p = GlobalLock(block);
    if (!p) return win32_last_error(u"GlobalLock");
    std::string bytes(static_cast<const char*>(p), size);
    GlobalUnlock(block);
    return bytes;
}

SysStatus Win32Clipboard::set_data(std::uint32_t format, const std::string& bytes) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.empty() ? 1 : bytes.size());
    if (!block) return win32_last_error(u"GlobalAlloc");
    void* p = GlobalLock(block);
    if (!p) {
        SysError e = win32_last_error(u"GlobalLock");
        GlobalFree(block);
        g_freed_blocks.fetch_add(1);
        return e;
    }
    if (bytes.empty())
        static_cast<char*>(p)[0] = 0;
    else
        std::memcpy(p, bytes.data(), bytes.size());
    GlobalUnlock(block);
    if (!SetClipboardData(format, block)) {
        // The clipboard took nothing: the block is still ours.
        SysError e = win32_last_error(u"SetClipboardData");
        GlobalFree(block);
        g_freed_blocks.fetch_add(1);
        return e;
    }
    return {};
}

std::uint32_t Win32Clipboard::sequence_number() { return GetClipboardSequenceNumber(); }

Hwnd Win32Clipboard::current_owner() { return static_cast<Hwnd>(reinterpret_cast<std::uintptr_t>(GetClipboardOwner())); }

SysStatus Win32Clipboard::mark_temporary() {
    const UINT exclude = RegisterClipboardFormatW(L"ExcludeClipboardContentFromMonitorProcessing");
    const UINT history = RegisterClipboardFormatW(L"CanIncludeInClipboardHistory");
    if (!exclude || !history) return win32_last_error(u"RegisterClipboardFormatW");
    const std::uint32_t no = 0;
    if (auto s = set_data(exclude, std::string(1, '\0')); !s.ok()) return s;
    return set_data(history, std::string(reinterpret_cast<const char*>(&no), sizeof no));
}

}  // namespace vl::sys
