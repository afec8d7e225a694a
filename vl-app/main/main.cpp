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
#include <string>
#include <thread>
#include <vector>

#include "vl-app/src/app.h"
#include "vl-app/src/program.h"
#include "vl-app/src/startup.h"
#include "vl-app/src/ui/windows.h"
#include "vl-core/src/fault.h"
#include "vl-net/src/net.h"
#include "vl-shell/src/instance.h"
#include "vl-shell/src/system_backend.h"
#include "vl-win/src/sys/os.h"
#include "vl-win/src/sys/dpi.h"

#if defined(_WIN32)
#include <windows.h>
#include <shellapi.h>

#include "vl-win/src/utf16.h"
#endif
#if !defined(_WIN32)
#include "vl-app/main/console.h"
#include "vl-app/main/sim_host.h"
#endif

namespace {

namespace fs = std::filesystem;
using namespace vl;

#if !defined(_WIN32)
std::mutex g_out;
void say(const std::string& line) {
    std::lock_guard lock(g_out);
    std::cout << line << std::endl;
}
#endif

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
    std::optional<std::string> api, site, realtime, ca;
};

Options parse_options(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--api") o.api = argv[++i];
        else if (a == "--site") o.site = argv[++i];
        else if (a == "--realtime") o.realtime = argv[++i];
        else if (a == "--ca") o.ca = argv[++i];
    }
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    const auto started = std::chrono::steady_clock::now();
    // Caret and window coordinates are physical pixels only once this is set.
    (void)vl::sys::set_per_monitor_dpi_awareness();

    // 1-3. The data folder (created if it can be) and the fault handler.
    const fs::path data_dir = app::resolve_data_dir(app::process_env, app::system_folder);
    std::error_code ec;
    fs::create_directories(data_dir, ec);
    app::install_panic_log(data_dir);
#if defined(_WIN32)
    // The narrow arguments are in the system code page: a Cyrillic --ca path or a second
    // launch's arguments would not survive it. UTF-8 made from the UTF-16 command line.
    std::vector<std::string> utf8_args;
    std::vector<char*> utf8_argv;
    if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &argc)) {
        for (int i = 0; i < argc; ++i)
            utf8_args.push_back(win::utf8_from_utf16(reinterpret_cast<const char16_t*>(wide[i])));
        LocalFree(wide);
        for (auto& a : utf8_args) utf8_argv.push_back(a.data());
        utf8_argv.push_back(nullptr);
        argv = utf8_argv.data();
    }
#endif
    const Options options = parse_options(argc, argv);

    // 4. One instance per data folder: a second launch hands over and ends with 0.
    shell::Launch mine;
    for (int i = 1; i < argc; ++i) mine.args.emplace_back(argv[i]);
    mine.cwd = sys::path_to_utf8(fs::current_path(ec));
    auto guard = shell::InstanceGuard::acquire(app::kAppIdentifier, data_dir, mine);
    if (guard.outcome == shell::InstanceGuard::Outcome::handed_over) return 0;

    // 5. The context, on a thread with an 8 MiB stack.
    std::shared_ptr<shell::PageSource> pages = app::program_pages();

    app::AppServices services;
    NetConfig net;
    std::shared_ptr<shell::Backend> backend;
    app::ProgramHooks hooks;
#if defined(_WIN32)
    shell::SystemBackendOptions backend_options;
    backend_options.data_dir = app::web_view_data_dir(app::process_env, app::system_folder, data_dir);
    backend = shell::make_system_backend(backend_options);
    (void)started;
#else
    // The simulated desktop, for the life of the process: Notepad with the focus in its
    // Edit field, the US layout, and our own windows beside it.
    static sys::SimDesktop desktop;
    const app::SimNotepad notepad = app::open_notepad(desktop);

    // The stand-in services unless real hosts are named.
    static std::unique_ptr<fake::FakeServices> stand_in;
    net = app::service_hosts(app::ServiceHosts{options.api, options.site, options.realtime, options.ca}, stand_in);

    auto sim = std::make_shared<shell::SimBackend>();
    sim->exit_on_signals();
    app::windows_on_desktop(*sim, desktop);
    sim->on_window_built([started](const shell::SimBackend::WindowFacts& w) {
        say("window " + w.attrs.label + " " + w.url);
        if (w.attrs.label == "settings") {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                                  started);
            say("started in " + std::to_string(ms.count()) + " ms");
        }
    });
    backend = sim;
    // The settings window at start, as the tray's "settings" opens it.
    hooks.after_setup = [](shell::Shell& s) { app::show_settings_window(s); };
    hooks.after_flush = [] { say("word statistics flushed"); };
#endif
    app::use_service_hosts(services, net);

    // 6. The shell.
    std::unique_ptr<shell::Shell> shell_ptr;
    try {
        shell_ptr = std::make_unique<shell::Shell>(
            app::program_shell_config(data_dir, std::move(services), std::move(pages), std::move(hooks)), backend);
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
    app::start_console(shell, *sim, desktop, notepad.window, notepad.field, say);
#endif

    // 7. The loop; the process ends with the exit request's code, workers not waited for.
    const int code = shell.run();
#if !defined(_WIN32)
    // The process ends without destructors: the stand-in's folder would stay behind.
    if (stand_in) stand_in->server().remove_temp_folder();
#endif
    // Not fflush(nullptr): it would wait for stdin's lock, held by the console's read.
    std::cout.flush();
    std::fflush(stdout);
    std::fflush(stderr);
    sys::exit_process_now(code);
}
