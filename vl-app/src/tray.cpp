#include "vl-app/src/tray.h"

#include <algorithm>
#include <cstddef>

#include "vl-app/src/pages.h"
#include "vl-app/src/settings_file.h"
#include "vl-app/src/startup.h"
#include "vl-app/src/text_table.h"
#include "vl-app/src/save_notice.h"
#include "vl-core/src/fault.h"
#include "vl-core/src/keymap.h"
#include "vl-shell/src/icon.h"
#include "vl-win/src/events.h"
#include "vl-win/src/logs.h"
#include "vl-win/src/sys/backend.h"

namespace vl::app {

extern const unsigned char kTrayIconOn[];
extern const std::size_t kTrayIconOn_size;
extern const unsigned char kTrayIconOff[];
extern const std::size_t kTrayIconOff_size;

shell::IconImage tray_icon_from(std::string_view ico, int small_icon_width) {
    auto image = shell::choose_ico_entry(ico, std::max(16, small_icon_width));
    if (!image) ::vl::fault("icon", 0);
    return std::move(*image);
}

shell::IconImage tray_icon(bool on) {
    const std::string_view ico = on ? std::string_view(reinterpret_cast<const char*>(kTrayIconOn), kTrayIconOn_size)
                                    : std::string_view(reinterpret_cast<const char*>(kTrayIconOff), kTrayIconOff_size);
    return tray_icon_from(ico, sys::desktop().system_metric(sys::kSmCxSmIcon));
}

namespace {

std::string with_key(std::string_view text, const Keymap& keymap, std::string_view lang, KeymapAction action) {
    std::string label(text);
    label += '\t';
    label += keymap_binding(keymap, lang, action);
    return label;
}

}  // namespace

std::shared_ptr<shell::Menu> build_tray_menu(shell::Shell& shell) {
    auto app = app_of(shell);
    VL_CHECK(app != nullptr);
    const Settings s = app->settings_copy();
    const Keymap keymap = keymap_from_settings(s.keys);
    const std::string& lang = s.lang;
    auto menu = std::make_shared<shell::Menu>();
    menu->add_item("settings", std::string(lookup_text(lang, "tray.settings")));
    menu->add_separator();
    menu->add_check("dictation", with_key(lookup_text(lang, "tray.dictation"), keymap, lang, KeymapAction::dictate),
                    s.voice.enabled);
    menu->add_check("translate",
                    with_key(fill_text(lookup_text(lang, "tray.translate"), target_name(s.translate.target)), keymap,
                             lang, KeymapAction::translate),
                    s.translate.enabled);
    auto sub = menu->add_submenu("translateLang", std::string(lookup_text(lang, "tray.translateLang")));
    for (const TranslateTarget& t : kTranslateTargets) {
        auto item = std::make_shared<shell::MenuItem>();
        item->kind = shell::MenuItem::Kind::check;
        item->id = "lang:" + std::string(t.code);
        item->text = std::string(t.name);
        item->set_checked(t.code == s.translate.target);
        sub->children.push_back(std::move(item));
    }
    menu->add_check("proofread", with_key(lookup_text(lang, "tray.proofread"), keymap, lang, KeymapAction::proofread),
                    s.proofread.enabled);
    auto correction =
        menu->add_check("correction",
                        with_key(lookup_text(lang, "tray.correction"), keymap, lang, KeymapAction::toggle_correction),
                        app->runtime->enabled.load());
    menu->add_separator();
    menu->add_item("personal", std::string(lookup_text(lang, "tray.personal")));
    menu->add_separator();
    menu->add_item("exit", std::string(lookup_text(lang, "tray.exit")));
    {
        std::lock_guard lock(app->tray_item_lock);
        app->tray_correction_item = correction;
    }
    return menu;
}

void rebuild_tray_menu(shell::Shell& shell) {
    auto tray = shell.tray("main");
    if (!tray) return;
    auto menu = build_tray_menu(shell);
    if (menu) (void)tray->set_menu(menu);
}

std::optional<std::string> build_tray(shell::Shell& shell) {
    auto app = app_of(shell);
    VL_CHECK(app != nullptr);
    const std::string lang = app->lang();
    shell::TrayConfig tray;
    tray.id = "main";
    tray.icon = tray_icon(true);
    tray.tooltip = std::string(lookup_text(lang, "tray.tip"));
    tray.menu = build_tray_menu(shell);
    tray.menu_on_left_click = false;
    tray.on_event = [&shell](const shell::TrayEvent& e) { on_tray_click(shell, e); };
    tray.on_menu = [&shell](const std::string& id) { on_tray_menu(shell, id); };
    auto built = shell.build_tray(std::move(tray));
    if (!built.tray) return built.error.empty() ? std::string("tray_failed") : built.error;
    return std::nullopt;
}

void on_tray_click(shell::Shell& shell, const shell::TrayEvent& e) {
    if (e.kind != shell::TrayEvent::Kind::click || e.button != shell::TrayEvent::Button::left || !e.released) return;
    set_action_label("tray_click");
    auto panel = shell.window("panel");
    if (!panel) {
        open_panel_window(shell);
        return;
    }
    if (show_in_browser_instead(shell, *panel)) return;
    const auto visible = panel->is_visible();
    if (visible && *visible) {
        (void)panel->hide();
        return;
    }
    place_panel(shell, *panel);
    (void)panel->show();
    (void)panel->focus();
    push_ui_state(shell);
}

namespace {

// Under the settings lock: save, and hand the runtime the chords of the changed
// settings (a feature switched off loses its hotkeys).
void settings_changed_locked(App& app) {
    save_app_settings(app);
    app.services.set_hotkeys(*app.runtime, hotkeys_from_settings(app.settings));
}

}  // namespace

void on_tray_menu(shell::Shell& shell, const std::string& id) {
    set_action_label("menu_" + id);
    auto app = app_of(shell);
    if (!app) return;
    auto change = [&](auto&& edit) {
        {
            std::lock_guard lock(app->settings_lock);
            edit(app->settings);
            settings_changed_locked(*app);
        }
        rebuild_tray_menu(shell);
        push_ui_state(shell);
    };
    if (id.rfind("lang:", 0) == 0) {
        change([&](Settings& s) { s.translate.target = id.substr(5); });
    } else if (id == "exit") {
        shell.exit(0);
    } else if (id == "settings") {
        show_settings_window(shell);
    } else if (id == "personal") {
        // A fresh install has no personal.txt yet: create it, or the open fails unseen.
        (void)app->services.ensure_personal_file(app->data_dir);
        const fs::path path = app->services.real_data_path(app->data_dir / "personal.txt");
        const std::string err = app->services.shell_open(path);
        if (!err.empty()) win::log_correction(*app->runtime, "ui_open_failed_" + err);
    } else if (id == "dictation") {
        change([](Settings& s) { s.voice.enabled = !s.voice.enabled; });
    } else if (id == "translate") {
        change([](Settings& s) { s.translate.enabled = !s.translate.enabled; });
    } else if (id == "proofread") {
        change([](Settings& s) { s.proofread.enabled = !s.proofread.enabled; });
    } else if (id == "correction") {
        win::Runtime& rt = *app->runtime;
        const bool current = rt.enabled.load();
        const bool now = !current;
        if (rt.enabled.exchange(now) == now) return;  // another thread switched it meanwhile
        win::push_event(rt, InputEvent::Reset{});
        win::log_correction(rt, now ? "enabled" : "disabled");
        win::send_app_event(rt, AppEvent::Enabled{now});
    }
}

}  // namespace vl::app
