// Process identity: the lowercased executable name by which the runtime names
// applications, and whether a process is the expected one or a descendant of it (a
// browser's or an embedded page's child process counts as its window's).
#pragma once

#include <string>

#include "vl-win/src/sys/types.h"

namespace vl::win {

inline constexpr int kDescendantGenerations = 4;

// The lowercased file name of the process's executable; empty when it cannot be read.
std::string process_exe_name(sys::Pid pid);

// child equals ancestor, or one of its first four generations of parents is ancestor.
bool is_descendant_process(sys::Pid child, sys::Pid ancestor);

}  // namespace vl::win
