// Dictation's lines in "voice.log", through the one writer the account worker shares:
// dictation rotates the file first when it has grown past the cap, the account never.
#pragma once

#include "vl-app/src/voice_log.h"

namespace vl {

using app::kVoiceLogCap;

inline void voice_log_line(const std::filesystem::path& data_dir, std::string_view text, bool rotate = true) {
    app::append_voice_log(data_dir, text, rotate ? app::kVoiceLogCap : win::kNoCap);
}

}  // namespace vl
