#include "vl-app/src/pages.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "vl-app/src/pill.h"
#include "vl-app/src/startup.h"
#include "vl-app/src/text_table.h"
#include "vl-app/src/windows.h"
#include "vl-core/src/fault.h"
#include "vl-win/src/logs.h"
#include "vl-win/src/sys/backend.h"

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

std::uint32_t physical(double logical, double scale) {
    const double v = std::round(logical * scale);
    if (!(v > 0)) return 0;
    return v >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(v);
}

shell::CommandResult pill_act(shell::Shell& shell, const std::string& act) {
    set_action_label("pill_act");
    auto app = app_of(shell);
    if (!app) return shell::CommandResult::value("null");
    if (act.rfind("forget:", 0) == 0) {
        const std::string word = act.substr(7);
        (void)app->services.forget_word(*app->runtime, word);
        PillRequest r;
        r.kind = "info";
        r.text = fill_text(lookup_text(app->lang(), "pill.forgot"), word);
        show_pill(shell, std::move(r), 1800);
    } else if (act.rfind("note:", 0) == 0) {
        if (!shell.window("settings")) {
            std::lock_guard lock(app->pending_note_lock);
            app->pending_note = act.substr(5);
        }
        show_settings_window(shell);
    } else if (act == "update") {
        (void)app->update_tx.send(true);
    }
    return shell::CommandResult::value("null");
}

shell::CommandResult pill_size(shell::Shell& shell, double width, double height) {
    auto w = shell.window("pill");
    if (!w) return shell::CommandResult::value("null");
    // The page's content size in logical pixels, the window's inner size in physical.
    const double scale = w->scale_factor().value_or(1.0);
    (void)w->set_inner_size(shell::Size{physical(width, scale), physical(height, scale)});
    place_pill(shell);
    return shell::CommandResult::value("null");
}

}  // namespace

shell::CommandResult handle_command(shell::Shell& shell, const std::string&, const std::string& command,
                                    const std::string& args_json) {
    const nlohmann::json args = nlohmann::json::parse(args_json, nullptr, false);
    auto text_arg = [&](const char* name) -> std::string {
        if (args.is_object() && args.contains(name) && args[name].is_string()) return args[name].get<std::string>();
        return {};
    };
    if (command == "pill_ready") return shell::CommandResult::value("null");
    if (command == "pill_act") return pill_act(shell, text_arg("act"));
    if (command == "pill_size") {
        auto num = [&](const char* name) {
            return args.is_object() && args.contains(name) && args[name].is_number() ? args[name].get<double>() : 0.0;
        };
        return pill_size(shell, num("width"), num("height"));
    }
    if (command == "ui_send" || command == "result_data" || command == "result_close") {
        return shell::CommandResult::value("null");
    }
    return shell::CommandResult::failure("unknown_command");
}

void show_settings_window(shell::Shell& shell) {
    if (auto w = shell.window("settings")) {
        (void)w->unminimize();
        (void)w->show();
        (void)w->focus();
        return;
    }
    spawn_thread([&shell] { create_settings_window(shell); }).detach();
}

void create_settings_window(shell::Shell& shell) {
    if (shell.window("settings")) return;
    auto built = shell.build_window(settings_window_attrs(theme_of(shell)));
    if (!built.window) {
        log_line(shell, "settings_window_failed");
        return;
    }
    // Closing the window ends a running key capture and forgets the last hotkey outcome.
    built.window->on_event([&shell](shell::WindowEvent e) {
        if (e != shell::WindowEvent::destroyed) return;
        auto app = app_of(shell);
        if (!app) return;
        app->runtime->pause_deadline = 0;
        std::lock_guard lock(app->key_check_lock);
        app->key_check.reset();
    });
}

void create_panel_window(shell::Shell& shell) {
    if (shell.window("panel")) return;
    auto built = shell.build_window(panel_window_attrs(theme_of(shell)));
    if (!built.window) {
        log_line(shell, "panel_window_failed");
        return;
    }
    place_panel(shell, *built.window);
    (void)built.window->show();
    (void)built.window->focus();
}

void place_panel(shell::Shell& shell, shell::Window& panel) {
    auto monitor = shell.primary_monitor();
    if (!monitor) return;
    auto outer = panel.outer_size();
    if (!outer) return;
    const double inset_f = 12.0 * monitor->scale;
    std::int32_t inset = 0;
    if (!std::isnan(inset_f)) {
        inset = inset_f >= 2147483647.0 ? std::numeric_limits<std::int32_t>::max()
                : inset_f <= -2147483648.0 ? std::numeric_limits<std::int32_t>::min()
                                           : static_cast<std::int32_t>(inset_f);
    }
    const auto x = static_cast<std::int32_t>(static_cast<std::int64_t>(monitor->work_position.x) +
                                             monitor->work_size.width - outer->width - inset);
    const auto y = static_cast<std::int32_t>(static_cast<std::int64_t>(monitor->work_position.y) +
                                             monitor->work_size.height - outer->height - inset);
    (void)panel.set_position(shell::Position{x, y});
}

void push_ui_state(shell::Shell&) {}

}  // namespace vl::app
