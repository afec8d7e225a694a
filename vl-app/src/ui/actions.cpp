#include "vl-app/src/ui/actions.h"

#include <utility>

#include "vl-app/src/settings_file.h"
#include "vl-app/src/tray.h"
#include "vl-app/src/ui/setting.h"
#include "vl-app/src/ui/state.h"
#include "vl-app/src/ui/windows.h"
#include "vl-app/src/save_notice.h"
#include "vl-core/src/fault.h"
#include "vl-core/src/keymap.h"
#include "vl-core/src/keys.h"
#include "vl-core/src/text.h"
#include "vl-win/src/logs.h"
#include "vl-win/src/runtime_ops.h"
#include "vl-win/src/sys/os.h"
#include "vl-win/src/utf16.h"

namespace vl::app {

namespace {

std::string text_of(const Json& value, const char* name) {
    if (!value.is_object()) return {};
    const auto it = value.find(name);
    return it != value.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool flag_of(const Json& value, const char* name) {
    if (!value.is_object()) return false;
    const auto it = value.find(name);
    return it != value.end() && it->is_boolean() && it->get<bool>();
}

KeyCheck accepted_check(KeymapAction action, const Binding& binding, std::string_view lang) {
    return KeyCheck{{"action", std::string(action_name(action))},
                    {"binding", binding_text(binding)},
                    {"label", binding_display_text(binding, lang)}};
}

// `sent` is the binding text as the request carried it; `refusal` is not kBindingAccepted.
KeyCheck refused_check(KeymapAction action, std::string_view sent, BindingCheck refusal, std::string_view lang) {
    KeyCheck check{{"action", std::string(action_name(action))},
                   {"binding", std::string(sent)},
                   {"problem", std::string(binding_check_name(refusal))},
                   {"other", std::string(action_name(binding_holder(refusal)))}};
    if (const std::optional<Binding> parsed = parse_binding(sent)) {
        check["label"] = binding_display_text(*parsed, lang);
        check["what"] = std::string(shortcut_class(*parsed));
    } else {
        check["label"] = std::string(sent);
        check["what"] = std::string();
    }
    return check;
}

std::string rejected_code(BindingCheck refusal) { return "key_rejected_" + std::string(binding_check_name(refusal)); }

// With the settings lock held: the changed keymap into the settings, the file and the hook.
void store_keymap(App& app, const Keymap& keymap) {
    app.settings.keys = keymap_to_settings(keymap);
    save_app_settings(app);  // a save that cannot happen is told
    // The settings lock before the runtime's chord lock, never the reverse.
    if (app.runtime) app.services.set_hotkeys(*app.runtime, hotkeys_from_settings(app.settings));
}

void replace_key_check(App& app, std::optional<KeyCheck> check) {
    std::lock_guard lock(app.key_check_lock);
    app.key_check = std::move(check);
}

void rebuild_tray(App& app) {
    if (app.shell) rebuild_tray_menu(*app.shell);
}

void key_set(App& app, std::string_view value) {
    const Json request = parse_outside_json(value);
    // Not JSON, not an object, or an "action" that is no text or no action's name.
    const KeymapAction action = action_from_name(text_of(request, "action"));
    if (action == KeymapAction::none) {
        app.log_code("key_bad_request");
        return;
    }
    const std::string sent = text_of(request, "binding");
    const bool swap = flag_of(request, "swap");
    KeyCheck check;
    bool changed = false;
    {
        std::lock_guard lock(app.settings_lock);
        const std::string lang = app.settings.lang;
        Keymap keymap = keymap_from_settings(app.settings.keys);
        const std::optional<Binding> binding = parse_binding(sent);
        const BindingCheck outcome = binding ? rebind_action(keymap, action, *binding, swap) : kBindingUnknown;
        if (outcome == kBindingAccepted) {
            store_keymap(app, keymap);
            // Follows the request, not whether another action moved.
            app.log_code(swap ? "key_swapped" : "key_set");
            check = accepted_check(action, *binding, lang);
            changed = true;
        } else {
            app.log_code(rejected_code(outcome));
            check = refused_check(action, sent, outcome, lang);
        }
    }
    replace_key_check(app, std::move(check));
    if (changed) rebuild_tray(app);  // the menu shows the hotkeys
}

void key_reset(App& app, std::string_view value) {
    const KeymapAction action = action_from_name(value);
    if (action == KeymapAction::none) {
        app.log_code("key_bad_request");
        return;
    }
    reset_keys(app, static_cast<std::uint8_t>(action));
}

void tray_pin(App& app) {
    std::string error;
    if (const std::optional<std::string> exe = app.services.exe_path()) {
        error = app.services.pin_tray_icon(*exe);
        if (error.empty()) {
            app.log_code("tray_pin_shown");
            return;
        }
    } else {
        error = no_exe_error();
    }
    app.log_code("tray_pin_failed_" + error);
    {
        auto state = lock_account(*app.account);
        if (state->login_view && state->login_view->is_object()) (*state->login_view)["pinFailed"] = 1;
    }
    // The user can still pin the icon by hand.
    open_or_log(app, "ms-settings:taskbar");
}

void skip_browse(App& app, std::string_view value) {
    const Json request = parse_outside_json(value);
    std::string title = text_of(request, "title");
    std::string kind = text_of(request, "kind");
    std::optional<std::uintptr_t> owner;
    if (app.shell) {
        if (auto settings = app.shell->window("settings")) owner = settings->native_handle();
    }
    // The dialog blocks until the user answers: never on the command thread.
    spawn_thread([self = app.shared_from_this(), owner, title = std::move(title), kind = std::move(kind)] {
        pick_skip_app(*self, owner, title, kind);
    }).detach();
}

void show_window(App& app, std::string_view section) {
    if (!app.shell) return;
    hide_panel(*app.shell);
    open_settings_section(*app.shell, section.empty() ? std::string("home") : std::string(section));
}

void open_data_file(App& app, std::string_view name) { open_or_log(app, path_text(app, app.data_dir / name)); }

using Action = void (*)(App&, std::string_view value);

struct NamedAction {
    std::string_view name;
    Action run;
};

// Compared in this order; the first match runs.
constexpr NamedAction kActions[] = {
    {"keySet", key_set},
    {"trayPin", [](App& app, std::string_view) { tray_pin(app); }},
    {"addWord", [](App& app, std::string_view word) { (void)win::add_word(*app.runtime, word); }},
    {"openSite",
     [](App& app, std::string_view) { open_or_log(app, app.services.net.endpoints.site_url("")); }},
    {"keyReset", key_reset},
    {"updateGo", [](App& app, std::string_view) { (void)app.update_tx.send(true); }},
    {"openFolder", [](App& app, std::string_view) { open_or_log(app, path_text(app, app.data_dir)); }},
    {"skipBrowse", skip_browse},
    {"keyCapture", [](App& app, std::string_view v) { win::pause_correction(*app.runtime, v == "1"); }},
    {"keyDismiss", [](App& app, std::string_view) { replace_key_check(app, std::nullopt); }},
    {"showWindow", show_window},
    {"keyResetAll", [](App& app, std::string_view) { reset_keys(app, 255); }},
    {"updateCheck", [](App& app, std::string_view) { (void)app.update_tx.send(false); }},
    {"openVoiceLog", [](App& app, std::string_view) { open_data_file(app, "voice.log"); }},
    {"voiceDetails", [](App& app, std::string_view) { open_data_file(app, "voice.log"); }},
    {"openDictionary", [](App& app, std::string_view) { open_data_file(app, "personal.txt"); }},
    {"trayPinSettings", [](App& app, std::string_view) { open_or_log(app, "ms-settings:taskbar"); }},
    {"openTranslateLog", [](App& app, std::string_view) { open_data_file(app, "translate.log"); }},
};

}  // namespace

void run_ui_action(App& app, std::string_view name, std::string_view value, std::string_view) {
    for (const NamedAction& a : kActions) {
        if (a.name == name) {
            a.run(app, value);
            return;
        }
    }
    if (name.starts_with("login") || name.starts_with("account")) {
        // A worker that has ended drops the action unseen.
        (void)app.account_tx.send(AccountMsg::action(std::string(name), std::string(value)));
        return;
    }
    app.log_code("ui_unknown_action");
}

void reset_keys(App& app, std::uint8_t which) {
    constexpr std::uint8_t kAll = 255;
    if (which != kAll && action_name(static_cast<KeymapAction>(which)).empty()) return;
    std::optional<KeyCheck> refusal;
    {
        std::lock_guard lock(app.settings_lock);
        Keymap keymap = keymap_from_settings(app.settings.keys);
        if (which == kAll) {
            reset_keymap(keymap);
        } else {
            // The action that holds the default takes the former binding, so no two actions
            // ever share a chord.
            const auto action = static_cast<KeymapAction>(which);
            const Binding fallback = default_binding(action);
            const BindingCheck outcome = rebind_action(keymap, action, fallback, /*swap=*/true);
            if (outcome != kBindingAccepted) {
                app.log_code(rejected_code(outcome));
                refusal = refused_check(action, binding_text(fallback), outcome, app.settings.lang);
            }
        }
        if (!refusal) {
            store_keymap(app, keymap);
            app.log_code(which == kAll ? "keys_reset_all" : "key_reset");
        }
    }
    const bool changed = !refusal;
    replace_key_check(app, std::move(refusal));
    if (changed) rebuild_tray(app);
}

void open_or_log(App& app, std::string_view target) {
    const std::string error = app.services.shell_open(sys::path_from_utf8(target));
    if (!error.empty()) app.log_code("ui_open_failed_" + error);
}

std::string no_exe_error() { return "no_exe"; }

std::string path_text(App& app, const fs::path& path) {
    const fs::path real = app.services.real_data_path(path);
#ifdef _WIN32
    const std::wstring& units = real.native();
    return win::utf8_from_utf16(std::u16string(units.begin(), units.end()));
#else
    // The bytes of a name are not always UTF-8 here; re-encoding marks what is not.
    std::string out;
    for (char32_t c : code_points(real.native())) append_utf8(out, c);
    return out;
#endif
}

void pick_skip_app(App& app, std::optional<std::uintptr_t> owner, const std::string& title, const std::string& kind) {
    const win::PickedApplication picked = app.services.pick_application(owner, title, kind);
    if (!picked.error.empty()) {
        app.log_code("skip_pick_failed_" + picked.error);
        return;
    }
    if (!picked.name) return;  // cancelled
    set_setting(app, "skip.add", *picked.name);
    push_ui_state(app);
}

}  // namespace vl::app
