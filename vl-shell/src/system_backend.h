// The backend of this platform: the real one on Windows, the simulated one elsewhere.
#pragma once

#include <filesystem>
#include <memory>

#include "vl-shell/src/backend.h"

namespace vl::shell {

struct SystemBackendOptions {
    std::filesystem::path data_dir;     // the web views' own data lives below it
    std::filesystem::path webview_dll;  // empty: "libwebview.dll" beside the program
    bool load_webview = true;
};

std::shared_ptr<Backend> make_system_backend(const SystemBackendOptions& options);

}  // namespace vl::shell
