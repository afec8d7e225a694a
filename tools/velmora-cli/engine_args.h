// The correction level option and the engine load shared by the subcommands that run the
// engine's decisions on words (judge, plan, typo).
#pragma once

#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "cli.h"
#include "vl-core/src/dict.h"
#include "vl-core/src/engine.h"
#include "vl-win/src/sys/os.h"

namespace vl::cli {

// Takes "--level light|medium|max" out of args (medium when absent); nullopt for any
// other value, which the caller answers with its usage line.
inline std::optional<CorrectionLevel> take_level(Args& args) {
    const std::string name = take_option(args, "--level").value_or("medium");
    if (name != "light" && name != "medium" && name != "max") return std::nullopt;
    return level_from_name(name);
}

// Tells on stderr which dictionary files were left out as damaged.
inline void warn_damaged(const Engine& e) {
    if (e.damaged_files.empty()) return;
    std::cerr << "velmora-cli: damaged dictionary files left out:";
    for (const std::string& name : e.damaged_files) std::cerr << " " << name;
    std::cerr << "\n";
}

// The engine of dictionary folder `dir` at correction level `level`. A folder without
// dictionaries still gives an engine (one that knows no word), with a warning on stderr
// ending in `consequence` ("; nothing is fixed").
inline Engine load_engine_at_level(const std::filesystem::path& dir, CorrectionLevel level, std::string_view consequence = "") {
    Engine e = load_engine(dir);
    warn_damaged(e);
    if (!e.dictionaries_present) std::cerr << "velmora-cli: no dictionaries in " << sys::path_to_utf8(dir) << consequence << "\n";
    CorrectionOptions options = e.options;
    options.level = level;
    set_options(e, pack_options(options));
    return e;
}

}  // namespace vl::cli
