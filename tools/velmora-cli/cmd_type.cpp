// velmora-cli type [--dict DIR] [--log]: types standard input, character by character,
// into a simulated field followed by the tracker, and prints what the field ends up
// holding. A line feed is the Enter key, a tab the Tab key and a backspace character
// (U+0008) the Backspace key; a U+0010 character is a pause of one second, long enough
// for a Backspace after it to undo the fix before it; carriage returns are ignored.
// --log then adds the codes the tracker wrote to correction.log, one "log: CODE" line each.
// --pro runs the same with proofreading on and scripted replies (type_pro.h).
#include <filesystem>
#include <iostream>

#include "cli.h"
#include "vl-win/src/sys/os.h"
#include "engine_args.h"
#include "type_pro.h"
#include "vl-core/sim/sim_platform.h"
#include "vl-core/src/dict.h"
#include "vl-core/src/engine.h"
#include "vl-core/src/text.h"

namespace {

constexpr std::uint64_t kMsPerKey = 60;  // a brisk typist
constexpr char32_t kPauseMark = 0x10;
constexpr std::uint64_t kPauseMs = 1000;
constexpr std::uint64_t kIdleStepMs = 100;  // idle ticks often enough to meet every deadline

int run_type(const vl::cli::Args& in) {
    vl::cli::Args args = in;
    if (vl::cli::take_flag(args, "--pro")) return vl::cli::run_type_pro(args);  // proofreading on
    const std::filesystem::path dir = vl::cli::dict_dir(args);
    const bool with_log = vl::cli::take_flag(args, "--log");
    if (!args.empty()) {
        std::cerr << "usage: velmora-cli type [--dict DIR] [--log] < TEXT\n";
        return 2;
    }
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) {
        std::cerr << "velmora-cli type: dictionary folder not found: " << vl::sys::path_to_utf8(dir) << "\n";
        return 1;
    }
    const vl::Engine engine = vl::load_engine(dir);
    vl::cli::warn_damaged(engine);
    vl::sim::SimSession session(engine);

    const std::string input = vl::cli::read_stdin();
    for (char32_t c : vl::code_points(input)) {
        if (c == kPauseMark) {
            for (std::uint64_t waited = 0; waited < kPauseMs; waited += kIdleStepMs) session.idle(kIdleStepMs);
            continue;
        }
        session.platform.now += kMsPerKey;
        if (c == U'\r') continue;
        if (c == U'\b')
            session.key_backspace();
        else
            session.key_text(vl::to_utf8(c));
        session.run();
    }
    session.idle();

    const std::string text = session.text();
    std::cout << text;
    if (with_log) {
        if (!text.empty() && text.back() != '\n') std::cout << "\n";
        for (const std::string& code : session.platform.correction_log) std::cout << "log: " << code << "\n";
    }
    return 0;
}

}  // namespace

VL_CLI_COMMAND("type",
               "type [--pro] [--dict DIR] [--log] < TEXT   type the text into a simulated field with correction "
               "(U+0008 Backspace, U+0010 a one-second pause)",
               run_type);
