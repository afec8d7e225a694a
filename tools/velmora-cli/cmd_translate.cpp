// velmora-cli translate: one translation or smart fix by the worker, on a simulated
// desktop with a writer program whose field answers the copy and paste keys on its own
// thread, against an in-process stand-in of the services (which translates "text" into
// "[de] text"). Prints the field and the clipboard at each step, the log lines and the
// notices, and how long the capture and the whole way to the paste took.
#include <charconv>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <random>

#include "cli.h"
#include "vl-app/src/translate/standalone_services.h"
#include "vl-app/src/translate/worker.h"
#include "vl-net/fake/fake_services.h"
#include "vl-win/src/sys/sim/sim_desktop.h"
#include "vl-win/src/sys/sim/sim_target_app.h"
#include "vl-win/src/utf16.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kUsage =
    "translate [--smart-fix] [--target CODE] [--select FROM:TO] [--copy-delay MS] [--clipboard TEXT] "
    "[--lang ru|en] TEXT";

bool parse_number(std::string_view s, std::size_t& out) {
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return !s.empty() && ec == std::errc() && end == s.data() + s.size();
}

std::string quoted(const std::optional<std::string>& text) {
    if (!text) return "(no text)";
    std::string out = "\"";
    for (char c : *text) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else
            out.push_back(c);
    }
    return out + "\"";
}

std::string clipboard_view(vl::StandaloneServices& svc) {
    const vl::ClipSnapshot snap = svc.clipboard_snapshot();
    if (snap.empty()) return "(empty)";
    const auto text = svc.clipboard_text();
    return text ? quoted(text) : "(" + std::to_string(snap.size()) + " formats, no text)";
}

long long ms_since(Clock::time_point t0) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
}

int run_translate(const vl::cli::Args& input) {
    vl::cli::Args args = input;
    const bool smart_fix = vl::cli::take_flag(args, "--smart-fix");
    const std::string target = vl::cli::take_option(args, "--target").value_or("de");
    const std::string lang = vl::cli::take_option(args, "--lang").value_or("en");
    const auto select = vl::cli::take_option(args, "--select");
    const auto copy_delay = vl::cli::take_option(args, "--copy-delay");
    const auto clipboard = vl::cli::take_option(args, "--clipboard");
    if (args.size() != 1) {
        std::cerr << "usage: velmora-cli " << kUsage << "\n";
        return 2;
    }
    const std::u16string text = vl::win::utf16_units(args[0]);
    std::size_t from = text.size(), to = text.size();
    if (select) {
        const auto colon = select->find(':');
        if (colon == std::string::npos || !parse_number(std::string_view(*select).substr(0, colon), from) ||
            !parse_number(std::string_view(*select).substr(colon + 1), to) || from > to || to > text.size()) {
            std::cerr << "translate: --select wants FROM:TO within the text's " << text.size()
                      << " UTF-16 units, got \"" << *select << "\"\n";
            return 2;
        }
    }
    std::size_t delay_ms = 0;
    if (copy_delay && (!parse_number(*copy_delay, delay_ms) || delay_ms > 10000)) {
        std::cerr << "translate: --copy-delay wants milliseconds up to 10000, got \"" << *copy_delay << "\"\n";
        return 2;
    }

    const auto dir = std::filesystem::temp_directory_path() /
                     ("velmora-translate-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    int status = 0;
    {
        vl::fake::FakeServices services;
        const std::string key = "dk-cli-" + std::to_string(std::random_device{}());
        services.api().add_device_key(key);
        vl::sys::SimDesktop desk;
        const vl::sys::Hwnd window = desk.window(desk.process("writer.exe"), u"Writer");
        const vl::sys::Hwnd field = desk.edit(window, u"Edit");
        vl::sys::SimTargetApp app(desk, field);
        if (delay_ms > 0) app.script_delays('C', {std::chrono::milliseconds(delay_ms)});
        desk.focus(field);
        desk.set_text(field, text);
        desk.select(field, from, to);

        vl::Settings settings = vl::default_settings();
        settings.lang = lang;
        settings.translate.target = target;
        settings.account.device_key = vl::protect_device_key(key).value_or("");
        vl::StandaloneServices svc(dir, settings);
        if (clipboard) svc.set_clipboard_text(*clipboard);
        auto client = std::make_shared<vl::ApiClient>(services.net_config());
        auto [tx, rx] = vl::make_channel<vl::TranslateMsg>();
        vl::TranslateWorker worker(svc, client, tx);

        std::cout << "field before: " << quoted(vl::win::utf8_from_utf16(text)) << " selected " << from << ":" << to
                  << "\n";
        std::cout << "clipboard before: " << clipboard_view(svc) << "\n";
        const auto t0 = Clock::now();
        worker.handle(vl::TranslateMsg{vl::TranslateMsg::Hotkey{smart_fix}});
        const long long capture_ms = ms_since(t0);
        bool pasted = false;
        long long paste_ms = 0;
        const auto give_up = Clock::now() + 90s;
        while ((worker.busy() || worker.restore_pending() || worker.watching()) && Clock::now() < give_up) {
            vl::TranslateMsg msg;
            if (rx.recv_for(msg, 5ms) != vl::RecvStatus::item) continue;
            const bool tick = std::holds_alternative<vl::TranslateMsg::Tick>(msg.value);
            worker.handle(std::move(msg));
            if (!pasted && worker.restore_pending() && !tick) {
                app.idle();
                paste_ms = ms_since(t0);
                pasted = true;
                std::cout << "clipboard after the paste: " << clipboard_view(svc) << "\n";
            }
        }
        app.idle();
        if (worker.busy() || worker.restore_pending() || worker.watching()) status = 1;
        std::cout << "field after: " << quoted(vl::win::utf8_from_utf16(desk.text(field))) << "\n";
        if (pasted) std::cout << "clipboard after the restore: " << clipboard_view(svc) << "\n";
        std::cout << "capture: " << capture_ms << " ms";
        if (pasted) std::cout << ", hotkey to paste: " << paste_ms << " ms";
        std::cout << "\n";
        std::cout << "translate.log:\n";
        std::ifstream log(dir / "translate.log", std::ios::binary);
        std::string line;
        while (std::getline(log, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::cout << "  " << line << "\n";
        }
        for (const vl::PillNotice& n : svc.pills()) {
            std::cout << "pill: " << n.kind << " " << quoted(n.text);
            if (n.hk) std::cout << " [" << *n.hk << "]";
            if (n.action) std::cout << " button " << quoted(n.action) << " -> " << n.act.value_or("");
            std::cout << " " << (n.duration_ms ? std::to_string(n.duration_ms) + " ms" : std::string("until replaced"))
                      << "\n";
        }
        for (const vl::ShownResult& r : svc.results())
            std::cout << "result window: " << quoted(r.title) << " " << quoted(r.lead) << " " << quoted(r.text)
                      << "\n";
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return status;
}

}  // namespace

VL_CLI_COMMAND("translate", kUsage, run_translate);
