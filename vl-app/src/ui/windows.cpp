#include "vl-app/src/ui/windows.h"

#include <cmath>
#include <limits>
#include <mutex>
#include <set>

#include "vl-app/src/ui/router.h"
#include "vl-app/src/windows.h"
#include "vl-core/src/fault.h"
#include "vl-win/src/logs.h"
#include "vl-win/src/runtime_ops.h"

namespace vl::app {

namespace {

std::string theme_of(shell::Shell& shell) {
    auto app = app_of(shell);
    if (!app) return "dark";
    std::lock_guard lock(app->settings_lock);
    return app->settings.theme;
}

void log_line(shell::Shell& shell, std::string_view code) {
    if (auto app = app_of(shell)) win::log_correction(*app->runtime, code);
}

// Labels whose creation thread is under way: a second quick request leaves the build to
// the first instead of failing a second build of the same label.
std::mutex g_creating_lock;
std::set<std::string> g_creating;

template <class Body>
void start_creation(const std::string& label, Body body) {
    {
        std::lock_guard lock(g_creating_lock);
        if (!g_creating.insert(label).second) return;
    }
    auto done = [label] {
        std::lock_guard lock(g_creating_lock);
        g_creating.erase(label);
    };
    try {
        spawn_thread([body = std::move(body), done]() mutable {
            body();
            done();
        }).detach();
    } catch (...) {
        done();
    }
}

}  // namespace

bool show_in_browser_instead(shell::Shell& shell, shell::Window& window) {
    if (!shell.page_view_problem()) return false;
    (void)shell.open_in_browser(window.url());
    return true;
}

void show_settings_window(shell::Shell& shell) {
    if (auto w = shell.window("settings")) {
        if (show_in_browser_instead(shell, *w)) return;
        (void)w->unminimize();
        (void)w->show();
        (void)w->focus();
        return;
    }
    start_creation("settings", [&shell] { create_settings_window(shell); });
}

void open_settings_section(shell::Shell& shell, const std::string& section) {
    const std::shared_ptr<App> app = app_of(shell);
    if (shell.window("settings") && (!app || app->settings_page_ready)) {
        show_settings_window(shell);
        emit_ui(shell, Json{{"op", "section"}, {"section", section}});
        return;
    }
    if (app) {
        std::lock_guard lock(app->pending_section_lock);
        app->pending_section = section;
    }
    show_settings_window(shell);
}

void open_panel_window(shell::Shell& shell) {
    // Two quick clicks: the second leaves the build to the first.
    start_creation("panel", [&shell] { create_panel_window(shell); });
}

void hide_panel(shell::Shell& shell) {
    if (auto w = shell.window("panel")) (void)w->hide();
}

void show_result(shell::Shell& shell, const std::string& title, const std::string& lead, const std::string& text) {
    if (auto app = app_of(shell)) {
        std::lock_guard lock(app->result_lock);
        app->result_view = ResultView{title, lead, text};
    }
    if (auto w = shell.window("result")) {
        // The page fetches the new content itself; the user's field keeps the focus.
        (void)shell.emit("result", "result", "null");
        if (!show_in_browser_instead(shell, *w)) (void)w->show();
        return;
    }
    start_creation("result", [&shell, title] { create_result_window(shell, title); });
}

std::int32_t panel_inset(double scale) {
    const double inset = 12.0 * scale;
    if (std::isnan(inset)) return 0;
    if (inset >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (inset <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(inset);  // truncated toward zero
}

void place_panel(shell::Shell& shell, shell::Window& panel) {
    auto monitor = shell.primary_monitor();
    if (!monitor) return;
    auto outer = panel.outer_size();
    if (!outer) return;
    // 32-bit signed arithmetic, wrapping as the system's coordinates do.
    auto wrap = [](std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); };
    const std::int32_t inset = panel_inset(monitor->scale);
    const std::int32_t x = wrap(static_cast<std::int64_t>(monitor->work_position.x) +
                                static_cast<std::int32_t>(monitor->work_size.width) -
                                static_cast<std::int32_t>(outer->width) - inset);
    const std::int32_t y = wrap(static_cast<std::int64_t>(monitor->work_position.y) +
                                static_cast<std::int32_t>(monitor->work_size.height) -
                                static_cast<std::int32_t>(outer->height) - inset);
    (void)panel.set_position(shell::Position{x, y});
}

void create_settings_window(shell::Shell& shell) {
    if (shell.window("settings")) return;
    if (auto app = app_of(shell)) app->settings_page_ready = false;  // a new page, not yet listening
    auto built = shell.build_window(settings_window_attrs(theme_of(shell)));
    if (!built.window) {
        log_line(shell, "settings_window_failed");
        return;
    }
    built.window->on_event([&shell](shell::WindowEvent e) { on_settings_window_event(shell, e); });
    (void)show_in_browser_instead(shell, *built.window);
}

void create_panel_window(shell::Shell& shell) {
    if (shell.window("panel")) return;
    auto built = shell.build_window(panel_window_attrs(theme_of(shell)));
    if (!built.window) {
        log_line(shell, "panel_window_failed");
        return;
    }
    if (show_in_browser_instead(shell, *built.window)) return;
    place_panel(shell, *built.window);
    (void)built.window->show();
    (void)built.window->focus();
}

void create_result_window(shell::Shell& shell, const std::string& title) {
    if (shell.window("result")) return;
    auto built = shell.build_window(result_window_attrs(title, theme_of(shell)));
    if (!built.window) {
        log_line(shell, "result_window_failed");
        return;
    }
    (void)show_in_browser_instead(shell, *built.window);
}

void on_settings_window_event(shell::Shell& shell, shell::WindowEvent event) {
    if (event != shell::WindowEvent::destroyed) return;
    auto app = app_of(shell);
    if (!app) return;
    win::pause_correction(*app->runtime, false);
    {
        std::lock_guard lock(app->key_check_lock);
        app->key_check.reset();
    }
    auto account = app->account->lock();
    if (account->login_view && account->login_view->is_object()) {
        const auto step = account->login_view->find("step");
        if (step != account->login_view->end() && step->is_string() && step->get<std::string>() == "done") {
            account->login_view.reset();
            account->expires_at.reset();
            account->resend_at.reset();
        }
    }
}

}  // namespace vl::app
