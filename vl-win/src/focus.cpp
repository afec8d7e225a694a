#include "vl-win/src/focus.h"

#include <cstdio>
#include <map>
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

FieldPrivacy is_private_field(sys::Pid) {
    // The field's automation view is read by the UI Automation part; until then no
    // element is ever seen.
    return FieldPrivacy::Unseen;
}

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

std::string process_exe_name(sys::Pid pid) {
    if (pid == 0) return {};
    const sys::SysResult<std::u16string> image = sys::desktop().process_image_path(pid);
    if (!image.ok()) return {};
    const std::u16string& path = image.value();
    const std::size_t slash = path.find_last_of(u'\\');
    return to_lower(utf8_from_utf16(slash == std::u16string::npos ? path : path.substr(slash + 1)));
}

bool is_descendant_process(sys::Pid child, sys::Pid ancestor) {
    if (child == ancestor) return true;
    const sys::SysResult<std::vector<sys::ProcessEntry>> snapshot = sys::desktop().process_snapshot();
    if (!snapshot.ok()) return false;
    std::map<sys::Pid, sys::Pid> parent_of;
    for (const sys::ProcessEntry& e : snapshot.value()) parent_of[e.pid] = e.parent;
    sys::Pid current = child;
    for (int generation = 0; generation < 4; ++generation) {
        auto it = parent_of.find(current);
        if (it == parent_of.end() || it->second == 0 || it->second == current) return false;
        if (it->second == ancestor) return true;
        current = it->second;
    }
    return false;
}

sys::Pid window_process(WindowHandle window) { return window == 0 ? 0 : sys::desktop().window_owner(window).process; }

}  // namespace vl::win
