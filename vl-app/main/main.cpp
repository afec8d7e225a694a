// The process's entry: data folder, fault handler, single instance, the context on a
// thread with a large stack, then the shell's event loop on the main thread until an
// exit request with a code ends the process.
//
// On Linux the program runs on the simulated desktop: a Notepad window whose Edit field
// has the focus, the runtime on it, the stand-in services in-process, and a console on
// standard input that plays the tray and the keyboard.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <thread>

#include "vl-app/src/app.h"
#include "vl-app/src/app_context.h"
#include "vl-app/src/context_pages.h"
#include "vl-app/src/pages.h"
#include "vl-app/src/startup.h"
#include "vl-core/src/fault.h"
#include "vl-net/src/net.h"
#include "vl-shell/src/instance.h"
#include "vl-shell/src/system_backend.h"
#include "vl-win/src/logs.h"
#include "vl-win/src/runtime.h"
#include "vl-win/src/sys/os.h"
#include "vl-win/src/sys/dpi.h"

#if !defined(_WIN32)
#include "vl-app/main/console.h"
#include "vl-net/fake/fake_services.h"
#include "vl-shell/src/sim.h"
#include "vl-win/src/sys/sim/sim_desktop.h"
#include "vl-win/src/utf16.h"
#endif

namespace {

namespace fs = std::filesystem;
using namespace vl;

std::mutex g_out;
void say(const std::string& line) {
    std::lock_guard lock(g_out);
    std::cout << line << std::endl;
}

// The second launch's request: the settings window once the application is there.
void open_settings_when_ready(shell::Shell& shell) {
    for (int i = 0; i < 100; ++i) {
        if (app::app_of(shell)) {
            app::show_settings_window(shell);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

struct Options {
    std::optional<std::string> api, site, realtime;
};

Options parse_options(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--api") o.api = argv[++i];
        else if (a == "--site") o.site = argv[++i];
        else if (a == "--realtime") o.realtime = argv[++i];
    }
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    const auto started = std::chrono::steady_clock::now();
    // Caret and window coordinates are physical pixels only once this is set.
    (void)vl::sys::set_per_monitor_dpi_awareness();

    // 1-3. The data folder (created if it can be) and the fault handler.
    const fs::path data_dir = app::resolve_data_dir(app::process_env);
    std::error_code ec;
    fs::create_directories(data_dir, ec);
    app::install_panic_log(data_dir);
    const Options options = parse_options(argc, argv);

    // 4. One instance per data folder: a second launch hands over and ends with 0.
    shell::Launch mine;
    for (int i = 1; i < argc; ++i) mine.args.emplace_back(argv[i]);
    mine.cwd = fs::current_path(ec).string();
    auto guard = shell::InstanceGuard::acquire(app::kAppIdentifier, data_dir, mine);
    if (guard.outcome == shell::InstanceGuard::Outcome::handed_over) return 0;

    // 5. The context, on a thread with an 8 MiB stack.
    std::shared_ptr<shell::PageSource> pages;
    app::run_with_stack(0x800000, [&] { pages = app::context_pages(app::build_context(app::embedded_assets())); });

    app::AppServices services;
    NetConfig net;
    std::shared_ptr<shell::Backend> backend;
#if defined(_WIN32)
    shell::SystemBackendOptions backend_options;
    backend_options.data_dir = data_dir;
    backend = shell::make_system_backend(backend_options);
    (void)started;
#else
    // The simulated desktop, for the life of the process: Notepad with the focus in its
    // Edit field, the US layout, and our own windows beside it.
    static sys::SimDesktop desktop;
    const sys::Hwnd notepad = desktop.window(desktop.process("notepad.exe"), u"Notepad");
    const sys::Hwnd field = desktop.edit(notepad, u"Edit");
    desktop.focus(field);
    desktop.layout(notepad, sys::kUs);

    // The stand-in services unless real hosts are named.
    static std::unique_ptr<fake::FakeServices> stand_in;
    if (!options.api && !options.site && !options.realtime) {
        stand_in = std::make_unique<fake::FakeServices>();
        net = stand_in->net_config();  // its authority trusted for this run
    } else {
        if (options.api) net.endpoints.api_host = *options.api;
        if (options.site) net.endpoints.site_host = *options.site;
        if (options.realtime) net.endpoints.realtime_host = *options.realtime;
    }

    auto sim = std::make_shared<shell::SimBackend>();
    sim->exit_on_signals();
    sim->native_windows([](const shell::WindowAttrs& a) {
        sys::SimWindowOptions o;
        o.cls = u"VelmoraWindow";
        o.style = a.visible ? sys::kWsVisible : 0;
        o.rect = sys::Rect{0, 0, static_cast<std::int32_t>(a.width), static_cast<std::int32_t>(a.height)};
        return desktop.window(desktop.self(), win::utf16_units(a.title), o);
    });
    sim->on_window_built([started](const shell::SimBackend::WindowFacts& w) {
        say("window " + w.attrs.label + " " + w.url);
        if (w.attrs.label == "settings") {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                                  started);
            say("started in " + std::to_string(ms.count()) + " ms");
        }
    });
    backend = sim;
#endif
    services.api_base = "https://" + net.endpoints.api_host;
    services.net = net;

    // 6. The shell.
    std::unique_ptr<shell::Shell> shell_ptr;
    shell::ShellConfig config;
    config.pages = pages;
    config.setup = [data_dir, services](shell::Shell& s) -> std::optional<std::string> {
        auto err = app::setup_app(s, data_dir, services);
        if (err) {
            // The fault line that follows names no cause; this one does.
            win::log_correction_to(data_dir, "startup_failed_" + *err);
            return err;
        }
#if !defined(_WIN32)
        // The settings window at start, as the tray's "settings" opens it.
        app::show_settings_window(s);
#endif
        return std::nullopt;
    };
    config.on_command = [&shell_ptr](const std::string& label, const std::string& command, const std::string& args) {
        return app::handle_command(*shell_ptr, label, command, args);
    };
    config.on_run_event = [](shell::Shell& s, shell::RunEvent& e) {
        app::handle_run_event(e, [&s] {
            if (auto a = app::app_of(s)) {
                win::flush_word_stats(*a->runtime);
#if !defined(_WIN32)
                say("word statistics flushed");
#endif
            }
        });
    };
    try {
        shell_ptr = std::make_unique<shell::Shell>(std::move(config), backend);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Velmora could not start: %s\n", e.what());
        fault(__FILE__, __LINE__);
    }
    shell::Shell& shell = *shell_ptr;
    if (guard.guard) {
        guard.guard->listen([&shell](shell::Launch) {
            spawn_thread([&shell] { open_settings_when_ready(shell); }).detach();
        });
    }
#if !defined(_WIN32)
    app::start_console(shell, *sim, desktop, notepad, field, say);
#endif

    // 7. The loop; the process ends with the exit request's code, workers not waited for.
    const int code = shell.run();
    // Not fflush(nullptr): it would wait for stdin's lock, held by the console's read.
    std::cout.flush();
    std::fflush(stdout);
    std::fflush(stderr);
    sys::exit_process_now(code);
}
