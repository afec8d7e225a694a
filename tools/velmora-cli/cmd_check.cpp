// velmora-cli check [--partial] [--fix BEFORE=AFTER]... [--personal WORD]... SENTENCE ANSWER:
// the proofreading check of one answer as the tracker makes it: the answer is cleaned as
// the reply step cleans it (leading dots and words added in front of a partial sentence,
// an end mark the sentence did not have), then checked; prints the verdict, the text that
// would stand in place of the sentence, the accepted changes and the refusals with their
// reasons. Control, format and other invisible characters in the output are written as
// U+XXXX.
#include <cstdio>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "cli.h"
#include "vl-core/src/keyboard.h"
#include "vl-core/src/pro_check.h"
#include "vl-core/src/pro_prepare.h"
#include "vl-core/src/text.h"

namespace {

// The tracker never sends a longer sentence, and the check is sized for what it sends.
constexpr std::size_t kLongestSentence = 600;

// Invisible characters made visible, so that a refused answer cannot garble the terminal.
std::string shown(std::string_view text) {
    std::string out;
    for (char32_t c : vl::code_points(text)) {
        if (vl::is_control(c) || vl::is_format(c) || vl::is_default_ignorable(c)) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "<U+%04X>", static_cast<unsigned>(c));
            out += buf;
        } else {
            vl::append_utf8(out, c);
        }
    }
    return out;
}

int usage() {
    std::cerr << "usage: velmora-cli check [--partial] [--fix BEFORE=AFTER]... [--personal WORD]... SENTENCE ANSWER\n";
    return 2;
}

int run_check(const vl::cli::Args& in) {
    vl::cli::Args args = in;
    const bool partial = vl::cli::take_flag(args, "--partial");
    std::vector<std::pair<std::string, std::string>> fixes;
    while (auto fix = vl::cli::take_option(args, "--fix")) {
        const std::size_t eq = fix->find('=');
        if (eq == std::string::npos || eq == 0 || eq + 1 == fix->size()) {
            std::cerr << "velmora-cli check: --fix wants BEFORE=AFTER, got \"" << *fix << "\"\n";
            return 2;
        }
        fixes.emplace_back(fix->substr(0, eq), fix->substr(eq + 1));
    }
    vl::TextSet personal;
    while (auto word = vl::cli::take_option(args, "--personal")) personal.insert(vl::to_lower(vl::trim_space(*word)));
    if (args.size() != 2) return usage();
    const std::string& sentence = args[0];
    if (vl::char_count(sentence) > kLongestSentence) {
        std::cerr << "velmora-cli check: sentence_too_long (at most " << kLongestSentence << " characters are sent)\n";
        return 2;
    }

    const vl::CheckedAnswer checked = vl::check_reply_answer(sentence, args[1], partial, personal, fixes);
    const vl::ProofreadVerdict& verdict = checked.verdict;

    if (checked.prepared != args[1]) std::cout << "answer: " << shown(checked.prepared) << "\n";
    std::cout << "verdict: " << vl::verdict_kind_name(verdict.kind) << "\n";
    std::cout << "text: " << shown(verdict.text) << "\n";
    for (const auto& [from, to] : verdict.changes) std::cout << "change: " << shown(vl::change_text(from, to)) << "\n";
    for (const vl::Rejection& r : verdict.rejections)
        std::cout << "rejected: " << shown(vl::change_text(r.typed, r.proposed)) << " (" << r.reason << ")\n";
    return 0;
}

}  // namespace

VL_CLI_COMMAND("check",
               "check [--partial] [--fix BEFORE=AFTER]... [--personal WORD]... SENTENCE ANSWER   "
               "check a proofreading answer against the sentence",
               run_check);
