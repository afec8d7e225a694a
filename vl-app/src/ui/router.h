// The native end of the pages' protocol: the six page commands, the router of the
// settings window's and panel's messages, and the "ui" messages sent back to them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vl-app/src/app.h"
#include "vl-app/src/notes_list.h"
#include "vl-shell/src/page_source.h"
#include "vl-shell/src/shell.h"

namespace vl::app {

// "ui_send", "pill_act", "pill_size", "pill_ready", "result_data" and "result_close",
// from the window `label`; any other name is refused ("unknown_command"), and missing or
// mistyped arguments are refused ("bad_arguments") before anything happens.
shell::CommandResult handle_command(shell::Shell& shell, const std::string& label, const std::string& command,
                                    const std::string& args_json);

// The body of "ui_send": one page message from the window `label`.
void route_ui_message(App& app, std::string_view label, std::string_view msg);

// A "ui" message to the settings window alone (dropped when it is closed).
void emit_ui(shell::Shell& shell, const Json& message);

// The notes list's reach into the App: its data folder, the runtime's log, the shell's
// windows, the system's shell, Explorer and clipboard.
NotesPage notes_page(App& app);

}  // namespace vl::app
