// The Windows backends: every service makes the real calls.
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

// UI Automation through the real automation object (win32_uia.cpp).
Uia& win32_uia();

class Win32Os final : public Os {
public:
    std::chrono::nanoseconds now() override;
    CalendarTime local_time() override;
    CalendarTime utc_time() override;
    std::optional<std::u16string> env(std::u16string_view name) override;
    SysResult<std::u16string> exe_path() override;
    void set_fine_timer(bool on) override;
};

class Win32Clipboard final : public Clipboard {
public:
    SysResult<Hwnd> owner_window() override;
    SysStatus open(Hwnd owner) override;
    SysStatus close() override;
    SysStatus empty() override;
    std::uint32_t next_format(std::uint32_t after) override;
    SysResult<std::string> data(std::uint32_t format) override;
    SysStatus set_data(std::uint32_t format, const std::string& bytes) override;
    std::uint32_t sequence_number() override;
    Hwnd current_owner() override;
    SysStatus mark_temporary() override;
};

// Blocks that SetClipboardData (or their lock) refused and that were freed again.
std::uint32_t win32_clipboard_freed_blocks();

class Win32Services final : public Services {
public:
    SysResult<std::vector<std::u16string>> reg_subkeys(std::u16string_view key) override;
    SysResult<std::u16string> reg_string(std::u16string_view key, std::u16string_view value,
                                         std::uint32_t max_bytes) override;
    SysResult<std::uint32_t> reg_dword(std::u16string_view key, std::u16string_view value) override;
    SysStatus reg_set_dword(std::u16string_view key, std::u16string_view value, std::uint32_t data) override;
    std::intptr_t shell_open(std::u16string_view target) override;
    SysStatus reveal_in_folder(std::u16string_view path) override;
    SysResult<std::u16string> known_folder(const Guid& folder) override;
    SysStatus create_shortcut(std::u16string_view link_path, std::u16string_view target,
                              std::u16string_view working_folder) override;
    SysResult<std::optional<std::u16string>> pick_file(const FileDialogRequest& request) override;
    std::optional<std::u16string> package_family_name() override;
    SysResult<StartupTaskState> startup_task(std::u16string_view id, StartupTaskOp op) override;
    SysResult<std::string> protect(const std::string& bytes) override;
    SysResult<std::string> unprotect(const std::string& blob) override;
    bool play_sound(std::u16string_view path) override;
    SysResult<std::optional<std::uint32_t>> write_minidump(std::u16string_view path) override;
};

class Win32Input final : public Input {
public:
    SysResult<HookId> set_keyboard_hook(KeyboardHookProc proc) override;
    SysResult<HookId> set_mouse_hook(MouseHookProc proc) override;
    SysStatus unhook(HookId hook) override;
    int run_message_loop() override;
    SysStatus post_quit(Tid thread, int code) override;
    Tid current_thread_id() override;
    std::uint32_t send_input(std::span<const KeyInput> inputs) override;
    std::uint16_t async_key_state(int vk) override;
    std::uint16_t key_state(int vk) override;
    Hkl keyboard_layout(Tid thread) override;
    std::vector<Hkl> keyboard_layout_list() override;
    SysResult<Hkl> load_keyboard_layout(std::u16string_view klid, std::uint32_t flags) override;
    int to_unicode(std::uint32_t vk, std::uint32_t scan, const std::uint8_t (&state)[256], std::u16string& out,
                   int capacity, std::uint32_t flags, Hkl layout) override;
    std::uint32_t map_virtual_key(std::uint32_t code, std::uint32_t map_type) override;
    std::uint32_t tick_count() override;
};

class Win32Desktop final : public Desktop {
public:
    Hwnd foreground_window() override;
    WindowOwner window_owner(Hwnd window) override;
    SysResult<GuiThreadInfo> gui_thread_info(Tid thread) override;
    SysResult<std::u16string> class_name(Hwnd window) override;
    bool is_child(Hwnd parent, Hwnd window) override;
    SysResult<std::int32_t> window_long(Hwnd window, int index) override;
    SysResult<Rect> window_rect(Hwnd window) override;
    SysResult<Point> client_to_screen(Hwnd window, Point point) override;
    SysResult<Rect> monitor_work_area(const Rect& rect) override;
    SysStatus post_message(Hwnd window, std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam) override;
    bool round_trip(Hwnd window, std::uint32_t timeout_ms) override;
    Pid current_process_id() override;
    SysResult<std::u16string> process_image_path(Pid pid) override;
    SysResult<std::uint32_t> process_integrity_level(Pid pid) override;
    SysResult<std::uint32_t> own_integrity_level() override;
    SysResult<std::vector<ProcessEntry>> process_snapshot() override;
    // Our own windows and the system metrics (win32_windows.cpp).
    SysResult<std::intptr_t> window_long_ptr(Hwnd window, int index) override {
        return win32_window_long_ptr(window, index);
    }
    SysStatus set_window_long_ptr(Hwnd window, int index, std::intptr_t value) override {
        return win32_set_window_long_ptr(window, index, value);
    }
    SysStatus set_window_pos(Hwnd window, Hwnd after, std::int32_t x, std::int32_t y, std::int32_t cx,
                             std::int32_t cy, std::uint32_t flags) override {
        return win32_set_window_pos(window, after, x, y, cx, cy, flags);
    }
    bool show_window(Hwnd window, int command) override { return win32_show_window(window, command); }
    int system_metric(int index) override { return win32_system_metric(index); }
};

class Win32Edit final : public Edit {
public:
    std::optional<std::size_t> text_length(Hwnd control) override;
    std::optional<EditSelection> selection(Hwnd control) override;
    std::optional<std::u16string> text(Hwnd control, std::size_t capacity) override;
    bool set_selection(Hwnd control, std::size_t start, std::size_t end) override;
    bool replace_selection(Hwnd control, std::u16string_view text, bool can_undo) override;
};

}  // namespace vl::sys
