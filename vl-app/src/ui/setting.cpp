#include "vl-app/src/ui/setting.h"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "vl-app/src/settings_file.h"
#include "vl-app/src/tray.h"
#include "vl-app/src/save_notice.h"
#include "vl-core/src/text.h"
#include "vl-win/src/runtime.h"

namespace vl::app {

namespace {

bool one_of(std::string_view value, std::initializer_list<std::string_view> accepted) {
    return std::find(accepted.begin(), accepted.end(), value) != accepted.end();
}

enum class After { nothing, tray, pro };

// Changes the field for `key`; nullopt when the key or its value is refused. `skip` gets
// the whole list after a skip-list change.
std::optional<After> change_field(Settings& s, std::string_view key, std::string_view value, bool on,
                                  std::optional<std::vector<std::string>>& skip) {
    auto choice = [&](std::string& field, std::initializer_list<std::string_view> accepted) -> bool {
        if (!one_of(value, accepted)) return false;
        field = std::string(value);
        return true;
    };
    if (key == "layout") { s.layout = on; return After::nothing; }
    if (key == "typos") { s.typos = on; return After::nothing; }
    if (key == "capital") { s.capital = on; return After::nothing; }
    if (key == "correction.level") {
        if (!choice(s.level, {"light", "medium", "max"})) return std::nullopt;
        return After::nothing;
    }
    if (key == "ui.lang") {
        if (!choice(s.lang, {"ru", "en"})) return std::nullopt;
        return After::tray;
    }
    if (key == "ui.theme") {
        if (!choice(s.theme, {"dark", "light"})) return std::nullopt;
        return After::nothing;
    }
    if (key == "startup") return After::nothing;  // switched before the lock; no field
    if (key == "skip.add") {
        const std::string name = to_lower(trim_white_space(value));
        if (!name.empty() && std::find(s.skip_apps.begin(), s.skip_apps.end(), name) == s.skip_apps.end()) {
            s.skip_apps.push_back(name);
        }
        skip = s.skip_apps;
        return After::nothing;
    }
    if (key == "skip.remove") {
        std::erase(s.skip_apps, std::string(value));
        skip = s.skip_apps;
        return After::nothing;
    }
    if (key == "tr.enabled") { s.translate.enabled = on; return After::tray; }
    if (key == "tr.target") {
        if (!is_translate_target(value)) return std::nullopt;
        s.translate.target = std::string(value);
        return After::tray;
    }
    if (key == "proof.enabled") { s.proofread.enabled = on; return After::tray; }
    if (key == "pro.enabled") { s.pro.enabled = on; return After::pro; }
    if (key == "voice.enabled") { s.voice.enabled = on; return After::tray; }
    if (key == "voice.mode") {
        if (!choice(s.voice.mode, {"toggle", "push_to_talk"})) return std::nullopt;
        return After::nothing;
    }
    if (key == "voice.lang") {
        if (!choice(s.voice.language, {"auto", "ru", "en"})) return std::nullopt;
        return After::nothing;
    }
    if (key == "voice.sound") {
        if (!choice(s.voice.sound, {"none", "click", "modern", "windows"})) return std::nullopt;
        return After::nothing;
    }
    if (key == "voice.space") { s.voice.space = on; return After::nothing; }
    return std::nullopt;
}

}  // namespace

void set_setting(App& app, std::string_view key, std::string_view value) {
    const bool on = value == "1";
    // Start with Windows may wait for the system: switched with no lock held, so readers
    // of the settings never stall on it. The settings keep no copy of it.
    if (key == "startup") {
        if (!app.services.settings.installed()) {
            app.log_code("ui_unknown_setting");
            return;
        }
        const std::string error = app.services.set_autostart(on);
        if (!error.empty()) {
            app.log_code(error);
            if (error == "startup_disabled_by_user") (void)app.services.shell_open("ms-settings:startupapps");
        }
    }
    std::uint32_t options = 0;
    HotkeyChords chords;
    std::optional<After> after;
    {
        std::lock_guard lock(app.settings_lock);
        std::optional<std::vector<std::string>> skip;
        after = change_field(app.settings, key, value, on, skip);
        if (!after) {
            app.log_code("ui_unknown_setting");
            return;
        }
        // The settings lock before the runtime's skip-list lock, never the reverse.
        if (skip && app.runtime) app.services.set_skip_apps(*app.runtime, std::move(*skip));
        options = correction_options(app.settings);
        chords = hotkeys_from_settings(app.settings);
        save_app_settings(app);  // a save that cannot happen is told
    }
    if (app.runtime) {
        app.services.set_correction_options(*app.runtime, options);
        app.services.set_hotkeys(*app.runtime, chords);
    }
    if (*after == After::pro) apply_pro_mode(app);
    if (*after == After::tray && app.shell) rebuild_tray_menu(*app.shell);
}

}  // namespace vl::app
