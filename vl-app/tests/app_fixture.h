// The application on the simulated shell and desktop: setup runs as in the program,
// with a test runtime, short intervals and a data folder of its own. The shell and its
// backend live for the rest of the process, as in the program, since detached threads
// keep a reference to them; each test ends the loop and the runtime.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "vl-app/src/app.h"
#include "vl-app/src/program.h"
#include "vl-app/tests/settings_fixture.h"
#include "vl-shell/src/sim.h"
#include "vl-win/src/sys/sim/sim_desktop.h"
#include "vl-win/src/utf16.h"
#include "vl-win/testsupport/runtime_testing.h"

namespace vl::test {

using namespace std::chrono_literals;

inline std::string read_text(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// How many times `what` stands in `text` (a log line's code, say).
inline std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Waits up to `limit` for the condition.
inline bool eventually(const std::function<bool()>& cond, std::chrono::milliseconds limit = 3000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (cond()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return cond();
}

class AppOnSim {
public:
    sys::SimDesktop desktop;
    TempDir home;
    std::shared_ptr<shell::SimBackend> sim = std::make_shared<shell::SimBackend>();
    shell::Shell* shell = nullptr;
    app::AppServices services;
    std::shared_ptr<win::Runtime> runtime;
    win::testing::TestRuntimeOptions runtime_options;
    // Set: the shell is configured as the program configures it (its exit handling too).
    std::optional<app::ProgramHooks> program;

    AppOnSim() {
        services.limits.pill_step = 20ms;
        services.limits.watchdog_every = 20ms;
        services.limits.watchdog_wait = 150ms;
        // No test waits for the periodic page refresh: it must not outlive a test.
        services.limits.ui_refresh = std::chrono::hours(1);
        services.packaged = [] { return false; };
        // No welcome window from the account worker while these tests run. Its start-up
        // rule runs at once and asks for this name last: start() waits for that, so the
        // detached worker never wakes after its test's desktop is gone.
        services.account_limits.start_delay = 0ms;
        services.account_limits.tick = std::chrono::hours(1);
        services.env = [this](std::u16string_view name) -> std::optional<std::u16string> {
            if (name == u"VL_NO_WELCOME") {
                account_started_ = true;
                return std::u16string();
            }
            return std::nullopt;
        };
        services.temp_dir = [this] { return home.path() / "tmp"; };
        services.dict_dir = home.path() / "no-dict";
        services.start_runtime = [this](const std::filesystem::path&, win::RuntimeConfig config) {
            runtime_options.data_dir = config.data_dir;
            runtime_options.on_event = config.on_event;
            runtime = win::testing::start_test_runtime(runtime_options);
            {
                std::unique_lock lock(runtime->hotkeys_lock);
                runtime->hotkeys = config.hotkeys;
            }
            return runtime;
        };
        sim->set_primary_monitor(shell::Monitor{{0, 0}, {1920, 1080}, {0, 0}, {1920, 1040}, 1.0});
        sim->native_windows([this](const shell::WindowAttrs& a) {
            sys::SimWindowOptions o;
            o.cls = u"VelmoraWindow";
            o.style = a.visible ? sys::kWsVisible : 0;
            o.rect = sys::Rect{0, 0, static_cast<std::int32_t>(a.width), static_cast<std::int32_t>(a.height)};
            return desktop.window(desktop.self(), win::utf16_units(a.title), o);
        });
    }

    // Setup as the program runs it; false when it failed.
    bool start() {
        shell::ShellConfig config;
        config.pages = std::make_shared<shell::DirPageSource>(std::filesystem::path());
        config.setup = [this](shell::Shell& s) { return app::setup_app(s, home.path(), services); };
        if (program) config = app::program_shell_config(home.path(), services, config.pages, *program);
        shell = new shell::Shell(std::move(config), sim);  // lives on: detached threads refer to it
        loop_ = std::thread([this] { code_.set_value(shell->run()); });
        if (!shell->post_and_wait([] {}) || !app()) return false;
        return eventually([this] { return account_started_.load(); });
    }

    std::shared_ptr<app::App> app() const { return shell ? app::app_of(*shell) : nullptr; }
    std::filesystem::path log() const { return home.path() / "correction.log"; }

    ~AppOnSim() {
        win::testing::stop_runtime(runtime);
        if (shell) {
            shell->exit(0);
            loop_.join();
            // The update thread ends with its channel: no first check after the test.
            if (auto a = app()) a->update_tx = Sender<bool>();
            // The pill's caret threads see the ended loop within a step.
            std::this_thread::sleep_for(services.limits.pill_step * 4);
        }
    }

private:
    std::atomic<bool> account_started_{false};
    std::thread loop_;
    std::promise<int> code_;
};

}  // namespace vl::test
