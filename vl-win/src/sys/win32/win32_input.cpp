// The real keyboard input: the low-level hooks (one keyboard and one mouse procedure at a
// time, called through plain trampolines on the thread that set them), the thread's
// message loop, SendInput, key state and layouts.
#include <windows.h>

#include <mutex>
#include <vector>

#include "vl-win/src/sys/win32/win32_backend.h"

namespace vl::sys {
namespace {

// The procedures the trampolines call. Set before the hook and only then; the hook
// thread reads them without a lock.
KeyboardHookProc g_keyboard;
MouseHookProc g_mouse;

LRESULT CALLBACK keyboard_trampoline(int code, WPARAM wparam, LPARAM lparam) {
    if (code >= 0 && g_keyboard) {
        const auto* k = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lparam);
        KeyHookRecord r;
        r.message = static_cast<std::uint32_t>(wparam);
        r.vk = k->vkCode;
        r.scan = k->scanCode;
        r.flags = k->flags;
        r.time = k->time;
        r.extra = static_cast<std::uint64_t>(k->dwExtraInfo);
        if (g_keyboard(code, r)) return 1;
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

LRESULT CALLBACK mouse_trampoline(int code, WPARAM wparam, LPARAM lparam) {
    if (code >= 0 && g_mouse) {
        const auto* m = reinterpret_cast<const MSLLHOOKSTRUCT*>(lparam);
        MouseHookRecord r;
        r.message = static_cast<std::uint32_t>(wparam);
        r.pt = Point{m->pt.x, m->pt.y};
        r.mouse_data = m->mouseData;
        r.flags = m->flags;
        r.time = m->time;
        r.extra = static_cast<std::uint64_t>(m->dwExtraInfo);
        if (g_mouse(code, r)) return 1;
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

}  // namespace

SysResult<HookId> Win32Input::set_keyboard_hook(KeyboardHookProc proc) {
    if (!proc) return SysError{kErrorInvalidParameter, u"SetWindowsHookExW: no procedure"};
    g_keyboard = std::move(proc);
    HHOOK h = SetWindowsHookExW(WH_KEYBOARD_LL, keyboard_trampoline, GetModuleHandleW(nullptr), 0);
    if (!h) return win32_last_error(u"SetWindowsHookExW");
    return reinterpret_cast<HookId>(h);
}

SysResult<HookId> Win32Input::set_mouse_hook(MouseHookProc proc) {
    if (!proc) return SysError{kErrorInvalidParameter, u"SetWindowsHookExW: no procedure"};
    g_mouse = std::move(proc);
    HHOOK h = SetWindowsHookExW(WH_MOUSE_LL, mouse_trampoline, GetModuleHandleW(nullptr), 0);
    if (!h) return win32_last_error(u"SetWindowsHookExW");
    return reinterpret_cast<HookId>(h);
}

SysStatus Win32Input::unhook(HookId hook) {
    if (!UnhookWindowsHookEx(reinterpret_cast<HHOOK>(hook))) return win32_last_error(u"UnhookWindowsHookEx");
    return {};
}

int Win32Input::run_message_loop() {
    MSG msg;
    for (;;) {
        const BOOL r = GetMessageW(&msg, nullptr, 0, 0);
        if (r == 0) return static_cast<int>(msg.wParam);
        if (r < 0) return 0;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

SysStatus Win32Input::post_quit(Tid thread, int code) {
    if (!PostThreadMessageW(thread, WM_QUIT, static_cast<WPARAM>(code), 0)) return win32_last_error(u"PostThreadMessageW");
    return {};
}

Tid Win32Input::current_thread_id() { return GetCurrentThreadId(); }

std::uint32_t Win32Input::send_input(std::span<const KeyInput> inputs) {
    if (inputs.empty()) return 0;
    std::vector<INPUT> batch(inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        INPUT& in = batch[i];
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = inputs[i].vk;
        in.ki.wScan = inputs[i].scan;
        in.ki.dwFlags = inputs[i].flags;
        in.ki.time = inputs[i].time;
        in.ki.dwExtraInfo = static_cast<ULONG_PTR>(inputs[i].extra);
    }
    return SendInput(static_cast<UINT>(batch.size()), batch.data(), sizeof(INPUT));
}

std::uint16_t Win32Input::async_key_state(int vk) { return static_cast<std::uint16_t>(GetAsyncKeyState(vk)); }

std::uint16_t Win32Input::key_state(int vk) { return static_cast<std::uint16_t>(GetKeyState(vk)); }

Hkl Win32Input::keyboard_layout(Tid thread) { return reinterpret_cast<Hkl>(GetKeyboardLayout(thread)); }

std::vector<Hkl> Win32Input::keyboard_layout_list() {
    const int n = GetKeyboardLayoutList(0, nullptr);
    if (n <= 0) return {};
    std::vector<HKL> list(static_cast<std::size_t>(n));
    const int got = GetKeyboardLayoutList(n, list.data());
    std::vector<Hkl> out;
    for (int i = 0; i < got; ++i) out.push_back(reinterpret_cast<Hkl>(list[static_cast<std::size_t>(i)]));
    return out;
}

SysResult<Hkl> Win32Input::load_keyboard_layout(std::u16string_view klid, std::uint32_t flags) {
    std::wstring id(klid.begin(), klid.end());
    HKL h = LoadKeyboardLayoutW(id.c_str(), flags);
    if (!h) return win32_last_error(u"LoadKeyboardLayoutW");
    return reinterpret_cast<Hkl>(h);
}

int Win32Input::to_unicode(std::uint32_t vk, std::uint32_t scan, const std::uint8_t (&state)[256],
                           std::u16string& out, int capacity, std::uint32_t flags, Hkl layout) {
    out.clear();
    if (capacity <= 0) return 0;
    std::vector<wchar_t> buf(static_cast<std::size_t>(capacity) + 1, 0);
    const int n = ToUnicodeEx(vk, scan, state, buf.data(), capacity, flags, reinterpret_cast<HKL>(layout));
    if (n > 0) out.assign(reinterpret_cast<const char16_t*>(buf.data()), static_cast<std::size_t>(std::min(n, capacity)));
    return n;
}

std::uint32_t Win32Input::map_virtual_key(std::uint32_t code, std::uint32_t map_type) {
    return MapVirtualKeyW(code, map_type);
}

std::uint32_t Win32Input::tick_count() { return GetTickCount(); }

}  // namespace vl::sys
