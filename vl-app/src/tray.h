// The tray icon and its menu: the image that shows whether correction is on, the
// eleven entries with the language submenu, and the handlers of clicks and commands.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vl-app/src/app.h"
#include "vl-shell/src/shell.h"

namespace vl::app {

// The "on" or "off" icon's entry for the small-icon width (at least 16), as stored.
shell::IconImage tray_icon(bool on);
// The same choice over any icon file; a file that cannot be read is a fault ("icon").
shell::IconImage tray_icon_from(std::string_view ico, int small_icon_width);

// The menu of the current settings; stores its "correction" item in the App.
std::shared_ptr<shell::Menu> build_tray_menu(shell::Shell& shell);
void rebuild_tray_menu(shell::Shell& shell);
// The tray icon "main" as setup creates it; an error of the shell otherwise.
std::optional<std::string> build_tray(shell::Shell& shell);

void on_tray_click(shell::Shell& shell, const shell::TrayEvent& event);
void on_tray_menu(shell::Shell& shell, const std::string& id);

}  // namespace vl::app
