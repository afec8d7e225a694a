// velmora-cli desktop [--dict DIR] [--layout en|ru] [--class NAME] [--key-ms N] [--trace]
//                     [--pro [--latency MS] [--reply ANSWER|=|!CODE|-]... | [--api HOST --ca FILE]]:
// a simulated Notepad with the runtime on it. Each character of standard input is pressed
// physically as the key that types it on QWERTY, else on ЙЦУКЕН, so the window's layout
// decides what it types; a line feed is Enter, a tab Tab, U+0008 Backspace and U+0010 a
// one-second pause (as velmora-cli type takes them); U+0006 presses the fix_word hotkey,
// U+0014 the toggle_correction hotkey and U+001A Ctrl+Z; carriage returns are ignored.
// Prints the field and the layout; --trace adds the hook calls, engine turns, injections
// and correction.log lines, with their times.
// --pro turns proofreading on. Each request then goes to the in-process stand-in
// services, or to the host named by --api (device key from VL_API_KEY, --ca the
// authority to trust); with --reply the requests are answered in turn by the script
// instead, --latency MS (300) after the request: the corrected sentence, "=" the
// sentence unchanged (also beyond the script), "!CODE" a service error, "-" no answer
// ever. The requests and replies are printed with their times.
// velmora-cli desktop --field edit|browser|document|login|password --probe [--type KEYS]
// shows instead a field of that kind as UI Automation sees it (see cmd_uia.cpp).
#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include "cli.h"
#include "vl-app/src/pro/pro_requests.h"
#include "vl-core/src/keymap.h"
#include "vl-core/src/keys.h"
#include "vl-core/src/text.h"
#include "vl-core/src/tracker.h"
#include "vl-win/src/events.h"
#include "vl-win/src/runtime.h"
#include "vl-win/src/runtime_internal.h"
#include "vl-win/src/runtime_ops.h"
#include "vl-win/src/sys/os.h"
#include "vl-win/src/sys/sim/sim_console_keys.h"
#include "vl-win/src/sys/sim/sim_desktop.h"
#include "vl-win/src/utf16.h"
#ifndef _WIN32
#include "vl-net/fake/fake_services.h"
#endif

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

constexpr std::uint64_t kLongestLatencyMs = 60000;
constexpr auto kSettleLimit = std::chrono::seconds(20);  // proofreading left unsettled after this is a fault

// The application's part of Pro mode, as far as the desktop needs it: each request the
// runtime hands out is answered on a thread of its own, by the script or the service,
// and the reply goes into the engine queue.
struct DesktopPro {
    std::vector<std::string> script;
    std::uint64_t latency = 300;
    std::shared_ptr<vl::ApiClient> client;  // none: the script answers
    std::string key;
    std::atomic<vl::win::Runtime*> runtime{nullptr};
    std::atomic<int> coming{0};  // replies still to arrive
    std::atomic<std::size_t> seen{0};
    std::mutex lock;
    std::vector<std::pair<std::chrono::nanoseconds, std::string>> lines;

    void note(std::string line) {
        std::lock_guard guard(lock);
        lines.emplace_back(vl::sys::os().now(), std::move(line));
    }
    void deliver(vl::ProofreadReply reply, std::chrono::nanoseconds asked) {
        const vl::ProofreadAnswer* a = reply.answer();
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(vl::sys::os().now() - asked);
        note("reply #" + std::to_string(reply.id) + ": " + (a ? a->answer : "error " + reply.error()->error) + " (" +
             std::to_string(took.count()) + " ms)");
        vl::win::push_event(*runtime.load(), vl::InputEvent::ProofreadReply{std::move(reply)});
        --coming;
    }
    void on_request(vl::ProofreadRequest request) {
        const std::size_t n = seen++;
        note("request #" + std::to_string(request.id) + ": " + request.text);
        const auto asked = vl::sys::os().now();
        if (client) {
            ++coming;
            std::thread([this, request = std::move(request), asked]() mutable {
                vl::run_proofread_request(std::move(request), vl::correct_url(*client), key, client,
                                          [this, asked](vl::ProofreadReply r) { deliver(std::move(r), asked); });
            }).detach();
            return;
        }
        const std::string line = n < script.size() ? script[n] : "=";
        if (line == "-") return;  // never answered
        vl::ProofreadReply reply;
        reply.id = request.id;
        reply.elapsed = latency;
        if (!line.empty() && line[0] == '!')
            reply.result = vl::ProofreadError{line.substr(1)};
        else
            reply.result = vl::ProofreadAnswer{line == "=" ? request.text : line, "script"};
        ++coming;
        std::thread([this, reply = std::move(reply), asked]() mutable {
            std::this_thread::sleep_for(std::chrono::milliseconds(latency));
            deliver(std::move(reply), asked);
        }).detach();
    }
};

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
    const std::filesystem::path dict = vl::cli::dict_dir(args);
    const std::string layout = vl::cli::take_option(args, "--layout").value_or("en");
    const std::string cls = vl::cli::take_option(args, "--class").value_or("Edit");
    const std::string key_ms = vl::cli::take_option(args, "--key-ms").value_or("30");
    const bool trace = vl::cli::take_flag(args, "--trace");
    const bool pro_on = vl::cli::take_flag(args, "--pro");
    // Lives until the process ends, as the request threads do.
    auto* pro = new DesktopPro();
    bool bad_latency = false;
    if (auto latency = vl::cli::take_option(args, "--latency")) {
        const char* first = latency->data();
        const char* last = first + latency->size();
        const auto [stop, err] = std::from_chars(first, last, pro->latency);
        bad_latency = latency->empty() || err != std::errc() || stop != last || pro->latency > kLongestLatencyMs;
    }
    while (auto reply = vl::cli::take_option(args, "--reply")) pro->script.push_back(*reply);
    const auto api_host = vl::cli::take_host(args, "--api");
    const auto ca = vl::cli::take_option(args, "--ca");
    char* end = nullptr;
    const unsigned long gap_ms = std::strtoul(key_ms.c_str(), &end, 10);
    if (!args.empty() || (layout != "en" && layout != "ru") || key_ms.empty() || *end != '\0' || gap_ms > 10000 ||
        bad_latency || (!pro_on && (api_host || ca || !pro->script.empty())) || (ca && !api_host) ||
        (api_host && !pro->script.empty())) {
        std::cerr << "usage: velmora-cli desktop [--dict DIR] [--layout en|ru] [--class NAME] [--key-ms N] [--trace]"
                     " [--pro [--latency MS] [--reply ANSWER|=|!CODE|-]... | [--api HOST [--ca FILE]]] < TEXT\n";
        return 2;
    }
#ifndef _WIN32
    // Lives until the process ends: request threads may still use it.
    static std::unique_ptr<vl::fake::FakeServices> stand_in;
#endif
    if (pro_on && pro->script.empty()) {
        vl::NetConfig net;
        if (api_host) {
            net.endpoints.api_host = *api_host;
            if (ca) net.trust.ca_file = *ca;
            const char* key = std::getenv("VL_API_KEY");
            pro->key = key ? key : "";
        } else {
#ifndef _WIN32
            stand_in = std::make_unique<vl::fake::FakeServices>();
            pro->key = "dk-desktop-pro";
            stand_in->api().add_device_key(pro->key);
            net = stand_in->net_config();
#else
            std::cerr << "velmora-cli desktop: --pro needs --api HOST or --reply here\n";
            return 2;
#endif
        }
        pro->client = std::make_shared<vl::ApiClient>(net);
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
    config.hotkeys = vl::hotkey_chords(vl::default_keymap());
    if (pro_on)
        config.on_event = [pro](vl::AppEvent e) {
            if (auto* r = std::get_if<vl::AppEvent::Proofread>(&e.value)) pro->on_request(std::move(r->request));
        };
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
    pro->runtime.store(rt.get());
    if (pro_on) vl::win::set_pro_mode(*rt, true);

    // With proofreading, also until no reply is coming, no Enter or Tab is held and no
    // answer or check waits; a run that never gets there fails.
    bool settled = true;
    auto proofreading_busy = [&] {
        if (!pro_on) return false;
        if (pro->coming.load() > 0 || rt->enter_tab_held.load()) return true;
        std::lock_guard lock(rt->engine_lock);
        const auto& p = rt->state.tracker.proofread;
        return !p.answers.empty() || p.check_at.has_value();
    };
    auto quiet = [&](bool whole) {
        const auto since = Clock::now();
        for (int stable = 0; stable < 3;) {
            desk->settle();
            bool busy;
            {
                std::lock_guard lock(rt->queue_lock);
                busy = !rt->queue.empty() || rt->engine_busy.load() || rt->hold_input.load();
            }
            if (!busy && whole) busy = proofreading_busy();
            if (busy && whole && Clock::now() - since > kSettleLimit) {
                settled = false;
                return;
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
            quiet(false);
            std::this_thread::sleep_for(std::chrono::seconds(1));
            continue;
        }
        std::optional<std::uint64_t> chord;
        {
            std::shared_lock lock(rt->hotkeys_lock);
            chord = vl::sys::console_chord(c, rt->hotkeys);
        }
        if (chord) {
            if (!vl::sys::press_chord(*desk, *chord)) {
                std::cerr << "velmora-cli desktop: that hotkey is not bound\n";
                status = 2;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(gap_ms));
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
    quiet(true);

    std::lock_guard lock(out);
    if (pro_on) {
        std::lock_guard guard(pro->lock);
        for (const auto& [at, line] : pro->lines) std::printf("%s  %s\n", ms_of(at, t0).c_str(), line.c_str());
    }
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
    if (!settled) {
        std::fprintf(stderr, "velmora-cli desktop: proofreading did not settle within %lld s\n",
                     static_cast<long long>(kSettleLimit.count()));
        status = 1;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    std::filesystem::remove_all(data, ec);
    // The runtime's threads are never joined; the process ends under them.
#ifndef _WIN32
    // The process ends without destructors: the stand-in's folder would stay behind.
    if (stand_in) stand_in->server().remove_temp_folder();
#endif
    vl::sys::exit_process_now(status);
}

}  // namespace

VL_CLI_COMMAND("desktop",
               "desktop [--dict DIR] [--layout en|ru] [--class NAME] [--key-ms N] [--trace] [--pro [--latency MS] "
               "[--reply ANSWER|=|!CODE|-]... | [--api HOST [--ca FILE]]] < TEXT   type the text "
               "physically into a simulated Notepad with the runtime on it (U+0006 fix_word, U+0014 "
               "toggle_correction, U+001A Ctrl+Z); desktop --field "
               "edit|browser|document|login|password --probe [--type KEYS]   that field as UI Automation shows it",
               run_desktop);
