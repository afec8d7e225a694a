#include "vl-win/src/focus.h"

#include <cstdio>
#include <mutex>

#include "vl-core/src/text.h"
#include "vl-win/src/sys/backend.h"
#include "vl-win/src/utf16.h"

namespace vl::win {

WindowPair focused_window(const FocusedField& field) {
    sys::Desktop& desk = sys::desktop();
    const WindowHandle top = desk.foreground_window();
    WindowHandle candidate = 0;
    if (top != 0) {
        candidate = top;
        const sys::WindowOwner owner = desk.window_owner(top);
        const sys::SysResult<sys::GuiThreadInfo> info = desk.gui_thread_info(owner.thread);
        if (info.ok() && info->focus != 0) candidate = info->focus;
    }
    if (candidate != top) return WindowPair{top, candidate};
    if (field.top_window == top && field.control != field.top_window && top != 0 && desk.is_child(top, field.control))
        return WindowPair{top, field.control};
    return WindowPair{top, top};
}

std::string field_identity(WindowHandle top, WindowHandle control) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "0x%llx|0x%llx", static_cast<unsigned long long>(top),
                  static_cast<unsigned long long>(control));
    return buf;
}

std::u16string class_name_of(WindowHandle window) {
    sys::SysResult<std::u16string> name = sys::desktop().class_name(window);
    return name.ok() ? std::move(name.value()) : std::u16string();
}

std::string lower_class_name(WindowHandle window) { return to_lower(utf8_from_utf16(class_name_of(window))); }

bool is_password_edit(WindowHandle control) {
    if (lower_class_name(control).find("edit") == std::string::npos) return false;
    const sys::SysResult<std::int32_t> style = sys::desktop().window_long(control, sys::kGwlStyle);
    return style.ok() && (static_cast<std::uint32_t>(style.value()) & sys::kEsPassword) != 0;
}

std::optional<std::uint32_t> integrity_level(sys::Pid pid) {
    const sys::SysResult<std::uint32_t> level = sys::desktop().process_integrity_level(pid);
    if (!level.ok()) return std::nullopt;
    return level.value();
}

std::optional<std::uint32_t> own_integrity_level() {
    static std::once_flag once;
    static std::optional<std::uint32_t> level;
    std::call_once(once, [] {
        const sys::SysResult<std::uint32_t> own = sys::desktop().own_integrity_level();
        if (own.ok()) level = own.value();
    });
    return level;
}

sys::Pid window_process(WindowHandle window) { return window == 0 ? 0 : sys::desktop().window_owner(window).process; }

}  // namespace vl::win
