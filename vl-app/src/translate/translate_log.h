// "translate.log" in the data folder: one time-stamped line per step of a translation or
// smart fix. Only codes go in, never the text or the key.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace vl {

inline constexpr std::uint64_t kTranslateLogCap = 65536;

// A file larger than the cap moves to "translate.log.1" first; every file error is
// ignored.
void translate_log(const std::filesystem::path& data_dir, std::string_view text);

}  // namespace vl
