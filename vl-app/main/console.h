// The Linux program's console: standard input plays the tray and the keyboard.
//   :menu         the tray menu (ids, labels, key column, check marks)
//   :choose ID    runs a menu item ("lang:de", "correction", "exit")
//   :click        a left click on the tray icon
//   :layout en|ru the Notepad window's keyboard layout
//   :pill         the last pill notice
//   :quit         the tray's "exit"; so is the end of input
// Any other line is pressed into Notepad key by key, then Enter, and the field's last
// line is printed once the engine is idle and no Enter is held for proofreading (an empty
// line prints the field's empty last line). A line starting with ":" that is none of the
// commands above is pressed too (":le jndtnf/" on the English layout); "::" presses the
// line from its second ":" on. In the line U+0006 (Ctrl+F) presses the fix_word hotkey,
// U+0014 (Ctrl+T) the toggle_correction hotkey, U+001A (Ctrl+Z) Ctrl+Z and U+0008
// Backspace. ":pill" after a ":choose" first waits for the notice the choice raised.
#pragma once

#include <functional>
#include <string>

#include "vl-shell/src/shell.h"
#include "vl-shell/src/sim.h"
#include "vl-win/src/sys/sim/sim_desktop.h"

namespace vl::app {

void start_console(shell::Shell& shell, shell::SimBackend& sim, sys::SimDesktop& desktop, sys::Hwnd notepad,
                   sys::Hwnd field, std::function<void(const std::string&)> say);

}  // namespace vl::app
