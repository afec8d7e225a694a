// velmora-cli typo [--dict DIR] [--level light|medium|max] WORD...: the typo fix of each
// word (its letter core, as the word plan passes it), with the cost and score of the
// chosen fix and the split considered beside it.
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include "cli.h"
#include "engine_args.h"
#include "vl-core/src/engine.h"
#include "vl-core/src/text.h"
#include "vl-core/src/typo.h"

namespace {

std::string describe(const vl::TypoSuggestion& s) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "cost %.2f score %.4f", s.cost, s.score);
    return "\"" + s.text + "\" " + buf;
}

int run_typo(const vl::cli::Args& in) {
    vl::cli::Args args = in;
    const std::filesystem::path dir = vl::cli::dict_dir(args);
    const std::optional<vl::CorrectionLevel> level = vl::cli::take_level(args);
    if (args.empty() || !level) {
        std::cerr << "usage: velmora-cli typo [--dict DIR] [--level light|medium|max] WORD...\n";
        return 2;
    }
    const vl::Engine e = vl::cli::load_engine_at_level(dir, *level, "; nothing is fixed");

    for (const std::string& word : args) {
        const std::string_view core = vl::letter_core(word);
        const vl::TypoFix fix = vl::explain_fix_typo(e, core);
        std::cout << word << "\t";
        switch (fix.source) {
            case vl::TypoFixSource::none: std::cout << "-"; break;
            case vl::TypoFixSource::contraction:
            case vl::TypoFixSource::capital_i:
                std::cout << "\"" << fix.text << "\" (" << typo_fix_source_name(fix.source) << ")";
                break;
            case vl::TypoFixSource::suggestion: std::cout << describe(*fix.suggestion) << " (suggestion)"; break;
            case vl::TypoFixSource::split: std::cout << describe(*fix.split) << " (split)"; break;
        }
        // The losing candidate too, so that a refusal can be understood.
        if (fix.source != vl::TypoFixSource::suggestion && fix.suggestion)
            std::cout << "\tsuggestion " << describe(*fix.suggestion);
        if (fix.source != vl::TypoFixSource::split && fix.split) std::cout << "\tsplit " << describe(*fix.split);
        if (fix.stem) std::cout << "\tstem \"" << *fix.stem << "\"";
        std::cout << "\n";
    }
    return 0;
}

}  // namespace

VL_CLI_COMMAND("typo", "typo [--dict DIR] [--level light|medium|max] WORD...   typo fix of each word", run_typo);
