// velmora-cli page-host: the four windows on the simulated shell, their pages served by
// the real page server, for trying pages in any browser and for the pages' tests.
// Prints one line per window ("window LABEL URL FACTS-JSON"), then "ready"; each page
// command as "invoke LABEL CMD ARGS-JSON" (answered with its label, command and args,
// with the window's facts for "window_facts", and refused with its own name as the
// code for a command beginning "fail_"). Reads lines from
// standard input: "LABEL EVENT JSON" emits, "drop LABEL" closes the window's event
// streams, "close LABEL" closes the window as its frame would; the end of input or
// SIGINT/SIGTERM ends it with 0.
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "cli.h"
#include "vl-app/src/windows.h"
#include "vl-core/src/fault.h"
#include "vl-shell/src/page_server.h"
#include "vl-shell/src/sim.h"

#ifndef VL_UI_DIR
#define VL_UI_DIR "ui"
#endif

namespace {

std::mutex g_out;

void say(const std::string& line) {
    std::lock_guard lock(g_out);
    std::cout << line << std::endl;
}

nlohmann::json facts_json(const vl::shell::SimBackend::WindowFacts& f) {
    const auto& a = f.attrs;
    nlohmann::json j = {
        {"label", a.label},          {"page", a.page},
        {"title", a.title},          {"width", a.width},
        {"height", a.height},        {"resizable", a.resizable},
        {"decorations", a.decorations}, {"always_on_top", a.always_on_top},
        {"visible", f.visible},      {"focused", f.focused},
        {"skip_taskbar", a.skip_taskbar}, {"centered", a.centered},
        {"transparent", a.transparent}, {"no_activate", a.no_activate},
        {"tool_window", a.tool_window}, {"handle", f.handle},
        {"x", f.position.x},         {"y", f.position.y},
        {"outer_width", f.outer.width}, {"outer_height", f.outer.height},
        {"scale", f.scale},
    };
    j["shadow"] = a.shadow ? nlohmann::json(*a.shadow) : nlohmann::json(nullptr);
    if (a.background) {
        char hex[10];
        std::snprintf(hex, sizeof hex, "#%02X%02X%02X%02X", a.background->r, a.background->g, a.background->b,
                      a.background->a);
        j["background"] = hex;
    } else {
        j["background"] = nullptr;
    }
    j["min_size"] = a.min_size ? nlohmann::json{a.min_size->width, a.min_size->height} : nlohmann::json(nullptr);
    return j;
}

int run_page_host(const vl::cli::Args& input) {
    vl::cli::Args args = input;
    const std::string ui = vl::cli::take_option(args, "--ui").value_or(VL_UI_DIR);
    const std::string theme = vl::cli::take_option(args, "--theme").value_or("dark");
    if (!args.empty()) {
        std::cerr << "page-host: unexpected argument '" << args.front() << "'\n";
        return 2;
    }
    auto sim = std::make_shared<vl::shell::SimBackend>();
    vl::shell::ShellConfig config;
    config.pages = std::make_shared<vl::shell::DirPageSource>(vl::cli::path_arg(ui));
    // The host stays up with every window closed, as the application does.
    config.on_run_event = [](vl::shell::Shell&, vl::shell::RunEvent& e) {
        if (!e.exit_code) e.refuse();
    };
    config.on_command = [&sim](const std::string& label, const std::string& cmd, const std::string& args_json) {
        say("invoke " + label + " " + cmd + " " + args_json);
        if (cmd.rfind("fail_", 0) == 0) return vl::shell::CommandResult::failure(cmd);
        if (cmd == "window_facts") {
            auto f = sim->window(label);
            return f ? vl::shell::CommandResult::value(facts_json(*f).dump())
                     : vl::shell::CommandResult::failure("no_window");
        }
        nlohmann::json echo = {{"label", label}, {"cmd", cmd}};
        echo["args"] = nlohmann::json::parse(args_json, nullptr, false);
        return vl::shell::CommandResult::value(echo.dump());
    };
    config.setup = [&](vl::shell::Shell& shell) -> std::optional<std::string> {
        for (const auto& attrs : {vl::app::settings_window_attrs(theme), vl::app::panel_window_attrs(theme),
                                  vl::app::pill_window_attrs(), vl::app::result_window_attrs("Velmora", theme)}) {
            auto built = shell.build_window(attrs);
            if (!built.window) return built.error;
            say("window " + attrs.label + " " + built.window->url() + " " + facts_json(*sim->window(attrs.label)).dump());
        }
        say("ready");
        // Standard input on a thread of its own, once the windows exist; its end ends
        // the host.
        vl::spawn_thread([s = &shell] {
            std::string line;
            while (std::getline(std::cin, line)) {
                if (line.empty()) continue;
                std::istringstream in(line);
                std::string label, event;
                in >> label >> event;
                if (label == "drop") {
                    s->pages().drop_streams(event);
                    say("dropped " + event);
                    continue;
                }
                if (label == "close") {
                    auto w = s->window(event);
                    say(std::string("closed ") + event + (w && w->close() ? " ok" : " failed"));
                    continue;
                }
                std::string payload;
                std::getline(in >> std::ws, payload);
                if (payload.empty()) payload = "null";
                const bool ok = s->emit(label, event, payload);
                say(std::string("emitted ") + label + " " + event + (ok ? " ok" : " failed"));
            }
            s->exit(0);
        }).detach();
        return std::nullopt;
    };

    std::unique_ptr<vl::shell::Shell> shell;
    try {
        shell = std::make_unique<vl::shell::Shell>(std::move(config), sim);
    } catch (const std::exception& e) {
        std::cerr << "page-host: " << e.what() << "\n";
        return 1;
    }
    sim->exit_on_signals();
    const int code = shell->run();
    std::cout.flush();
    // The reader may still wait on standard input: end without unwinding it.
    std::_Exit(code);
}

}  // namespace

VL_CLI_COMMAND("page-host", "page-host [--ui DIR] [--theme dark|light]: the four windows on the simulated shell; prints their URLs and the pages' commands, emits \"LABEL EVENT JSON\" lines from standard input",
               run_page_host);
