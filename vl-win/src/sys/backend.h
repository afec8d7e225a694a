// The one process-wide set of system services. The application sets it once at start
// (the real calls on Windows, a simulated desktop on Linux); each test installs a fresh
// simulated desktop, which sets itself here for its lifetime.
#pragma once

#include "vl-win/src/sys/clipboard.h"
#include "vl-win/src/sys/desktop.h"
#include "vl-win/src/sys/edit.h"
#include "vl-win/src/sys/input.h"
#include "vl-win/src/sys/os.h"
#include "vl-win/src/sys/services.h"
#include "vl-win/src/sys/uia.h"

namespace vl::sys {

struct Backend {
    Os* os = nullptr;
    Input* input = nullptr;
    Desktop* desktop = nullptr;
    Edit* edit = nullptr;
    Uia* uia = nullptr;
    Clipboard* clipboard = nullptr;
    Services* services = nullptr;
};

// Installs a backend (every member set); answers the one it replaces. Not meant to race
// with calls through the accessors: install before the threads that use it start.
Backend install_backend(const Backend& backend);
// Counts the installs: what was read once from the system is read again after a change.
std::uint64_t backend_generation();

// The installed services. Before any install: on Windows the real calls; elsewhere the
// os part answers from the machine's own clock and the others are a fault.
Os& os();
Input& input();
Desktop& desktop();
Edit& edit();
Uia& uia();
Clipboard& clipboard();
Services& services();

// The real Windows calls (only in the Windows build).
#ifdef _WIN32
Backend win32_backend();
#endif

}  // namespace vl::sys
