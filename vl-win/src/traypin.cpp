#include "vl-win/src/traypin.h"

#include <optional>

#include "vl-win/src/package.h"
#include "vl-win/src/sys/backend.h"
#include "vl-win/src/utf16.h"

namespace vl::win {
namespace {

constexpr std::u16string_view kKey = u"Control Panel\\NotifyIconSettings";
constexpr std::uint32_t kPathBufferBytes = 2048;

std::u16string subkey_path(std::u16string_view name) {
    std::u16string path(kKey);
    path += u'\\';
    path += name;
    return path;
}

int hex_digit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", hexadecimal digits of either case.
std::optional<sys::Guid> parse_guid(std::u16string_view t) {
    if (t.size() != 36 || t[8] != u'-' || t[13] != u'-' || t[18] != u'-' || t[23] != u'-') return std::nullopt;
    std::uint8_t bytes[16];
    std::size_t k = 0;
    for (std::size_t i = 0; i < t.size();) {
        if (t[i] == u'-') {
            ++i;
            continue;
        }
        const int hi = hex_digit(t[i]), lo = hex_digit(t[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes[k++] = static_cast<std::uint8_t>(hi * 16 + lo);
        i += 2;
    }
    sys::Guid g;
    g.data1 = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
              bytes[3];
    g.data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
    g.data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
    for (int i = 0; i < 8; ++i) g.data4[i] = bytes[8 + i];
    return g;
}

// The executable path a subkey names, its known-folder prefix resolved; nothing when it
// cannot be read or resolved.
std::optional<std::u16string> entry_path(std::u16string_view name) {
    sys::SysResult<std::u16string> text = sys::services().reg_string(subkey_path(name), u"ExecutablePath", kPathBufferBytes);
    if (!text.ok()) return std::nullopt;
    std::u16string path = std::move(text).value();
    if (path.empty() || path.front() != u'{') return path;
    const std::size_t close = path.find(u'}');
    if (close == std::u16string::npos) return std::nullopt;
    const std::optional<sys::Guid> guid = parse_guid(std::u16string_view(path).substr(1, close - 1));
    if (!guid) return std::nullopt;
    sys::SysResult<std::u16string> folder = sys::services().known_folder(*guid);
    if (!folder.ok()) return std::nullopt;
    std::u16string_view rest = std::u16string_view(path).substr(close + 1);
    while (!rest.empty() && rest.front() == u'\\') rest.remove_prefix(1);
    std::u16string joined = std::move(folder).value();
    if (!joined.empty() && joined.back() != u'\\' && joined.back() != u'/') joined += u'\\';
    joined += rest;
    return joined;
}

bool same_path(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

std::vector<TrayIconEntry> tray_icon_entries(std::string_view exe_path) {
    std::vector<TrayIconEntry> out;
    sys::SysResult<std::vector<std::u16string>> names = sys::services().reg_subkeys(kKey);
    if (!names.ok()) return out;
    for (const std::u16string& name : names.value()) {
        const std::optional<std::u16string> path = entry_path(name);
        if (!path || !same_path(utf8_from_utf16(*path), exe_path)) continue;
        const sys::SysResult<std::uint32_t> promoted = sys::services().reg_dword(subkey_path(name), u"IsPromoted");
        out.push_back(TrayIconEntry{utf8_from_utf16(name), promoted.ok() && promoted.value() == 1});
    }
    return out;
}

std::uint8_t tray_icon_state(std::string_view exe_path) {
    if (package_family_name()) return kTrayUndetermined;
    const std::vector<TrayIconEntry> entries = tray_icon_entries(exe_path);
    if (entries.empty()) return kTrayUndetermined;
    for (const TrayIconEntry& e : entries)
        if (!e.promoted) return kTrayHidden;
    return kTrayShown;
}

Outcome pin_tray_icon(std::string_view exe_path) {
    if (package_family_name()) return Outcome::failure("packaged");
    const std::vector<TrayIconEntry> entries = tray_icon_entries(exe_path);
    if (entries.empty()) return Outcome::failure("no_entry");
    for (const TrayIconEntry& e : entries) {
        const sys::SysStatus set = sys::services().reg_set_dword(subkey_path(utf16_units(e.name)), u"IsPromoted", 1);
        if (!set.ok()) return Outcome::failure("write_" + std::to_string(set.error().code));
    }
    return Outcome::success();
}

}  // namespace vl::win
