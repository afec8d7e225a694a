// The process's entry: data folder, fault handler, single instance, the context on a
// thread with a large stack, then the shell's event loop on the main thread until an
// exit request with a code ends the process.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <thread>

#include "vl-app/src/startup.h"
#include "vl-app/src/windows.h"
#include "vl-core/src/fault.h"
#include "vl-shell/src/instance.h"
#include "vl-shell/src/sim.h"
#include "vl-shell/src/system_backend.h"
#include "vl-win/src/sys/dpi.h"

#ifndef VL_UI_DIR
#define VL_UI_DIR "ui"
#endif

namespace {

namespace fs = std::filesystem;
using namespace vl;

// Stands in for the application state until the application's setup lands: what the
// start-up and exit paths look for in the shell's store.
struct StandInApp {
    fs::path data_dir;
};

std::mutex g_out;
void say(const std::string& line) {
    std::lock_guard lock(g_out);
    std::cout << line << std::endl;
}

// The page source until the compiled-in asset table lands: the pages' folder.
std::shared_ptr<shell::PageSource> build_context() { return std::make_shared<shell::DirPageSource>(VL_UI_DIR); }

void show_settings_window(shell::Shell& shell) {
    if (auto w = shell.window("settings")) {
        w->unminimize();
        w->show();
        w->focus();
        return;
    }
    spawn_thread([&shell] {
        if (shell.window("settings")) return;
        auto built = shell.build_window(app::settings_window_attrs("dark"));
        if (!built.window) {
            auto app = shell.state<StandInApp>();
            if (app) app::append_correction_line(app->data_dir, "settings_window_failed");
        }
    }).detach();
}

void open_settings_when_ready(shell::Shell& shell) {
    for (int i = 0; i < 100; ++i) {
        if (shell.state<StandInApp>()) {
            show_settings_window(shell);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// Until the application's icons: a plain 16-pixel cyan square as an ICO entry stores
// it (bitmap header, colour rows, then the all-zero mask).
shell::IconImage stand_in_icon() {
    shell::IconImage icon;
    icon.width = icon.height = 16;
    auto put = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) icon.bytes.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xff));
    };
    put(40, 4);  // header size
    put(16, 4);  // width
    put(32, 4);  // height: colour and mask
    put(1, 2);   // planes
    put(32, 2);  // bits per pixel
    for (int i = 0; i < 6; ++i) put(0, 4);
    for (int i = 0; i < 16 * 16; ++i) put(0xff20c0e0, 4);
    for (int i = 0; i < 16; ++i) put(0, 4);
    return icon;
}

// Until the application's setup: register the state, the hidden pill and the tray with
// "settings" and "exit".
std::optional<std::string> setup_app(shell::Shell& shell, const fs::path& data_dir) {
    shell.manage(std::make_shared<StandInApp>(StandInApp{data_dir}));
    auto pill = shell.build_window(app::pill_window_attrs());
    if (!pill.window) return pill.error;
    auto menu = std::make_shared<shell::Menu>();
    menu->add_item("settings", "Settings");
    menu->add_separator();
    menu->add_item("exit", "Exit");
    shell::TrayConfig tray;
    tray.id = "main";
    tray.icon = stand_in_icon();
    tray.tooltip = app::kProductName;
    tray.menu = menu;
    tray.menu_on_left_click = false;
    tray.on_menu = [&shell](const std::string& id) {
        app::set_action_label("menu_" + id);
        if (id == "exit") shell.exit(0);
        if (id == "settings") show_settings_window(shell);
    };
    tray.on_event = [](const shell::TrayEvent& e) {
        if (e.button == shell::TrayEvent::Button::left && e.released) app::set_action_label("tray_click");
    };
    auto icon = shell.build_tray(std::move(tray));
    if (!icon.tray) return icon.error;
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    // Caret and window coordinates are physical pixels only once this is set.
    (void)vl::sys::set_per_monitor_dpi_awareness();

    // 1-3. The data folder (created if it can be) and the fault handler.
    const fs::path data_dir = app::resolve_data_dir(app::process_env);
    std::error_code ec;
    fs::create_directories(data_dir, ec);
    app::install_panic_log(data_dir);

    // 4. One instance per data folder: a second launch hands over and ends with 0.
    shell::Launch mine;
    for (int i = 1; i < argc; ++i) mine.args.emplace_back(argv[i]);
    mine.cwd = fs::current_path(ec).string();
    auto guard = shell::InstanceGuard::acquire(app::kAppIdentifier, data_dir, mine);
    if (guard.outcome == shell::InstanceGuard::Outcome::handed_over) return 0;

    // 5. The context, on a thread with an 8 MiB stack.
    std::shared_ptr<shell::PageSource> pages;
    app::run_with_stack(0x800000, [&] { pages = build_context(); });

    // 6. The shell.
    std::shared_ptr<shell::Backend> backend;
#if defined(_WIN32)
    shell::SystemBackendOptions options;
    options.data_dir = data_dir;
    backend = shell::make_system_backend(options);
#else
    // The simulated desktop: the pages open in any browser at the printed addresses.
    auto sim = std::make_shared<shell::SimBackend>();
    sim->exit_on_signals();
    sim->on_window_built([](const shell::SimBackend::WindowFacts& w) { say("window " + w.attrs.label + " " + w.url); });
    backend = sim;
#endif
    std::unique_ptr<shell::Shell> shell_ptr;
    shell::ShellConfig config;
    config.pages = pages;
    config.setup = [data_dir](shell::Shell& s) { return setup_app(s, data_dir); };
    config.on_command = [](const std::string&, const std::string&, const std::string&) {
        return shell::CommandResult::failure("not_ready");
    };
    config.on_run_event = [](shell::Shell& s, shell::RunEvent& e) {
        app::handle_run_event(e, [&s] {
            if (s.state<StandInApp>()) say("flush word stats");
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

    // 7. The loop; the process ends with the exit request's code, workers not waited for.
    const int code = shell.run();
    std::fflush(nullptr);
    std::_Exit(code);
}
