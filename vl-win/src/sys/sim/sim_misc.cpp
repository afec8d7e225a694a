// The simulated desktop's windows, processes and monitor, its clipboard (formats with an
// owner and a sequence number), an in-memory registry, recorded shell calls, and a data
// protection that is reversible and tagged by user. It has no UI Automation tree: every
// session fails to open, as on a desktop without the automation server.
#include <algorithm>
#include <fstream>

#include "vl-win/src/sys/sim/sim_state.h"

namespace vl::sys {
namespace {

constexpr std::uint32_t kErrorInvalidWindowHandle = 1400;
constexpr std::uint32_t kErrorClipboardNotOpen = 1418;
constexpr std::uint32_t kErrorNoMoreItems = 259;
constexpr std::uint32_t kRegdbClassNotReg = 0x80040154u;
constexpr std::uint32_t kErrorInvalidData = 13;

SysError no_window() { return SysError{kErrorInvalidWindowHandle, u"invalid window handle"}; }

std::u16string file_name_of(const std::u16string& path) {
    auto slash = path.find_last_of(u"\\/");
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

// The work area of the one simulated monitor: 1920 × 1080 with a 40-pixel taskbar.
constexpr Rect kWorkArea{0, 0, 1920, 1040};

}  // namespace

Hwnd SimDesktopCalls::foreground_window() {
    std::lock_guard lock(s_.m);
    return s_.foreground;
}

WindowOwner SimDesktopCalls::window_owner(Hwnd window) {
    std::lock_guard lock(s_.m);
    const SimWindow* w = s_.find(window);
    return w ? WindowOwner{w->thread, w->pid} : WindowOwner{};
}

SysResult<GuiThreadInfo> SimDesktopCalls::gui_thread_info(Tid thread) {
    std::lock_guard lock(s_.m);
    auto it = s_.gui_threads.find(thread);
    if (it == s_.gui_threads.end()) return SysError{kErrorInvalidParameter, u"GetGUIThreadInfo: no such thread"};
    GuiThreadInfo info;
    info.active = it->second.active;
    info.focus = it->second.focus;
    if (const SimWindow* f = s_.find(info.focus); f && f->field) {
        info.caret = f->h;
        // A fixed-pitch guess of where the caret stands: 8 pixels a unit, 16 a line.
        std::size_t line = 0, col = 0;
        for (std::size_t i = 0; i < f->field->active && i < f->field->text.size(); ++i) {
            char16_t c = f->field->text[i];
            if (c == u'\r' || c == u'\n') {
                if (c == u'\r' || i == 0 || f->field->text[i - 1] != u'\r') ++line;
                col = 0;
            } else {
                ++col;
            }
        }
        const auto x = static_cast<std::int32_t>(4 + 8 * col);
        const auto y = static_cast<std::int32_t>(2 + 16 * line);
        info.caret_rect = Rect{x, y, x + 1, y + 16};
    }
    return info;
}

SysResult<std::u16string> SimDesktopCalls::class_name(Hwnd window) {
    std::lock_guard lock(s_.m);
    const SimWindow* w = s_.find(window);
    if (!w) return no_window();
    return w->cls.substr(0, 255);
}

bool SimDesktopCalls::is_child(Hwnd parent, Hwnd window) {
    std::lock_guard lock(s_.m);
    const SimWindow* w = s_.find(window);
    while (w && w->parent != 0) {
        if (w->parent == parent) return true;
        w = s_.find(w->parent);
    }
    return false;
}

SysResult<std::int32_t> SimDesktopCalls::window_long(Hwnd window, int index) {
    std::lock_guard lock(s_.m);
    const SimWindow* w = s_.find(window);
    if (!w) return no_window();
    if (index == kGwlStyle) return static_cast<std::int32_t>(w->style);
    if (index == kGwlExStyle) return w->ex_style;
    return SysError{1413, u"GetWindowLongW: invalid index"};
}

SysResult<std::intptr_t> SimDesktopCalls::window_long_ptr(Hwnd window, int index) {
    std::lock_guard lock(s_.m);
    const SimWindow* w = s_.find(window);
    if (!w) return no_window();
    if (index == kGwlStyle) return static_cast<std::intptr_t>(w->style);
    if (index == kGwlExStyle) return w->ex_style;
    return SysError{1413, u"GetWindowLongPtrW: invalid index"};
}

SysStatus SimDesktopCalls::set_window_long_ptr(Hwnd window, int index, std::intptr_t value) {
    std::lock_guard lock(s_.m);
    SimWindow* w = s_.find(window);
    if (!w) return no_window();
    if (index == kGwlStyle) {
        w->style = static_cast<std::uint32_t>(value);
    } else if (index == kGwlExStyle) {
        w->ex_style = static_cast<std::int32_t>(value);
    } else {
        return SysError{1413, u"SetWindowLongPtrW: invalid index"};
    }
    return {};
}

SysStatus SimDesktopCalls::set_window_pos(Hwnd window, Hwnd insert_after, std::int32_t x, std::int32_t y,
                                          std::int32_t cx, std::int32_t cy, std::uint32_t flags) {
    std::lock_guard lock(s_.m);
    SimWindow* w = s_.find(window);
    if (!w) return no_window();
    const std::int32_t width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
    if (!(flags & kSwpNoMove)) {
        w->rect = Rect{x, y, x + width, y + height};
    }
    if (!(flags & kSwpNoSize)) w->rect = Rect{w->rect.left, w->rect.top, w->rect.left + cx, w->rect.top + cy};
    if (insert_after == kHwndTopmost) w->topmost = true;
    if (flags & kSwpShowWindow) w->style |= kWsVisible;
    if (!(flags & kSwpNoActivate) && (flags & kSwpShowWindow) && !(w->ex_style & kWsExNoActivate)) {
        s_.foreground = window;
    }
    return {};
}

bool SimDesktopCalls::show_window(Hwnd window, int command) {
    std::lock_guard lock(s_.m);
    SimWindow* w = s_.find(window);
    if (!w) return false;
    const bool was = (w->style & kWsVisible) != 0;
    if (command == kSwHide) {
        w->style &= ~kWsVisible;
    } else {
        w->style |= kWsVisible;
    }
    return was;
}

int SimDesktopCalls::system_metric(int index) {
    std::lock_guard lock(s_.m);
    return index == kSmCxSmIcon ? s_.small_icon_width : 0;
}

SysResult<Rect> SimDesktopCalls::window_rect(Hwnd window) {
    std::lock_guard lock(s_.m);
    const SimWindow* w = s_.find(window);
    if (!w) return no_window();
    return w->rect;
}

SysResult<Point> SimDesktopCalls::client_to_screen(Hwnd window, Point point) {
    std::lock_guard lock(s_.m);
    const SimWindow* w = s_.find(window);
    if (!w) return no_window();
    return Point{w->rect.left + point.x, w->rect.top + point.y};
}

SysResult<Rect> SimDesktopCalls::monitor_work_area(const Rect&) { return kWorkArea; }

SysStatus SimDesktopCalls::post_message(Hwnd window, std::uint32_t message, std::uintptr_t wparam,
                                        std::intptr_t lparam) {
    std::lock_guard lock(s_.m);
    SimWindow* w = s_.find(window);
    if (!w) return no_window();
    s_.posts.push_back(SimPost{window, message, wparam, lparam});
    // The window's default handling activates the requested layout for its thread.
    if (message == kWmInputLangChangeRequest && !w->hung) {
        const Hkl hkl = static_cast<Hkl>(lparam);
        if (hkl == kUs || hkl == kRu) s_.gui_threads[w->thread].layout = hkl;
    }
    return {};
}

Pid SimDesktopCalls::current_process_id() {
    std::lock_guard lock(s_.m);
    return s_.self_pid;
}

SysResult<std::u16string> SimDesktopCalls::process_image_path(Pid pid) {
    std::lock_guard lock(s_.m);
    auto it = s_.procs.find(pid);
    if (it == s_.procs.end()) return SysError{kErrorInvalidParameter, u"OpenProcess: no such process"};
    if (!it->second.image_readable) return SysError{kErrorAccessDenied, u"OpenProcess: access denied"};
    return it->second.path;
}

SysResult<std::uint32_t> SimDesktopCalls::process_integrity_level(Pid pid) {
    std::lock_guard lock(s_.m);
    auto it = s_.procs.find(pid);
    if (it == s_.procs.end()) return SysError{kErrorInvalidParameter, u"OpenProcess: no such process"};
    if (it->second.integrity == 0) return SysError{kErrorAccessDenied, u"OpenProcessToken: access denied"};
    return it->second.integrity;
}

SysResult<std::uint32_t> SimDesktopCalls::own_integrity_level() { return process_integrity_level(s_.self_pid); }

SysResult<std::vector<ProcessEntry>> SimDesktopCalls::process_snapshot() {
    std::lock_guard lock(s_.m);
    std::vector<ProcessEntry> out;
    for (const auto& [pid, p] : s_.procs) out.push_back(ProcessEntry{pid, p.parent, file_name_of(p.path)});
    return out;
}

// --- UI Automation

SysResult<std::unique_ptr<UiaSession>> SimUia::open(std::uint32_t) {
    return SysError{kRegdbClassNotReg, u"CoCreateInstance(CUIAutomation): class not registered"};
}

// --- clipboard

SysStatus SimClipboard::open(Hwnd owner) {
    const Tid self = sim_real_thread_id();
    std::lock_guard lock(s_.m);
    if (s_.clip_opener != 0 && s_.clip_opener != self)
        return SysError{kErrorAccessDenied, u"OpenClipboard: held open by another window"};
    s_.clip_opener = self;
    s_.clip_owner = owner;
    return {};
}

SysStatus SimClipboard::close() {
    const Tid self = sim_real_thread_id();
    std::lock_guard lock(s_.m);
    if (s_.clip_opener != self) return SysError{kErrorClipboardNotOpen, u"CloseClipboard: not open"};
    s_.clip_opener = 0;
    return {};
}

SysStatus SimClipboard::empty() {
    const Tid self = sim_real_thread_id();
    std::lock_guard lock(s_.m);
    if (s_.clip_opener != self) return SysError{kErrorClipboardNotOpen, u"EmptyClipboard: not open"};
    s_.clip_formats.clear();
    ++s_.clip_seq;
    return {};
}

std::uint32_t SimClipboard::next_format(std::uint32_t after) {
    std::lock_guard lock(s_.m);
    if (s_.clip_opener != sim_real_thread_id()) return 0;
    auto& f = s_.clip_formats;
    std::size_t i = 0;
    if (after != 0) {
        while (i < f.size() && f[i].first != after) ++i;
        ++i;
    }
    return i < f.size() ? f[i].first : 0;
}

SysResult<std::string> SimClipboard::data(std::uint32_t format) {
    std::lock_guard lock(s_.m);
    if (s_.clip_opener != sim_real_thread_id()) return SysError{kErrorClipboardNotOpen, u"GetClipboardData: not open"};
    for (const auto& [fmt, bytes] : s_.clip_formats)
        if (fmt == format) return bytes;
    return SysError{kErrorInvalidParameter, u"GetClipboardData: no such format"};
}

SysStatus SimClipboard::set_data(std::uint32_t format, const std::string& bytes) {
    std::lock_guard lock(s_.m);
    if (s_.clip_opener != sim_real_thread_id()) return SysError{kErrorClipboardNotOpen, u"SetClipboardData: not open"};
    std::string block = bytes.empty() ? std::string(1, '\0') : bytes;
    for (auto& [fmt, b] : s_.clip_formats)
        if (fmt == format) {
            b = std::move(block);
            ++s_.clip_seq;
            return {};
        }
    s_.clip_formats.emplace_back(format, std::move(block));
    ++s_.clip_seq;
    return {};
}

std::uint32_t SimClipboard::sequence_number() {
    std::lock_guard lock(s_.m);
    return s_.clip_seq;
}

// --- services

SysResult<std::u16string> SimServices::reg_subkey(std::u16string_view key, std::uint32_t index) {
    std::lock_guard lock(s_.m);
    std::u16string prefix = std::u16string(key) + u"\\";
    std::vector<std::u16string> names;
    for (const auto& [path, values] : s_.registry) {
        if (path.rfind(prefix, 0) != 0) continue;
        std::u16string rest = path.substr(prefix.size());
        rest = rest.substr(0, rest.find(u'\\'));
        if (names.empty() || names.back() != rest) names.push_back(rest);
    }
    if (index >= names.size()) return SysError{kErrorNoMoreItems, u"RegEnumKeyExW: no more items"};
    return names[index];
}

SysResult<std::u16string> SimServices::reg_string(std::u16string_view key, std::u16string_view value,
                                                  std::uint32_t max_bytes) {
    std::lock_guard lock(s_.m);
    auto k = s_.registry.find(std::u16string(key));
    if (k == s_.registry.end()) return SysError{kErrorFileNotFound, u"RegGetValueW: no such key"};
    auto v = k->second.find(std::u16string(value));
    if (v == k->second.end()) return SysError{kErrorFileNotFound, u"RegGetValueW: no such value"};
    if (v->second.is_dword) return SysError{1630, u"RegGetValueW: unsupported type"};
    if ((v->second.text.size() + 1) * 2 > max_bytes) return SysError{234, u"RegGetValueW: more data"};
    return v->second.text;
}

SysResult<std::uint32_t> SimServices::reg_dword(std::u16string_view key, std::u16string_view value) {
    std::lock_guard lock(s_.m);
    auto k = s_.registry.find(std::u16string(key));
    if (k == s_.registry.end()) return SysError{kErrorFileNotFound, u"RegGetValueW: no such key"};
    auto v = k->second.find(std::u16string(value));
    if (v == k->second.end()) return SysError{kErrorFileNotFound, u"RegGetValueW: no such value"};
    if (!v->second.is_dword) return SysError{1630, u"RegGetValueW: unsupported type"};
    return v->second.dword;
}

SysStatus SimServices::reg_set_dword(std::u16string_view key, std::u16string_view value, std::uint32_t data) {
    std::lock_guard lock(s_.m);
    SimRegValue v;
    v.is_dword = true;
    v.dword = data;
    s_.registry[std::u16string(key)][std::u16string(value)] = v;
    return {};
}

std::intptr_t SimServices::shell_open(std::u16string_view target) {
    std::lock_guard lock(s_.m);
    s_.shell_calls.push_back(u"open " + std::u16string(target));
    return 42;
}

SysStatus SimServices::reveal_in_folder(std::u16string_view path) {
    std::lock_guard lock(s_.m);
    s_.shell_calls.push_back(u"reveal " + std::u16string(path));
    return {};
}

SysResult<std::u16string> SimServices::known_folder(KnownFolder folder) {
    switch (folder) {
        case KnownFolder::startup: return std::u16string(u"C:\\Users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup");
        case KnownFolder::program_files: return std::u16string(u"C:\\Program Files");
        case KnownFolder::program_files_x86: return std::u16string(u"C:\\Program Files (x86)");
        case KnownFolder::windows: return std::u16string(u"C:\\Windows");
        case KnownFolder::documents: return std::u16string(u"C:\\Users\\user\\Documents");
        case KnownFolder::local_app_data: return std::u16string(u"C:\\Users\\user\\AppData\\Local");
    }
    return SysError{kEFail, u"SHGetKnownFolderPath: unknown folder"};
}

SysStatus SimServices::create_shortcut(std::u16string_view link_path, std::u16string_view target,
                                       std::u16string_view) {
    std::lock_guard lock(s_.m);
    s_.shell_calls.push_back(u"shortcut " + std::u16string(link_path) + u" -> " + std::u16string(target));
    return {};
}

SysResult<std::optional<std::u16string>> SimServices::pick_file(const FileDialogRequest&) {
    std::lock_guard lock(s_.m);
    s_.shell_calls.push_back(u"pick");
    return std::optional<std::u16string>{};  // the user cancels
}

std::optional<std::u16string> SimServices::package_family_name() { return std::nullopt; }

SysResult<StartupTaskState> SimServices::startup_task(std::u16string_view, StartupTaskOp) {
    return SysError{0x80073D54u, u"the process has no package identity"};
}

// Reversible and tagged by the desktop's user, so that a blob is only read back by the
// same user and a plain text is never taken for one.
static const std::string kProtectTag = "simdpapi:user:";

SysResult<std::string> SimServices::protect(const std::string& bytes) {
    std::string out = kProtectTag;
    for (char c : bytes) out.push_back(static_cast<char>(c ^ 0x5A));
    return out;
}

SysResult<std::string> SimServices::unprotect(const std::string& blob) {
    if (blob.rfind(kProtectTag, 0) != 0) return SysError{kErrorInvalidData, u"CryptUnprotectData: invalid data"};
    std::string out;
    for (std::size_t i = kProtectTag.size(); i < blob.size(); ++i) out.push_back(static_cast<char>(blob[i] ^ 0x5A));
    return out;
}

bool SimServices::play_sound(std::u16string_view path) {
    std::lock_guard lock(s_.m);
    s_.shell_calls.push_back(u"sound " + std::u16string(path));
    return true;
}

SysStatus SimServices::write_minidump(std::u16string_view path) {
    std::filesystem::path p{std::u16string(path)};
    std::ofstream out(p, std::ios::binary);
    if (!out) return SysError{kErrorAccessDenied, u"CreateFileW: cannot create the dump"};
    out << "MDMP";
    return {};
}

}  // namespace vl::sys
