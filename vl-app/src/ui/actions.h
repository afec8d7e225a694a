// The pages' "action" messages: hotkey changes and resets, key capture, the personal
// dictionary, tray pinning, the program picker of the skip list, opening files and the
// maker's site, showing the settings window, the update worker's two requests, and the
// sign-in and account actions handed to the account worker.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vl-app/src/app.h"

namespace vl::app {

// One action, on the shell's command thread; the caller pushes the state afterwards and
// holds no App lock. A name that is no action is logged as "ui_unknown_action" (the name
// itself is page input and stays out of the log). `window`, the label of the window the
// message came from, changes nothing.
void run_ui_action(App& app, std::string_view name, std::string_view value, std::string_view window = {});

// Puts one action (its id 0 to 5) or, for 255, every action back on its default binding,
// saves the settings and re-arms the hook. An action whose default another one holds
// swaps with it; when the holder cannot take the former binding the reset is refused as
// taken, and the refusal becomes the last hotkey outcome. Any other id does nothing.
void reset_keys(App& app, std::uint8_t which);

// Opens a file, folder or address with its program; a failure is logged
// ("ui_open_failed_{error}").
void open_or_log(App& app, std::string_view target);

// The error text of a program that cannot find its own executable.
std::string no_exe_error();

// The text of the file's real place on disk (see AppServices::real_data_path); what is
// not valid text becomes U+FFFD.
std::string path_text(App& app, const fs::path& path);

// The program picker's thread body: a chosen program joins the skip list and the pages
// are redrawn; a cancel does nothing; a failure is logged ("skip_pick_failed_{error}").
void pick_skip_app(App& app, std::optional<std::uintptr_t> owner, const std::string& title, const std::string& kind);

}  // namespace vl::app
