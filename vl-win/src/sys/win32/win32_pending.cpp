// Windows backends whose real calls come later: every call fails the way the system
// reports a call that cannot be made (no hook installed, nothing inserted, no window,
// no answer from a control), so the runtime above takes its failure paths.
#include "vl-win/src/sys/win32/win32_backend.h"

namespace vl::sys {
namespace {

SysError pending(std::u16string call) { return not_available(std::move(call) + u": not available in this build"); }

class PendingInput final : public Input {
public:
    SysResult<HookId> set_keyboard_hook(KeyboardHookProc) override { return pending(u"SetWindowsHookExW"); }
    SysResult<HookId> set_mouse_hook(MouseHookProc) override { return pending(u"SetWindowsHookExW"); }
    SysStatus unhook(HookId) override { return pending(u"UnhookWindowsHookEx"); }
    int run_message_loop() override { return 0; }
    SysStatus post_quit(Tid, int) override { return pending(u"PostThreadMessageW"); }
    Tid current_thread_id() override { return 0; }
    std::uint32_t send_input(std::span<const KeyInput>) override { return 0; }
    std::uint16_t async_key_state(int) override { return 0; }
    std::uint16_t key_state(int) override { return 0; }
    Hkl keyboard_layout(Tid) override { return 0; }
    SysResult<Hkl> load_keyboard_layout(std::u16string_view, std::uint32_t) override {
        return pending(u"LoadKeyboardLayoutW");
    }
    int to_unicode(std::uint32_t, std::uint32_t, const std::uint8_t (&)[256], std::u16string& out, int, std::uint32_t,
                   Hkl) override {
        out.clear();
        return 0;
    }
    std::uint32_t map_virtual_key(std::uint32_t, std::uint32_t) override { return 0; }
};

class PendingDesktop final : public Desktop {
public:
    Hwnd foreground_window() override { return 0; }
    WindowOwner window_owner(Hwnd) override { return {}; }
    SysResult<GuiThreadInfo> gui_thread_info(Tid) override { return pending(u"GetGUIThreadInfo"); }
    SysResult<std::u16string> class_name(Hwnd) override { return pending(u"GetClassNameW"); }
    bool is_child(Hwnd, Hwnd) override { return false; }
    SysResult<std::int32_t> window_long(Hwnd, int) override { return pending(u"GetWindowLongW"); }
    SysResult<Rect> window_rect(Hwnd) override { return pending(u"GetWindowRect"); }
    SysResult<Point> client_to_screen(Hwnd, Point) override { return pending(u"ClientToScreen"); }
    SysResult<Rect> monitor_work_area(const Rect&) override { return pending(u"GetMonitorInfoW"); }
    SysStatus post_message(Hwnd, std::uint32_t, std::uintptr_t, std::intptr_t) override {
        return pending(u"PostMessageW");
    }
    Pid current_process_id() override { return 0; }
    SysResult<std::u16string> process_image_path(Pid) override { return pending(u"QueryFullProcessImageNameW"); }
    SysResult<std::uint32_t> process_integrity_level(Pid) override { return pending(u"GetTokenInformation"); }
    SysResult<std::uint32_t> own_integrity_level() override { return pending(u"GetTokenInformation"); }
    SysResult<std::vector<ProcessEntry>> process_snapshot() override { return pending(u"CreateToolhelp32Snapshot"); }
    // Already real: the application's own windows.
    SysResult<std::intptr_t> window_long_ptr(Hwnd w, int index) override { return win32_window_long_ptr(w, index); }
    SysStatus set_window_long_ptr(Hwnd w, int index, std::intptr_t v) override {
        return win32_set_window_long_ptr(w, index, v);
    }
    SysStatus set_window_pos(Hwnd w, Hwnd after, std::int32_t x, std::int32_t y, std::int32_t cx, std::int32_t cy,
                             std::uint32_t flags) override {
        return win32_set_window_pos(w, after, x, y, cx, cy, flags);
    }
    bool show_window(Hwnd w, int command) override { return win32_show_window(w, command); }
    int system_metric(int index) override { return win32_system_metric(index); }
};

class PendingEdit final : public Edit {
public:
    std::optional<std::size_t> text_length(Hwnd) override { return std::nullopt; }
    std::optional<EditSelection> selection(Hwnd) override { return std::nullopt; }
    std::optional<std::u16string> text(Hwnd, std::size_t) override { return std::nullopt; }
    bool set_selection(Hwnd, std::size_t, std::size_t) override { return false; }
    bool replace_selection(Hwnd, std::u16string_view, bool) override { return false; }
};

class PendingUia final : public Uia {
public:
    SysResult<std::unique_ptr<UiaSession>> open(std::uint32_t) override { return pending(u"CoCreateInstance"); }
};

}  // namespace

Backend win32_backend() {
    static Win32Os os;
    static PendingInput input;
    static PendingDesktop desktop;
    static PendingEdit edit;
    static PendingUia uia;
    static Win32Clipboard clipboard;
    static Win32Services services;
    return Backend{&os, &input, &desktop, &edit, &uia, &clipboard, &services};
}

}  // namespace vl::sys
