// velmora-cli forms-build WORDLIST OUT: writes the word-forms table ru_forms.bin from a
// list of forms, one a line, each optionally followed by a tab and its rank.
#include <chrono>
#include <iostream>

#include "cli.h"
#include "vl-core/src/dict.h"

namespace {

int run_forms_build(const vl::cli::Args& args) {
    if (args.size() != 2) {
        std::cerr << "usage: velmora-cli forms-build WORDLIST OUT\n";
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    vl::FormsBuildStats stats;
    const std::string error = vl::build_forms_file(vl::cli::path_arg(args[0]), vl::cli::path_arg(args[1]), &stats);
    if (!error.empty()) {
        std::cerr << "forms-build: " << error << "\n";
        return 1;
    }
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    std::cout << "forms " << stats.forms << "  slots " << stats.slots << "  used " << stats.used_slots << "  bytes "
              << 8 + 5 * stats.slots << "  ms " << ms << "\n";
    return 0;
}

}  // namespace

VL_CLI_COMMAND("forms-build", "forms-build WORDLIST OUT   write ru_forms.bin from forms with optional ranks", run_forms_build);
