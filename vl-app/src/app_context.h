// The application's identity and access rules, built once at start-up and handed to
// the shell: who the application is, where its pages come from (the asset table, with
// the bridge script in every page), and what each window's page may call.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vl-app/src/asset_table.h"
#include "vl-app/src/window_icon.h"

namespace vl::app {

struct AppManifest {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::string frontend_dist;                // the ui folder, relative to vl-app
    std::optional<std::string> dev_url;       // none: pages always come from the table
    bool global_script_object = true;         // every page gets the bridge object
    std::optional<std::string> csp;           // none: pages are served as stored
    bool freeze_prototype = false;
    bool serve_local_files = false;           // with an empty list of allowed paths
    std::vector<std::string> icons;           // packaging: the executable's icon file
};

struct SemVersion {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::string pre, build;
    bool operator==(const SemVersion&) const = default;
};

struct PackageInfo {
    std::string name;
    SemVersion version;
    std::string authors;
    std::string description;
    std::string package_name;
};

// One grant of a built-in page operation: the window labels it applies to, each
// matched whole and with letter case, for the application's own content only.
struct Grant {
    std::vector<std::string> windows;
    bool own_content_only = true;
};

// Built-in page operation name -> its grants. The application's own commands have no
// list: they never go through it.
struct AccessList {
    std::map<std::string, std::vector<Grant>, std::less<>> allowed;
};

struct AppContext {
    AppManifest manifest;
    PackageInfo package;
    AssetTable assets;
    std::optional<RgbaImage> default_window_icon;
    std::vector<std::string> page_scripts;  // exactly one: the page host's bridge script
    AccessList access;
};

// The built-in operations of our page host: event subscription and its undoing.
inline constexpr std::string_view kOpListen = "listen";
inline constexpr std::string_view kOpUnlisten = "unlisten";
// The four windows and the application's six own commands.
inline constexpr std::string_view kWindowLabels[] = {"panel", "pill", "result", "settings"};
inline constexpr std::string_view kOwnCommands[] = {"ui_send",   "pill_ready",  "pill_size",
                                                     "pill_act",  "result_data", "result_close"};

// Everything but the table, the bridge script and the default window icon is a
// constant; the icon is read from the executable's resources (none on Linux).
AppContext build_context(AssetTable assets, std::string bridge_script = {});

// Whether a page may call `command` from the window `window_label`: own commands from
// any window showing own content; built-in operations only with a grant for exactly
// that label, and only for own content. Everything else is refused.
bool command_allowed(const AccessList& access, std::string_view command, std::string_view window_label,
                     bool own_content);

}  // namespace vl::app
