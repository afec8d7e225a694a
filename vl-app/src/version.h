// Comparing version texts as the update manifest and the installers' names write them.
#pragma once

#include <string_view>

namespace vl::app {

// True when `a` is newer than `b`. Each text is trimmed and loses its leading "v"s; the
// rest splits at "." into parts, each trimmed and read as an unsigned 64-bit number
// with an optional "+" (anything else, or too large, counts as 0). Missing parts count
// as 0; the first difference from the left decides; equal lists are not newer.
bool is_newer_version(std::string_view a, std::string_view b) noexcept;

}  // namespace vl::app
