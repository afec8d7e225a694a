// The Windows backends. The os, clipboard and services parts make the real calls; the
// others answer as a failing call would until the runtime parts that need them come.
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

}  // namespace vl::sys
