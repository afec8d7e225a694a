// An App registered with a simulated shell, without setup's workers: the pages' state and
// the setting changes are driven directly, with every system answer and the clock in the
// test's hands and every runtime call recorded.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vl-app/src/app.h"
#include "vl-app/src/tray.h"
#include "vl-app/src/windows.h"
#include "vl-app/tests/settings_fixture.h"
#include "vl-shell/src/sim.h"
#include "vl-win/src/sys/sim/sim_desktop.h"
#include "vl-win/testsupport/runtime_testing.h"

namespace vl::test {

using namespace std::chrono_literals;

inline std::string ui_read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class UiApp {
public:
    sys::SimDesktop desktop;
    TempDir home;
    std::shared_ptr<shell::SimBackend> sim = std::make_shared<shell::SimBackend>();
    shell::Shell* shell = nullptr;
    std::shared_ptr<app::App> app = std::make_shared<app::App>();
    std::shared_ptr<win::Runtime> runtime;

    // What the system answers.
    std::atomic<bool> installed{true}, packaged{false}, autostart{false};
    std::atomic<int> tray_state{0};
    std::string autostart_error;  // what switching start with Windows answers
    app::SteadyTime now = app::SteadyTime{} + std::chrono::hours(1);

    // What reached the runtime and the system.
    std::mutex m;
    std::vector<std::string> calls;  // "options 01010002", "hotkeys", "skip a,b", "pro 1", "autostart 1", "open x"

    explicit UiApp(bool start_loop = true) {
        desktop.freeze_clock(true);
        win::testing::TestRuntimeOptions o;
        o.data_dir = home.path();
        runtime = win::testing::start_test_runtime(o);
        app->runtime = runtime;
        app->data_dir = home.path();
        app->settings = default_settings();
        auto& s = app->services;
        s.settings.log_correction = [](const std::filesystem::path& d, std::string_view c) {
            win::log_correction_to(d, c);
        };
        s.settings.protect_secret = [](std::string_view k) { return std::optional<std::string>("dpapi:" + std::string(k)); };
        s.settings.is_installed_build = [this] { return installed.load(); };
        s.unprotect_secret = [](const std::string& stored) {
            return stored.rfind("dpapi:", 0) == 0 ? stored.substr(6) : std::string();
        };
        s.packaged = [this] { return packaged.load(); };
        s.autostart_enabled = [this] { return autostart.load(); };
        s.set_autostart = [this](bool on) {
            record(std::string("autostart ") + (on ? "1" : "0"));
            if (autostart_error.empty()) autostart = on;
            return autostart_error;
        };
        s.tray_icon_state = [this](std::string_view) { return static_cast<std::uint8_t>(tray_state.load()); };
        s.exe_path = [] { return std::optional<std::string>("C:\\Program Files\\Velmora\\velmora.exe"); };
        s.real_data_path = [](const std::filesystem::path&) { return std::filesystem::path("D:/Users/u/Velmora"); };
        s.now = [this] { return now; };
        s.shell_open = [this](const std::filesystem::path& p) {
            record("open " + p.string());
            return std::string();
        };
        s.set_correction_options = [this](win::Runtime&, std::uint32_t v) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "%08x", v);
            record(std::string("options ") + buf);
        };
        s.set_hotkeys = [this](win::Runtime& rt, const HotkeyChords& chords) {
            {
                std::unique_lock lock(rt.hotkeys_lock);
                rt.hotkeys = chords;
            }
            record("hotkeys");
        };
        s.set_skip_apps = [this](win::Runtime&, std::vector<std::string> apps) {
            std::string line = "skip";
            for (const auto& a : apps) line += " " + a;
            record(line);
        };
        s.set_pro_mode = [this](win::Runtime&, bool on) { record(std::string("pro ") + (on ? "1" : "0")); };
        s.fill_defaults();
        if (!start_loop) return;
        shell::ShellConfig config;
        config.pages = std::make_shared<shell::DirPageSource>(std::filesystem::path());
        config.setup = [this](shell::Shell& sh) {
            sh.manage(app);
            return std::optional<std::string>();
        };
        shell = new shell::Shell(std::move(config), sim);  // lives on, as in the program
        app->shell = shell;
        loop_ = std::thread([this] { shell->run(); });
        shell->post_and_wait([] {});
    }
    ~UiApp() {
        win::testing::stop_runtime(runtime);
        if (shell) {
            shell->exit(0);
            loop_.join();
        }
    }

    void record(std::string line) {
        std::lock_guard lock(m);
        calls.push_back(std::move(line));
    }
    std::vector<std::string> take_calls() {
        std::lock_guard lock(m);
        return std::exchange(calls, {});
    }

    void open(const std::string& label) {
        auto built = shell->build_window(label == "settings" ? app::settings_window_attrs("dark")
                                                             : app::panel_window_attrs("dark"));
        ASSERT_TRUE(built.window) << built.error;
    }
    // The tray as setup builds it; its menu object changes with every rebuild.
    void build_tray() {
        std::optional<std::string> err;
        ASSERT_TRUE(shell->post_and_wait([&] { err = app::build_tray(*shell); }));
        ASSERT_FALSE(err) << *err;
    }
    const void* tray_menu() const {
        auto t = sim->tray("main");
        return t ? t->menu.get() : nullptr;
    }
    // The "ui" payloads each label got, in order.
    std::vector<std::string> payloads(const std::string& label) const {
        std::vector<std::string> out;
        for (const auto& e : sim->emits())
            if (e.label == label && e.event == "ui") out.push_back(e.payload);
        return out;
    }
    std::size_t ui_emits() const {
        std::size_t n = 0;
        for (const auto& e : sim->emits()) n += e.event == "ui";
        return n;
    }

private:
    std::thread loop_;
};

}  // namespace vl::test
