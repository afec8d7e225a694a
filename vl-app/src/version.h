// The program's own version and the comparison of version texts, shared by the updater
// and by the start-up cleaning of the update folder.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace vl::app {

inline constexpr std::string_view kAppVersion = "4.0.40";

// White space trimmed, leading lowercase "v"s dropped, split at "."; each piece trimmed
// and read as an unsigned decimal (a leading "+" allowed). A piece that is empty, not a
// number or too large reads as 0.
std::vector<std::uint64_t> version_parts(std::string_view text);

// True when version text `a` is newer than `b`: the first differing position decides,
// a missing position counting as 0. Equal versions are not newer.
bool is_newer_version(std::string_view a, std::string_view b);

}  // namespace vl::app
