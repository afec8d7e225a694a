#include "vl-win/src/process_tree.h"

#include <unordered_map>

#include "vl-core/src/text.h"
#include "vl-win/src/sys/backend.h"
#include "vl-win/src/utf16.h"

namespace vl::win {

std::string process_exe_name(sys::Pid pid) {
    if (pid == 0) return {};
    const sys::SysResult<std::u16string> image = sys::desktop().process_image_path(pid);
    if (!image.ok()) return {};
    const std::u16string& path = image.value();
    const std::size_t slash = path.find_last_of(u'\\');
    return to_lower(utf8_from_utf16(slash == std::u16string::npos ? std::u16string_view(path)
                                                                   : std::u16string_view(path).substr(slash + 1)));
}

bool is_descendant_process(sys::Pid child, sys::Pid ancestor) {
    if (child == ancestor) return true;
    const auto snapshot = sys::desktop().process_snapshot();
    if (!snapshot.ok()) return false;
    std::unordered_map<sys::Pid, sys::Pid> parent_of;
    for (const sys::ProcessEntry& e : snapshot.value()) parent_of[e.pid] = e.parent;  // a later entry wins
    sys::Pid current = child;
    for (int generation = 0; generation < kDescendantGenerations; ++generation) {
        const auto it = parent_of.find(current);
        if (it == parent_of.end() || it->second == 0 || it->second == current) return false;
        if (it->second == ancestor) return true;
        current = it->second;
    }
    return false;
}

}  // namespace vl::win
