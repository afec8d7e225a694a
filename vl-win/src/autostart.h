// Start with Windows: the startup task "VelmoraStartup" of a packaged install, else the
// shortcut "Velmora.lnk" in the user's Startup folder pointing at the running executable.
// The program keeps no state of its own: the task or the file is asked every time.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "vl-win/src/outcome.h"
#include "vl-win/src/sys/services.h"

namespace vl::win {

using sys::StartupTaskOp;
using sys::StartupTaskState;

// The longest wait for the startup task's worker: the settings pages ask for the state
// on the main thread, which a hung system call must not freeze.
inline constexpr std::chrono::milliseconds kStartupTaskLimit{5000};

// The task's state after an operation, or one of the codes "startup_task_missing" and
// "startup_task_failed".
struct StartupTaskAnswer {
    std::optional<StartupTaskState> state;
    std::string error;
};

// The running copy is the installed product: packaged, or an executable named
// "velmora.exe" in any ASCII case.
bool is_installed_build();
// Success, or "startup_folder_unknown", "startup_exe_unknown", "startup_link_failed",
// "startup_remove_failed", "startup_disabled_by_user", "startup_disabled_by_policy",
// "startup_not_enabled", "startup_task_missing", "startup_task_failed".
Outcome set_autostart(bool enable);
// On: the task is Enabled or EnabledByPolicy, or the shortcut exists.
bool autostart_enabled();
// APPDATA\Microsoft\Windows\Start Menu\Programs\Startup\Velmora.lnk; nothing without
// APPDATA.
std::optional<std::filesystem::path> startup_shortcut_path();
// Runs startup_task_call on a thread of its own and waits for it at most kStartupTaskLimit
// on the os clock; past that, "startup_task_failed" and the thread ends alone.
StartupTaskAnswer run_startup_task(StartupTaskOp op);
StartupTaskAnswer startup_task_call(StartupTaskOp op);

}  // namespace vl::win
