// velmora-cli desktop [--dict DIR] [--layout en|ru] [--class NAME] [--key-ms N] [--trace]:
// a simulated Notepad with the runtime on it. Each character of standard input is pressed
// physically as the key that types it on QWERTY, else on ЙЦУКЕН, so the window's layout
// decides what it types; a line feed is Enter, a tab Tab, U+0008 Backspace and U+0010 a
// one-second pause (as velmora-cli type takes them); carriage returns are ignored. Prints
// the field and the layout; --trace adds the hook calls, engine turns, injections and
// correction.log lines, with their times.
// velmora-cli desktop --field edit|browser|document|login|password --probe [--type KEYS]
// shows instead a field of that kind as UI Automation sees it (see cmd_uia.cpp).
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <thread>

#include "cli.h"
#include "vl-core/src/text.h"
#include "vl-core/src/tracker.h"
#include "vl-win/src/runtime.h"
#include "vl-win/src/runtime_internal.h"
#include "vl-win/src/sys/os.h"
#include "vl-win/src/sys/sim/sim_desktop.h"
#include "vl-win/src/utf16.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr char32_t kPauseMark = 0x10;

// The US character of the key that types `c`, with Shift when needed: on QWERTY first,
// then on ЙЦУКЕН; nothing when neither has it.
std::optional<char> us_key_for(char32_t c) {
    if (c == U'\n' || c == U'\t' || c == U'\b') return static_cast<char>(c);
    std::uint8_t plain[256] = {}, shifted[256] = {};
    shifted[0x10] = shifted[0xA0] = 0x80;
    for (vl::sys::Hkl layout : {vl::sys::kUs, vl::sys::kRu}) {
        for (std::uint32_t vk = 0x20; vk < 0xE0; ++vk) {
            for (const auto* state : {&plain, &shifted}) {
                const std::u16string typed = vl::sys::sim_key_text(layout, vk, *state);
                if (typed.size() != 1 || typed[0] != c) continue;
                const std::u16string us = vl::sys::sim_key_text(vl::sys::kUs, vk, *state);
                if (us.size() == 1 && us[0] < 0x80) return static_cast<char>(us[0]);
            }
        }
    }
    return std::nullopt;
}

std::string ms_of(std::chrono::nanoseconds t, std::chrono::nanoseconds start) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%7.1f ms", std::chrono::duration<double, std::milli>(t - start).count());
    return buf;
}

int run_desktop(const vl::cli::Args& in) {
    vl::cli::Args args = in;
    if (vl::cli::take_flag(args, "--probe")) {
        const std::string kind = vl::cli::take_option(args, "--field").value_or("");
        const std::optional<std::string> keys = vl::cli::take_option(args, "--type");
        if (!args.empty()) {
            std::cerr << "usage: velmora-cli desktop --field edit|browser|document|login|password --probe"
                         " [--type KEYS]\n";
            return 2;
        }
        return vl::cli::probe_uia_field(kind, keys);
    }
    const std::string dict = vl::cli::dict_dir(args);
    const std::string layout = vl::cli::take_option(args, "--layout").value_or("en");
    const std::string cls = vl::cli::take_option(args, "--class").value_or("Edit");
    const std::string key_ms = vl::cli::take_option(args, "--key-ms").value_or("30");
    const bool trace = vl::cli::take_flag(args, "--trace");
    char* end = nullptr;
    const unsigned long gap_ms = std::strtoul(key_ms.c_str(), &end, 10);
    if (!args.empty() || (layout != "en" && layout != "ru") || key_ms.empty() || *end != '\0' || gap_ms > 10000) {
        std::cerr << "usage: velmora-cli desktop [--dict DIR] [--layout en|ru] [--class NAME] [--key-ms N] [--trace]"
                     " < TEXT\n";
        return 2;
    }
    std::error_code ec;
    const std::filesystem::path data =
        std::filesystem::temp_directory_path(ec) / ("velmora-desktop-" + std::to_string(Clock::now().time_since_epoch().count()));
    if (!vl::sys::create_folders(data).ok()) {
        std::cerr << "velmora-cli desktop: cannot create a data folder in the temporary folder\n";
        return 1;
    }

    // Lives until the process ends, as the runtime's threads do.
    auto* desk = new vl::sys::SimDesktop();
    const auto window = desk->window(desk->process("notepad.exe"), u"Notepad", {u"Notepad"});
    const auto field = desk->edit(window, vl::win::utf16_units(cls));
    desk->focus(field);
    desk->layout(window, layout == "ru" ? vl::sys::kRu : vl::sys::kUs);
    const std::chrono::nanoseconds t0 = vl::sys::os().now();

    std::mutex out;
    std::vector<std::string> turns;
    vl::win::RuntimeConfig config;
    config.data_dir = data;
    vl::win::detail::StartOptions options;
    options.tracker_call = [&, trace](vl::win::EngineState& s, vl::Platform& p,
                                      const std::optional<vl::InputEvent>& e) {
        if (trace) {
            std::string what = e ? "event " + std::to_string(static_cast<unsigned>(e->tag())) : "idle";
            if (e && e->get<vl::InputEvent::Char>()) {
                const char32_t c = e->get<vl::InputEvent::Char>()->c;
                what = c > 0x20 ? "char " + vl::to_utf8(c) : "char U+" + std::to_string(static_cast<unsigned>(c));
            }
            std::lock_guard lock(out);
            turns.push_back(ms_of(vl::sys::os().now(), t0) + "  engine " + what);
        }
        vl::handle_event(s.engine, s.tracker, p, e);
    };
    const std::shared_ptr<vl::win::Runtime> rt =
        vl::win::detail::start_runtime_with(dict, std::move(config), std::move(options));
    while (!desk->keyboard_hook_installed()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    auto quiet = [&] {
        for (int stable = 0; stable < 3;) {
            desk->settle();
            bool busy;
            {
                std::lock_guard lock(rt->queue_lock);
                busy = !rt->queue.empty() || rt->engine_busy.load() || rt->hold_input.load();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(busy ? 1 : 5));
            stable = busy ? 0 : stable + 1;
        }
    };

    const std::string input = vl::cli::read_stdin();
    int status = 0;
    for (char32_t c : vl::code_points(input)) {
        if (c == U'\r') continue;
        if (c == kPauseMark) {
            quiet();
            std::this_thread::sleep_for(std::chrono::seconds(1));
            continue;
        }
        const std::optional<char> key = us_key_for(c);
        if (!key) {
            std::cerr << "velmora-cli desktop: no key types " << vl::to_utf8(c) << "\n";
            status = 2;
            continue;
        }
        desk->type(std::string_view(&*key, 1));
        std::this_thread::sleep_for(std::chrono::milliseconds(gap_ms));
    }
    quiet();

    std::lock_guard lock(out);
    if (trace) {
        std::vector<std::pair<std::chrono::nanoseconds, std::string>> lines;
        for (const auto& h : desk->hook_calls()) {
            if (!h.keyboard) continue;
            char buf[160];
            std::snprintf(buf, sizeof buf, "  hook   vk %02X %s%s %s %lld us", h.key.vk,
                          (h.key.flags & vl::sys::kLlkhfUp) ? "up" : "down",
                          h.key.extra == vl::sys::kReplayMarker ? " replay" : h.key.extra == vl::sys::kOwnInputMarker ? " own" : "",
                          h.overran ? "overran" : h.swallowed ? "swallowed" : "passed",
                          static_cast<long long>(h.duration.count()));
            lines.emplace_back(h.at, buf);
        }
        for (const auto& s : desk->sends()) {
            std::string text;
            for (const auto& k : s.inputs)
                if ((k.flags & vl::sys::kKeyUnicode) && !(k.flags & vl::sys::kKeyUp)) text += vl::win::utf8_from_utf16(std::u16string(1, static_cast<char16_t>(k.scan)));
                else if (k.vk == 8 && !(k.flags & vl::sys::kKeyUp)) text += "⌫";
            lines.emplace_back(s.at, "  inject " + std::to_string(s.inserted) + "/" + std::to_string(s.inputs.size()) +
                                         " events «" + text + "»");
        }
        std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [at, line] : lines) std::printf("%s%s\n", ms_of(at, t0).c_str(), line.c_str());
        for (const std::string& t : turns) std::printf("%s\n", t.c_str());
        const vl::sys::SysResult<std::string> log = vl::sys::read_file(data / "correction.log");
        if (log.ok()) {
            std::string text = log.value();
            std::size_t pos = 0;
            while (pos < text.size()) {
                std::size_t nl = text.find('\n', pos);
                if (nl == std::string::npos) nl = text.size();
                std::string line = text.substr(pos, nl - pos);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                std::printf("log    %s\n", line.c_str());
                pos = nl + 1;
            }
        }
    }
    std::u16string shown = desk->text(field);
    std::string text = vl::win::utf8_from_utf16(shown);
    std::string visible;
    for (char ch : text) visible += ch == '\r' ? std::string("⏎") : ch == '\n' ? std::string() : std::string(1, ch);
    std::printf("field: %s\n", visible.c_str());
    const vl::sys::Hkl hkl = desk->layout_of(window);
    std::printf("layout: %s (%08llx)\n", (hkl & 0x3FF) == 0x19 ? "ru" : (hkl & 0x3FF) == 0x09 ? "en" : "other",
                static_cast<unsigned long long>(hkl));
    std::fflush(stdout);
    std::filesystem::remove_all(data, ec);
    // The runtime's threads are never joined; the process ends under them.
    vl::sys::exit_process_now(status);
}

}  // namespace

VL_CLI_COMMAND("desktop",
               "desktop [--dict DIR] [--layout en|ru] [--class NAME] [--key-ms N] [--trace] < TEXT   type the text "
               "physically into a simulated Notepad with the runtime on it; desktop --field "
               "edit|browser|document|login|password --probe [--type KEYS]   that field as UI Automation shows it",
               run_desktop);
