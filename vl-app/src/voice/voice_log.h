// "voice.log" in the data folder: one line per event, the local time, a blank, the text,
// CR LF. The dictation rotates it first when it has grown past 65536 bytes; the account
// worker appends its lines through the same writer without that check.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace vl {

inline constexpr std::uint64_t kVoiceLogCap = 65536;

// Appends one line; with `rotate` a file larger than kVoiceLogCap is first moved to
// "voice.log.1". Every failure is ignored and the line is lost.
void voice_log_line(const std::filesystem::path& data_dir, std::string_view text, bool rotate = true);

}  // namespace vl
