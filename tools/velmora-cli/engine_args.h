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

namespace vl::cli {

// Takes "--level light|medium|max" out of args (medium when absent); nullopt for any
// other value, which the caller answers with its usage line.
inline std::optional<CorrectionLevel> take_level(Args& args) {
    const std::string name = take_option(args, "--level").value_or("medium");
    if (name != "light" && name != "medium" && name != "max") return std::nullopt;
    return level_from_name(name);
}

// The engine of dictionary folder `dir` at correction level `level`. A folder without
// dictionaries still gives an engine (one that knows no word), with a warning on stderr
// ending in `consequence` ("; nothing is fixed").
inline Engine load_engine_at_level(const std::string& dir, CorrectionLevel level, std::string_view consequence = "") {
    Engine e = load_engine(dir);
    if (!e.dictionaries_present) std::cerr << "velmora-cli: no dictionaries in " << dir << consequence << "\n";
    CorrectionOptions options = e.options;
    options.level = level;
    set_options(e, pack_options(options));
    return e;
}

}  // namespace vl::cli
