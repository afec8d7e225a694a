// velmora-cli plan [--dict DIR] [--start] [--prev ru|en] [--level light|medium|max] WORD...:
// the word plan of each word, as the tracker would ask for it at a word end: one line
// "text<TAB>kind<TAB>reason" per word. Every word is planned with the same sentence start
// and previous-word language.
#include <iostream>
#include <optional>
#include <string>

#include "cli.h"
#include "engine_args.h"
#include "vl-core/src/engine.h"
#include "vl-core/src/plan.h"

namespace {

constexpr const char* kUsage =
    "usage: velmora-cli plan [--dict DIR] [--start] [--prev ru|en] [--level light|medium|max] WORD...\n";

int run_plan(const vl::cli::Args& in) {
    vl::cli::Args args = in;
    const std::filesystem::path dir = vl::cli::dict_dir(args);
    const bool start = vl::cli::take_flag(args, "--start");
    const std::string prev = vl::cli::take_option(args, "--prev").value_or("");
    const std::optional<vl::CorrectionLevel> level = vl::cli::take_level(args);
    if (args.empty() || (prev != "" && prev != "ru" && prev != "en") || !level) {
        std::cerr << kUsage;
        return 2;
    }
    const vl::Engine e = vl::cli::load_engine_at_level(dir, *level);

    for (const std::string& word : args) {
        const vl::WordPlan plan = vl::plan_word(e, word, start, prev);
        std::cout << plan.text << '\t' << vl::plan_kind_name(plan.kind) << '\t' << vl::plan_reason_name(plan.reason)
                  << '\n';
    }
    return 0;
}

}  // namespace

VL_CLI_COMMAND("plan", "plan [--dict DIR] [--start] [--prev ru|en] [--level L] WORD...   word plan of each word",
               run_plan);
