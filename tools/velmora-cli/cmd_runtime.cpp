// velmora-cli runtime --data DIR [--dict DIR] [--diag]: starts the Windows runtime on a
// simulated desktop with DIR as its data folder, prints what each word file gave, then
// plays event lines from standard input into the engine queue and prints every engine
// turn with its time; at the end the word statistics are flushed.
//
// Event lines: "char TEXT" (each character of TEXT), "key NAME" (Backspace, Enter, Tab,
// Left, Right, Up, Down, Home, End, Delete, Insert, PageUp, PageDown, Escape, NewLine),
// "click", "wait MS"; empty lines and lines starting with "#" are skipped.
#include <cstdio>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>

#include "cli.h"
#include "vl-core/src/text.h"
#include "vl-core/src/tracker.h"
#include "vl-win/src/events.h"
#include "vl-win/src/runtime.h"
#include "vl-win/src/runtime_internal.h"
#include "vl-win/src/sys/sim/sim_desktop.h"
#include "vl-win/src/sys/os.h"

namespace {

using vl::InputEvent;

std::string describe(const std::optional<InputEvent>& e) {
    if (!e) return "idle";
    switch (e->tag()) {
        case InputEvent::kChar: {
            const char32_t c = e->get<InputEvent::Char>()->c;
            if (c > 0x20) return "char " + vl::to_utf8(c);
            char code[16];
            std::snprintf(code, sizeof code, "char U+%04X", static_cast<unsigned>(c));
            return code;
        }
        case InputEvent::kKey: return "key " + std::string(vl::edit_key_name(e->get<InputEvent::Key>()->key));
        case InputEvent::kClick: return "click";
        default: return "event " + std::to_string(static_cast<unsigned>(e->tag()));
    }
}

std::optional<vl::EditKey> key_by_name(std::string_view name) {
    for (std::uint8_t k = 0; k < vl::kEditKeyCount; ++k)
        if (vl::edit_key_name(static_cast<vl::EditKey>(k)) == name) return static_cast<vl::EditKey>(k);
    return std::nullopt;
}

void print_file(const char* name, const vl::win::WordFileResult& r) {
    if (!r.read)
        std::printf("%-12s not read\n", name);
    else
        std::printf("%-12s %zu entries, %zu skipped lines\n", name, r.entries, r.skipped);
}

int run_runtime(const vl::cli::Args& in) {
    vl::cli::Args args = in;
    const std::optional<std::string> data = vl::cli::take_option(args, "--data");
    const std::filesystem::path dict = vl::cli::dict_dir(args);
    const bool diag = vl::cli::take_flag(args, "--diag");
    if (!data || !args.empty()) {
        std::cerr << "usage: velmora-cli runtime --data DIR [--dict DIR] [--diag] < EVENTS\n";
        return 2;
    }
    const std::filesystem::path data_dir = vl::sys::path_from_utf8(*data);
    if (!vl::sys::create_folders(data_dir).ok()) {
        std::cerr << "velmora-cli runtime: cannot create the data folder " << *data << "\n";
        return 1;
    }

    // Lives until the process ends, as the runtime's threads do.
    auto* desk = new vl::sys::SimDesktop();
    const auto notepad = desk->window(desk->process("notepad.exe"), u"Notepad");
    desk->focus(desk->edit(notepad, u"Edit"));

    std::mutex out_lock;
    vl::win::RuntimeConfig config;
    config.data_dir = data_dir;
    config.diagnostics = diag;
    config.on_event = [&out_lock](vl::AppEvent e) {
        std::lock_guard lock(out_lock);
        std::printf("notice %zu\n", e.tag());
    };
    vl::win::detail::StartOptions options;
    options.tracker_call = [&out_lock](vl::win::EngineState& s, vl::Platform& p, const std::optional<InputEvent>& e) {
        {
            std::lock_guard lock(out_lock);
            std::printf("%6llu ms  %s\n", static_cast<unsigned long long>(p.now_ms()), describe(e).c_str());
        }
        vl::handle_event(s.engine, s.tracker, p, e);
    };
    const std::shared_ptr<vl::win::Runtime> rt =
        vl::win::detail::start_runtime_with(dict, std::move(config), std::move(options));

    {
        std::lock_guard lock(out_lock);
        const vl::win::WordFilesReport& r = rt->word_files;
        print_file("personal.txt", r.personal);
        print_file("learned.txt", r.learned);
        print_file("words.tsv", r.words);
        print_file("edits.tsv", r.edits);
        std::printf("kept from history: %zu words\n", r.kept_from_history);
        std::fflush(stdout);
    }

    std::istringstream lines(vl::cli::read_stdin());
    std::string line;
    int status = 0;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const std::size_t space = line.find(' ');
        const std::string verb = line.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        if (verb == "char") {
            for (char32_t c : vl::code_points(rest)) vl::win::push_event(*rt, InputEvent::Char{c});
        } else if (verb == "key" && key_by_name(rest)) {
            vl::win::push_event(*rt, InputEvent::Key{*key_by_name(rest)});
        } else if (verb == "click") {
            vl::win::push_event(*rt, InputEvent::Click{});
        } else if (verb == "wait") {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::strtoul(rest.c_str(), nullptr, 10)));
        } else {
            std::lock_guard lock(out_lock);
            std::fprintf(stderr, "velmora-cli runtime: not an event line: %s\n", line.c_str());
            status = 2;
        }
    }
    // Let the engine thread take what is queued, then save the counts as the application
    // does at exit.
    for (;;) {
        {
            std::lock_guard lock(rt->queue_lock);
            if (rt->queue.empty() && !rt->engine_busy.load()) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    vl::win::flush_word_stats(*rt);
    {
        std::lock_guard lock(out_lock);
        std::size_t words = 0;
        {
            std::lock_guard stats(rt->word_stats.lock);
            words = rt->word_stats.stats.counts.size();
        }
        std::printf("word statistics flushed: %zu words\n", words);
        std::fflush(stdout);
        std::fflush(stderr);
        // The runtime's threads are never joined; the process ends under them.
        vl::sys::exit_process_now(status);
    }
}

}  // namespace

VL_CLI_COMMAND("runtime",
               "runtime --data DIR [--dict DIR] [--diag] < EVENTS   run the runtime on a simulated desktop: "
               "char TEXT, key NAME, click, wait MS",
               run_runtime);
