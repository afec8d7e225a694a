// The notification-area icon's visibility on Windows 11: the system keeps one subkey per
// icon under HKEY_CURRENT_USER "Control Panel\NotifyIconSettings" with the icon's
// "ExecutablePath" and "IsPromoted" (1: shown in the taskbar). The program finds its own
// subkeys by its executable's path, tells whether they are all promoted and promotes them.
// A packaged install is not handled.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vl-win/src/outcome.h"

namespace vl::win {

struct TrayIconEntry {
    std::string name;  // the subkey's name
    bool promoted = false;
    friend bool operator==(const TrayIconEntry&, const TrayIconEntry&) = default;
};

inline constexpr std::uint8_t kTrayShown = 0;
inline constexpr std::uint8_t kTrayHidden = 1;
inline constexpr std::uint8_t kTrayUndetermined = 2;

// The subkeys whose executable path (a known-folder prefix "{GUID}" resolved) is
// `exe_path`, equal in length and ignoring the case of ASCII letters; in registry order.
std::vector<TrayIconEntry> tray_icon_entries(std::string_view exe_path);
// Shown (every own entry promoted), hidden (one is not), undetermined (packaged, or none).
std::uint8_t tray_icon_state(std::string_view exe_path);
// Promotes every own entry: "packaged", "no_entry", or "write_{code}" at the first write
// that fails (later entries are not tried).
Outcome pin_tray_icon(std::string_view exe_path);

}  // namespace vl::win
