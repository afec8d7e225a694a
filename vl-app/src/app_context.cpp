#include "vl-app/src/app_context.h"
#include "vl-app/src/version.h"

#include <algorithm>

namespace vl::app {

namespace {

AccessList default_access() {
    Grant grant;
    for (std::string_view label : kWindowLabels) grant.windows.emplace_back(label);
    AccessList access;
    for (std::string_view op : {kOpListen, kOpUnlisten}) access.allowed[std::string(op)] = {grant};
    return access;
}

}  // namespace

AppContext build_context(AssetTable assets, std::string bridge_script) {
    AppContext c;
    c.manifest.product_name = "Velmora";
    c.manifest.version = std::string(kAppVersion);
    c.manifest.identifier = "systems.dunmore.velmora";
    c.manifest.frontend_dist = "../../ui";
    c.manifest.icons = {"icons/icon.ico"};
    c.package.name = "Velmora";
    c.package.version = SemVersion{4, 0, 40, {}, {}};
    c.package.description =
        "Velmora 4: tray, settings window, pills. One program for Windows (and later Mac) on the vl-core engine.";
    c.package.package_name = "vl-app";
    c.assets = std::move(assets);
    c.default_window_icon = load_default_window_icon();
    c.page_scripts.push_back(std::move(bridge_script));
    c.access = default_access();
    return c;
}

bool command_allowed(const AccessList& access, std::string_view command, std::string_view window_label,
                     bool own_content) {
    if (!own_content) return false;
    if (std::find(std::begin(kOwnCommands), std::end(kOwnCommands), command) != std::end(kOwnCommands)) return true;
    auto it = access.allowed.find(command);
    if (it == access.allowed.end()) return false;
    for (const Grant& g : it->second) {
        if (std::find(g.windows.begin(), g.windows.end(), window_label) != g.windows.end()) return true;
    }
    return false;
}

}  // namespace vl::app
