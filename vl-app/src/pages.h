// The native side of the pages as far as the application shell needs it: the command
// handler of the six page commands, the settings window, the panel and its place, and
// the state push to the open pages.
#pragma once

#include <string>

#include "vl-app/src/app.h"
#include "vl-shell/src/page_source.h"
#include "vl-shell/src/shell.h"

namespace vl::app {

// The six commands ("ui_send", "pill_act", "pill_size", "pill_ready", "result_data",
// "result_close"); any other name is refused ("unknown_command").
shell::CommandResult handle_command(shell::Shell& shell, const std::string& label, const std::string& command,
                                    const std::string& args_json);

// Brings an open settings window forward or creates it on a thread of its own.
void show_settings_window(shell::Shell& shell);
void create_settings_window(shell::Shell& shell);  // thread body
void create_panel_window(shell::Shell& shell);     // thread body
// The panel's bottom-right corner 12 logical pixels inside the primary work area's.
void place_panel(shell::Shell& shell, shell::Window& panel);
// The state document to the open settings and panel pages (nothing yet to send).
void push_ui_state(shell::Shell& shell);

}  // namespace vl::app
