// The main thread's watchdog (a stall logged with the action in progress, a dump of
// the process, the recovery time; only the three newest dumps kept) and the periodic
// refresh of the open pages.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "vl-shell/src/shell.h"
#include "vl-win/src/sys/os.h"

namespace vl::app {

// "hang-YYYY-MM-DD-hh-mm-ss.dmp" of a local time.
std::string hang_dump_name(const sys::CalendarTime& local);
// The full path of every entry of the folder named "hang-*.dmp" (case-sensitive).
std::vector<std::filesystem::path> hang_dump_entries(const std::filesystem::path& folder);

void run_watchdog(shell::Shell& shell);   // ends only when the loop cannot be reached
void run_ui_refresh(shell::Shell& shell);  // never ends

}  // namespace vl::app
