#include "vl-app/src/ui/router.h"

#include <cmath>

#include "vl-app/src/file_lock.h"
#include "vl-app/src/pill.h"
#include "vl-app/src/save_notice.h"
#include "vl-app/src/startup.h"
#include "vl-app/src/text_table.h"
#include "vl-app/src/ui/actions.h"
#include "vl-app/src/ui/setting.h"
#include "vl-app/src/ui/state.h"
#include "vl-app/src/ui/windows.h"
#include "vl-win/src/clipboard.h"
#include "vl-win/src/logs.h"
#include "vl-win/src/package.h"

namespace vl::app {

namespace {

const shell::CommandResult kNull = shell::CommandResult::value("null");

// A member of a page message as text: empty unless it is a JSON string.
std::string text_of(const Json& msg, const char* name) {
    if (!msg.is_object()) return {};
    const auto it = msg.find(name);
    return it != msg.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<std::string> pending_take(std::mutex& lock, std::optional<std::string>& field) {
    std::lock_guard guard(lock);
    std::optional<std::string> out = std::move(field);
    field.reset();
    return out;
}

void open_note(App& app, const std::string& id) {
    shell::Shell& shell = *app.shell;
    if (shell.window("settings") && app.settings_page_ready) {
        show_settings_window(shell);
        emit_ui(shell, Json{{"op", "section"}, {"section", "notes"}});
        push_notes(notes_page(app), id);
        return;
    }
    {
        std::lock_guard lock(app.pending_note_lock);
        app.pending_note = id;
    }
    show_settings_window(shell);
}

void pill_act(App& app, const std::string& act) {
    set_action_label("pill_act");
    if (act.rfind("note:", 0) == 0) {
        open_note(app, act.substr(5));
    } else if (act == "signin") {
        (void)app.account_tx.send(AccountMsg{AccountMsg::Action{"loginBegin", ""}});
    } else if (act == "update") {
        (void)app.update_tx.send(true);
    } else if (act == "account") {
        open_settings_section(*app.shell, "account");
    } else if (act.rfind("forget:", 0) == 0) {
        const std::string word = act.substr(7);
        if (!app.services.forget_word(*app.runtime, word)) return;
        PillRequest r;
        r.kind = "info";
        r.text = fill_text(lookup_text(app.lang(), "pill.forgot"), word);
        show_pill(*app.shell, std::move(r), 2500);
    }
}

// A size the window can take: a finite number of logical pixels above 0, at most 32767.
bool usable_size(double v) { return std::isfinite(v) && v > 0 && v <= 32767; }

void pill_size(shell::Shell& shell, double width, double height) {
    if (auto w = shell.window("pill"); w && usable_size(width) && usable_size(height)) {
        const double scale = w->scale_factor().value_or(1.0);
        auto physical = [scale](double logical) {
            const double v = std::round(logical * scale);
            if (!(v > 0)) return std::uint32_t{0};
            return v >= 4294967295.0 ? std::uint32_t{4294967295u} : static_cast<std::uint32_t>(v);
        };
        (void)w->set_inner_size(shell::Size{physical(width), physical(height)});
    }
    place_pill(shell);
}

Json result_data(App& app) {
    ResultView view;
    {
        std::lock_guard lock(app.result_lock);
        view = app.result_view;
    }
    std::lock_guard lock(app.settings_lock);
    const std::string& lang = app.settings.lang;
    return Json{{"title", view.title},
                {"lead", view.lead},
                {"text", view.text},
                {"theme", app.settings.theme},
                {"copy", std::string(lookup_text(lang, "result.copy"))},
                {"copied", std::string(lookup_text(lang, "result.copied"))},
                {"close", std::string(lookup_text(lang, "result.close"))}};
}

}  // namespace

void emit_ui(shell::Shell& shell, const Json& message) { (void)shell.emit("settings", "ui", message.dump()); }

NotesPage notes_page(App& app) {
    NotesPage page;
    page.data_dir = app.data_dir;
    std::shared_ptr<win::Runtime> runtime = app.runtime;
    page.store.log_correction = [runtime](const fs::path&, std::string_view code) {
        win::log_correction(*runtime, code);
    };
    shell::Shell* shell = app.shell;
    page.emit = [shell](std::string_view window, std::string_view event, const Json& payload) {
        (void)shell->emit(std::string(window), std::string(event), payload.dump());
    };
    page.shell_open = [](std::string_view target) -> std::optional<std::string> {
        win::Outcome r = win::shell_open(target);
        if (r.ok()) return std::nullopt;
        return r.error;
    };
    page.reveal_in_explorer = [](const fs::path& file) { win::reveal_in_explorer(file); };
    page.real_data_path = app.services.real_data_path;
    // Page messages run on the main thread: a stuck peer holding the notes lock is told
    // to the page after a short wait instead of freezing the windows.
    page.store.lock_wait = kPageLockWait;
    App* a = &app;  // the App lives as long as its shell
    page.save_failed = [a](std::string_view) { tell_save_failed(*a); };
    page.set_clipboard_text = [](std::string_view text) { return win::set_clipboard_text(text); };
    if (!app.services.net.endpoints.calendar_host.empty()) page.calendar_host = app.services.net.endpoints.calendar_host;
    return page;
}

void route_ui_message(App& app, std::string_view label, std::string_view text) {
    const Json msg = Json::parse(text, nullptr, false);
    if (msg.is_discarded()) {
        win::log_correction(*app.runtime, "ui_bad_message");
        return;
    }
    const std::string op = text_of(msg, "op");
    const std::string name = text_of(msg, "name");
    set_action_label("ui_" + op + "_" + name);
    shell::Shell& shell = *app.shell;
    if (op == "set") {
        set_setting(app, text_of(msg, "key"), text_of(msg, "value"));
        push_ui_state(app);
    } else if (op == "action") {
        run_ui_action(app, name, text_of(msg, "value"), label);
        push_ui_state(app);
    } else if (op == "note") {
        handle_note_message(notes_page(app), text_of(msg, "do"), text_of(msg, "id"), text_of(msg, "value"));
    } else if (op == "ready") {
        // Only the settings page's own "ready" collects what was kept for it: the panel
        // loading first must not take the note the pill asked to open.
        if (label == "settings") {
            app.settings_page_ready = true;
            if (auto section = pending_take(app.pending_section_lock, app.pending_section)) {
                emit_ui(shell, Json{{"op", "section"}, {"section", *section}});
            }
            if (auto note = pending_take(app.pending_note_lock, app.pending_note)) {
                emit_ui(shell, Json{{"op", "section"}, {"section", "notes"}});
                push_notes(notes_page(app), *note);
            }
        }
        push_ui_state(app);
    } else if (op == "close") {
        hide_panel(shell);
    } else {
        win::log_correction(*app.runtime, "ui_unknown_op");
        push_ui_state(app);
    }
}

shell::CommandResult handle_command(shell::Shell& shell, const std::string& label, const std::string& command,
                                    const std::string& args_json) {
    static const char* const kNames[] = {"ui_send", "pill_act", "pill_size", "pill_ready", "result_data",
                                         "result_close"};
    bool known = false;
    for (const char* n : kNames) known = known || command == n;
    if (!known) return shell::CommandResult::failure("unknown_command");

    const Json args = Json::parse(args_json, nullptr, false);
    auto text_arg = [&](const char* name) -> const Json* {
        if (!args.is_object()) return nullptr;
        const auto it = args.find(name);
        return it != args.end() && it->is_string() ? &*it : nullptr;
    };
    auto number_arg = [&](const char* name) -> std::optional<double> {
        if (!args.is_object()) return std::nullopt;
        const auto it = args.find(name);
        if (it == args.end() || !it->is_number()) return std::nullopt;
        return it->get<double>();
    };
    const shell::CommandResult bad = shell::CommandResult::failure("bad_arguments");

    auto app = app_of(shell);
    if (command == "pill_ready") return kNull;
    if (command == "ui_send") {
        const Json* msg = text_arg("msg");
        if (!msg) return bad;
        if (app) route_ui_message(*app, label, msg->get_ref<const std::string&>());
        return kNull;
    }
    if (command == "pill_act") {
        const Json* act = text_arg("act");
        if (!act) return bad;
        if (app) pill_act(*app, act->get<std::string>());
        return kNull;
    }
    if (command == "pill_size") {
        const auto w = number_arg("width"), h = number_arg("height");
        if (!w || !h) return bad;
        pill_size(shell, *w, *h);
        return kNull;
    }
    if (command == "result_data") {
        if (!app) return shell::CommandResult::value(Json{{"title", ""}, {"lead", ""}, {"text", ""}}.dump());
        return shell::CommandResult::value(result_data(*app).dump());
    }
    // result_close
    if (auto w = shell.window("result")) (void)w->close();
    return kNull;
}

}  // namespace vl::app
