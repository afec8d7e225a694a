#include "vl-app/src/voice/voice_log.h"

#include <string>

#include "vl-win/src/logs.h"

namespace vl {

void voice_log_line(const std::filesystem::path& data_dir, std::string_view text, bool rotate) {
    std::string line = win::log_time();
    line += ' ';
    line += text;
    win::append_capped(data_dir / "voice.log", line, rotate ? kVoiceLogCap : win::kNoCap);
}

}  // namespace vl
