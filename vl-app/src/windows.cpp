#include "vl-app/src/windows.h"

namespace vl::app {

shell::Rgba theme_background(const std::string& theme) {
    return theme == "light" ? shell::Rgba{241, 241, 238, 255} : shell::Rgba{7, 11, 17, 255};
}

// Hidden at first, never activated, never in the taskbar or Alt+Tab: the user's field
// keeps the focus while a notice shows.
shell::WindowAttrs pill_window_attrs() {
    shell::WindowAttrs a;
    a.label = "pill";
    a.page = "pill.html";
    a.title = kProductName;
    a.width = 300;
    a.height = 40;
    a.resizable = false;
    a.visible = false;
    a.transparent = true;
    a.decorations = false;
    a.always_on_top = true;
    a.focused = false;
    a.skip_taskbar = true;
    a.shadow = false;
    a.no_activate = true;
    a.tool_window = true;
    return a;
}

shell::WindowAttrs settings_window_attrs(const std::string& theme) {
    shell::WindowAttrs a;
    a.label = "settings";
    a.page = "index.html";
    a.title = kProductName;
    a.width = 860;
    a.height = 600;
    a.min_size = shell::Size{860, 600};
    a.centered = true;
    a.background = theme_background(theme);
    return a;
}

shell::WindowAttrs panel_window_attrs(const std::string& theme) {
    shell::WindowAttrs a;
    a.label = "panel";
    a.page = "panel.html";
    a.title = kProductName;
    a.width = 300;
    a.height = 440;
    a.resizable = false;
    a.decorations = false;
    a.shadow = true;
    a.always_on_top = true;
    a.visible = false;  // placed, then shown
    a.skip_taskbar = true;
    a.background = theme_background(theme);
    return a;
}

shell::WindowAttrs result_window_attrs(const std::string& title, const std::string& theme) {
    shell::WindowAttrs a;
    a.label = "result";
    a.page = "result.html";
    a.title = title;
    a.width = 540;
    a.height = 300;
    a.resizable = true;
    a.always_on_top = true;
    a.focused = false;
    a.centered = true;
    a.background = theme_background(theme);
    return a;
}

}  // namespace vl::app
