// "voice.log" in the data folder: one line per call, "YYYY-MM-DD HH:MM:SS {text}" and
// CR LF, opened, appended and closed, so the line is on disk when the call returns. The
// account worker and the dictation write it alike; only the dictation keeps it small.
// A file that cannot be opened or written loses the line silently.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "vl-win/src/logs.h"

namespace vl::app {

inline constexpr std::string_view kVoiceLogFile = "voice.log";
// The dictation moves a larger file aside as "voice.log.1" before it writes.
inline constexpr std::uint64_t kVoiceLogCap = 65536;

// Appends one line. With `rotate_above` set, a file already larger than that is first
// moved to "voice.log.1"; the default never rotates.
void append_voice_log(const std::filesystem::path& data_dir, std::string_view text,
                      std::uint64_t rotate_above = win::kNoCap);

}  // namespace vl::app
