#include "vl-app/src/translate/translate_log.h"

#include <string>

#include "vl-win/src/logs.h"

namespace vl {

void translate_log(const std::filesystem::path& data_dir, std::string_view text) {
    std::string line = win::log_time();
    line += ' ';
    line += text;
    win::append_capped(data_dir / "translate.log", line, kTranslateLogCap);
}

}  // namespace vl
