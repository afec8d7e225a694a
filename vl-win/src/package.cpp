#include "vl-win/src/package.h"

#include <cstdio>

#include "vl-core/src/fault.h"
#include "vl-win/src/sys/backend.h"
#include "vl-win/src/utf16.h"

namespace vl::win {

Outcome shell_open(std::string_view target) {
    const std::intptr_t r = sys::services().shell_open(utf16_units(target));
    if (r > 32) return Outcome::success();
    return Outcome::failure("shell_" + std::to_string(r));
}

void reveal_in_explorer(const std::filesystem::path& path) {
    spawn_thread([path] { reveal_file(path); }).detach();
}

void reveal_file(const std::filesystem::path& path) {
    if (sys::services().reveal_in_folder(path.u16string()).ok()) return;
    const std::filesystem::path parent = path.parent_path();
    if (parent.empty() || parent == path) return;
    (void)shell_open(sys::path_to_utf8(parent));
}

bool package_family_name() { return sys::services().package_family_name().has_value(); }

std::filesystem::path real_data_path(const std::filesystem::path& path) {
    const std::optional<std::u16string> family = sys::services().package_family_name();
    const std::optional<std::u16string> roaming = sys::os().env(u"APPDATA");
    const std::optional<std::u16string> local = sys::os().env(u"LOCALAPPDATA");
    if (!family || !roaming || !local) return path;
    // A component-wise prefix: "…\Roaming2" does not lie inside "…\Roaming".
    const std::filesystem::path base(*roaming);
    auto p = path.begin();
    for (const std::filesystem::path& part : base) {
        if (part.empty()) continue;  // a trailing separator
        if (p == path.end() || *p != part) return path;
        ++p;
    }
    std::filesystem::path candidate =
        std::filesystem::path(*local) / "Packages" / std::filesystem::path(*family) / "LocalCache" / "Roaming";
    for (; p != path.end(); ++p) candidate /= *p;
    return sys::file_exists(candidate) ? candidate : path;
}

bool play_sound(const std::filesystem::path& path) {
    if (!sys::file_exists(path)) return false;
    return sys::services().play_sound(path.u16string());
}

std::filesystem::path system_sound_path(std::string_view name) {
    const std::optional<std::u16string> windir = sys::os().env(u"WINDIR");
    return std::filesystem::path(windir.value_or(u"")) / "Media" / sys::path_from_utf8(name);
}

Outcome write_minidump(const std::filesystem::path& path) {
    sys::SysResult<std::optional<std::uint32_t>> r = sys::services().write_minidump(path.u16string());
    if (!r.ok()) return Outcome::failure(utf8_from_utf16(r.error().message));
    if (!r.value()) return Outcome::success();
    // HRESULT_FROM_WIN32: a code that is 0 (or already negative) stays as it is.
    const std::uint32_t code = *r.value();
    const std::uint32_t hr = static_cast<std::int32_t>(code) <= 0 ? code : ((code & 0xFFFF) | 0x80070000u);
    char text[16];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(hr));
    return Outcome::failure(text);
}

}  // namespace vl::win
