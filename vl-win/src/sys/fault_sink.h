// The process's fault report: a failed check, an escaped exception, a thread that cannot
// start or std::terminate appends "{time} panic {file}:{line}" to correction.log of one
// folder and ends the whole process at once with status 101.
#pragma once

#include <filesystem>

namespace vl::sys {

// Names the folder of correction.log; only the first call counts (main sets it, and the
// runtime's start when main did not). True when this call set it.
bool set_fault_folder(const std::filesystem::path& folder);

// Installs the report as vl-core's fault sink and as the std::terminate handler.
void install_fault_sink();

}  // namespace vl::sys
