// The three windows made on demand (settings, panel, result): each is built by a short
// thread that only asks the shell and waits, so the window belongs to the shell's main
// thread and the requester (often the main thread itself) returns at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "vl-app/src/app.h"
#include "vl-shell/src/shell.h"

namespace vl::app {

// Brings an open settings window forward (unminimise, show, focus) or creates it.
void show_settings_window(shell::Shell& shell);
// Where the shell has no web view, the window's page opens in the default browser (each
// time it is asked for) and the native window stays hidden: true then.
bool show_in_browser_instead(shell::Shell& shell, shell::Window& window);
// Opens the settings window on a section: at once when it is open, else at its "ready".
void open_settings_section(shell::Shell& shell, const std::string& section);
// Builds the panel on its own thread unless a build of it is under way.
void open_panel_window(shell::Shell& shell);
void hide_panel(shell::Shell& shell);
// Replaces the result and shows it without taking the focus from the user's field.
void show_result(shell::Shell& shell, const std::string& title, const std::string& lead, const std::string& text);
// The panel's bottom-right corner 12 logical pixels inside the primary work area's.
void place_panel(shell::Shell& shell, shell::Window& panel);
// The inset in physical pixels: 12 x scale truncated toward zero, held within 32 bits, 0
// when it is not a number.
std::int32_t panel_inset(double scale);

// Thread bodies: each stops when its window already exists; a failed build is logged.
void create_settings_window(shell::Shell& shell);
void create_panel_window(shell::Shell& shell);
void create_result_window(shell::Shell& shell, const std::string& title);

// The settings window's listener: its destruction ends a key capture, forgets the last
// hotkey outcome and a finished sign-in view.
void on_settings_window_event(shell::Shell& shell, shell::WindowEvent event);

}  // namespace vl::app
