// The process's DPI awareness: window and caret coordinates are physical pixels only in
// a per-monitor (v2) aware process, and the program's manifest declares none, so the
// programs that place windows by the caret set it in code at start.
#pragma once

#include "vl-win/src/sys/types.h"

namespace vl::sys {

// SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2); nothing to
// do off Windows.
SysStatus set_per_monitor_dpi_awareness();

}  // namespace vl::sys
