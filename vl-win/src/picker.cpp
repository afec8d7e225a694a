#include "vl-win/src/picker.h"

#include <cstdio>
#include <filesystem>

#include "vl-core/src/text.h"
#include "vl-win/src/sys/backend.h"
#include "vl-win/src/utf16.h"

namespace vl::win {
namespace {

std::filesystem::path start_menu_below(const std::u16string& root) {
    return std::filesystem::path(root) / "Microsoft" / "Windows" / "Start Menu" / "Programs";
}

bool valid_utf16(std::u16string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
            ++i;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

}  // namespace

PickedApplication pick_application(std::uintptr_t owner, std::string_view title, std::string_view type_name) {
    sys::Os& os = sys::os();
    sys::FileDialogRequest request;
    request.owner = owner;
    request.title = utf16_units(title);
    request.type_name = utf16_units(type_name);
    request.filter = u"*.exe;*.lnk";
    if (auto all_users = os.env(u"ProgramData")) request.start_folder = start_menu_below(*all_users).u16string();
    if (auto user = os.env(u"APPDATA")) request.places.push_back(start_menu_below(*user).u16string());
    if (auto programs = os.env(u"ProgramFiles")) request.places.push_back(*programs);

    sys::SysResult<std::optional<std::u16string>> chosen = sys::services().pick_file(request);
    PickedApplication out;
    if (!chosen.ok()) {
        char code[16];
        std::snprintf(code, sizeof code, "_%08x", static_cast<unsigned>(chosen.error().code));
        out.error = utf8_from_utf16(chosen.error().message) + code;
        return out;
    }
    if (!chosen.value()) return out;  // cancelled
    std::u16string path = *chosen.value();
    if (!valid_utf16(path)) path.clear();
    const std::size_t slash = path.find_last_of(u"\\/");
    const std::u16string file = slash == std::u16string::npos ? path : path.substr(slash + 1);
    std::string name = to_lower(utf8_from_utf16(file));
    if (!name.empty()) out.name = std::move(name);
    return out;
}

std::string utc_timestamp() {
    const sys::CalendarTime t = sys::os().utc_time();
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return text;
}

}  // namespace vl::win
