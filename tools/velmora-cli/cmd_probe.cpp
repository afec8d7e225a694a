// velmora-cli probe [--dict DIR] WORD...: what the engine's dictionary lookups answer for
// each word, after a summary of the loaded tables.
#include <chrono>
#include <iomanip>
#include <iostream>

#include "cli.h"
#include "vl-win/src/sys/os.h"
#include "vl-core/src/dict.h"
#include "vl-core/src/engine.h"

namespace {

int run_probe(const vl::cli::Args& in) {
    vl::cli::Args args = in;
    const std::filesystem::path dir = vl::cli::dict_dir(args);
    if (args.empty()) {
        std::cerr << "usage: velmora-cli probe [--dict DIR] WORD...\n";
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const vl::Engine e = vl::load_engine(dir);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

    std::cout << "dict " << vl::sys::path_to_utf8(dir) << "\n"
              << "dictionaries_present " << (e.dictionaries_present ? "true" : "false") << "\n"
              << "en_ranks " << e.en_ranks.size() << "  ru_ranks " << e.ru_ranks.size() << "  en_words "
              << e.en_words.size() << "  ru_words " << e.ru_words.size() << "\n"
              << "en_bigrams " << e.en_bigrams.size() << "  ru_bigrams " << e.ru_bigrams.size() << "  ru_prefixes "
              << e.ru_prefixes.size() << "  contractions " << e.contractions.size() << "\n"
              << "forms " << (e.forms ? std::to_string(e.forms->slot_mask + 1) + " slots" : std::string("absent"))
              << "\n"
              << "damaged";
    for (const std::string& name : e.damaged_files) std::cout << " " << name;
    std::cout << "\n"
              << "load_ms " << std::fixed << std::setprecision(1) << ms << "\n";
    std::cout << std::setprecision(4);
    auto yes = [](bool b) { return b ? "true" : "false"; };
    for (const std::string& w : args) {
        std::cout << "\n"
                  << w << "\n"
                  << "  is_known_word    " << yes(vl::is_known_word(e, w)) << "\n"
                  << "  is_english_word  " << yes(vl::is_english_word(e, w)) << "\n"
                  << "  is_russian_word  " << yes(vl::is_russian_word(e, w)) << "\n"
                  << "  english_rank     " << vl::english_rank(e, w) << "\n"
                  << "  russian_rank     " << vl::russian_rank(e, w) << "\n"
                  << "  forms_rank       " << (e.forms ? std::to_string(vl::forms_rank(*e.forms, w)) : "absent") << "\n"
                  << "  word_score en    " << vl::word_score(e, w, false) << "\n"
                  << "  word_score ru    " << vl::word_score(e, w, true) << "\n";
    }
    return 0;
}

}  // namespace

VL_CLI_COMMAND("probe", "probe [--dict DIR] WORD...   dictionary lookups of each word", run_probe);
