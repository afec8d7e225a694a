#include "vl-app/src/voice_log.h"

#include <string>

namespace vl::app {

void append_voice_log(const std::filesystem::path& data_dir, std::string_view text, std::uint64_t rotate_above) {
    std::string line = win::log_time();
    line += ' ';
    line += text;
    win::append_capped(data_dir / std::string(kVoiceLogFile), line, rotate_above);
}

}  // namespace vl::app
