#include "vl-app/src/ui/state.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "vl-app/src/save_notice.h"
#include "vl-app/src/text_table.h"
#include "vl-app/src/version.h"
#include "vl-core/src/keymap.h"
#include "vl-win/src/runtime_ops.h"
#include "vl-win/src/sys/os.h"

namespace vl::app {

namespace {

constexpr std::string_view kActionOrder[] = {"dictate", "note", "translate", "proofread", "fix_word",
                                             "toggle_correction"};

int flag(bool on) { return on ? 1 : 0; }

Json hotkey_entry(const Keymap& keymap, std::string_view name, const std::string& lang) {
    const KeymapAction action = action_from_name(name);
    const Binding& current = keymap.at(action);
    const Binding fallback = default_binding(action);
    Json presets = Json::array();
    for (const Binding& p : preset_bindings(action)) {
        presets.push_back(Json{{"binding", binding_text(p)},
                               {"isDefault", p == fallback},
                               {"label", binding_display_text(p, lang)}});
    }
    return Json{{"binding", binding_text(current)},
                {"held", name == "dictate" || name == "note"},
                {"id", std::string(name)},
                {"isDefault", is_default_binding(keymap, action)},
                {"label", binding_display_text(current, lang)},
                {"presets", std::move(presets)}};
}

std::string fixed_label(std::string_view text, const std::string& lang) {
    auto b = parse_binding(text);
    return b ? binding_display_text(*b, lang) : std::string();
}

// Whole seconds until `at`, truncated; 0 once it has passed.
std::int64_t seconds_until(SteadyTime at, SteadyTime now) {
    if (at <= now) return 0;
    return std::chrono::duration_cast<std::chrono::seconds>(at - now).count();
}

Json entry_or_null(const Json& object, const char* key) {
    if (object.is_object()) {
        auto it = object.find(key);
        if (it != object.end()) return *it;
    }
    return nullptr;
}

}  // namespace

std::string uptime_text(std::uint64_t s, std::string_view lang) {
    const std::uint64_t h = s / 3600, m = (s / 60) % 60;
    const std::string min_word(lookup_text(lang, "unit.min"));
    if (s < 3600) return std::to_string(m) + " " + min_word;
    return std::to_string(h) + " " + std::string(lookup_text(lang, "unit.h")) + " " + std::to_string(m) + " " +
           min_word;
}

Json build_ui_state(App& app) {
    // 1-2. One copy of the settings; the keymap always holds all six actions.
    const Settings s = app.settings_copy();
    const Keymap keymap = keymap_from_settings(s.keys);
    const bool packaged = app.services.packaged();
    // 3.
    Json actions = Json::array();
    for (std::string_view name : kActionOrder) actions.push_back(hotkey_entry(keymap, name, s.lang));

    Json doc = Json::object();
    // 4.
    doc["ver"] = std::string(kAppVersion);
    doc["lang"] = s.lang;
    doc["theme"] = s.theme;
    doc["layout"] = flag(s.layout);
    doc["typos"] = flag(s.typos);
    doc["typosReady"] = 1;
    doc["capital"] = flag(s.capital);
    doc["level"] = s.level;
    doc["personalCount"] = app.runtime ? win::personal_word_count(*app.runtime) : std::size_t{0};
    doc["dataHome"] = sys::path_to_utf8(app.services.real_data_path(app.data_dir));
    doc["skipApps"] = s.skip_apps;
    if (!app.resets.is_null()) doc["resets"] = app.resets;  // only after a start that could not use a file
    // Only once a save failed this session: changes are not reaching the disk.
    if (Json failed = save_failure_state(app); !failed.is_null()) doc["saveFailed"] = std::move(failed);
    // 5.
    const std::uint64_t up = app.runtime ? win::now_ms(*app.runtime) / 1000 : 0;
    doc["status"] = Json{{"dicts", 1}, {"mode", "idle"}, {"uptime", uptime_text(up, s.lang)}};
    // 6.
    doc["features"] = Json{{"account", 1},
                           {"dictation", 1},
                           {"notes", 1},
                           {"proof", 1},
                           {"startup", flag(app.services.settings.installed())},
                           {"store", flag(packaged)},
                           {"translate", 1},
                           {"update", flag(!packaged)},
                           {"voiceLog", 1}};
    doc["startup"] = flag(app.services.autostart_enabled());
    // 7. The sign-in view without its session, with the countdowns of this moment.
    {
        auto account = lock_account(*app.account);
        if (account->login_view) {
            Json view = *account->login_view;
            if (view.is_object()) {
                view.erase("session");
                const SteadyTime now = app.services.now();
                if (account->expires_at) view["expiresIn"] = seconds_until(*account->expires_at, now);
                if (account->resend_at) view["resendIn"] = seconds_until(*account->resend_at, now);
            }
            doc["login"] = std::move(view);
        } else {
            doc["login"] = 0;
        }
    }
    // 8. Where the tray icon stands, once the welcome is done.
    std::string tray_pin;
    bool done = false, pin_failed = false;
    {
        auto account = lock_account(*app.account);
        const auto& view = account->login_view;
        if (view && view->is_object()) {
            auto step = view->find("step");
            done = step != view->end() && step->is_string() && step->get<std::string>() == "done";
            pin_failed = view->contains("pinFailed");
        }
    }
    if (done) {
        if (auto exe = app.services.exe_path()) {
            const std::uint8_t st = app.services.tray_icon_state(*exe);
            tray_pin = st == 0 ? "shown" : st == 1 ? (pin_failed ? "manual" : "hidden") : "manual";
        } else {
            tray_pin = "manual";
        }
    }
    doc["trayPin"] = tray_pin;
    // 9. The clear key is used for its length only.
    {
        auto account = lock_account(*app.account);
        const bool signed_in =
            !s.account.device_key.empty() && !app.services.unprotect_secret(s.account.device_key).empty();
        Json summary{{"loaded", flag(account->account_record.has_value())}, {"signed", flag(signed_in)}};
        if (account->account_record) {
            const Json inner = entry_or_null(*account->account_record, "account");
            summary["door"] = entry_or_null(inner, "door");
            summary["masked"] = entry_or_null(inner, "masked");
        }
        doc["account"] = std::move(summary);
    }
    // 10.
    {
        std::lock_guard lock(app.update_lock);
        doc["update"] = app.update_state;
    }
    // 11.
    doc["voice"] = Json{{"enabled", flag(s.voice.enabled)}, {"hotkeyOk", 1},       {"lang", s.voice.language},
                        {"last", ""},                       {"mode", s.voice.mode}, {"sound", s.voice.sound},
                        {"space", flag(s.voice.space)}};
    Json langs = Json::array();
    for (const TranslateTarget& t : kTranslateTargets) {
        langs.push_back(Json::array({std::string(t.code), std::string(t.name)}));
    }
    doc["tr"] = Json{
        {"enabled", flag(s.translate.enabled)}, {"hotkeyOk", 1}, {"langs", std::move(langs)}, {"target", s.translate.target}};
    doc["proof"] = Json{{"enabled", flag(s.proofread.enabled)}, {"hotkeyOk", 1}};
    doc["pro"] = Json{{"enabled", flag(s.pro.enabled)}};
    // 12.
    Json keys{{"actions", std::move(actions)},
              {"fixed", Json{{"caps", fixed_label("CapsLock", s.lang)},
                             {"undoText", fixed_label("Ctrl+Z", s.lang)},
                             {"undoWord", fixed_label("Backspace", s.lang)}}}};
    {
        std::lock_guard lock(app.key_check_lock);
        keys["result"] = app.key_check ? Json(*app.key_check) : Json(nullptr);
    }
    doc["keys"] = std::move(keys);
    return doc;
}

void push_ui_state(App& app) {
    if (!app.shell) return;
    shell::Shell& sh = *app.shell;
    // One push at a time: a document built earlier can never be emitted after a newer one.
    // Neither the look-up nor the emit waits for the main thread, so a main-thread push
    // waiting here cannot block the push that holds the lock.
    std::lock_guard push(app.push_lock);
    std::vector<std::string> targets;
    if (sh.window("settings")) {
        targets.emplace_back("settings");
        if (sh.window("panel")) targets.emplace_back("panel");
    } else if (sh.window("panel")) {
        targets.emplace_back("panel");
    }
    if (targets.empty()) return;
    const Json message{{"op", "state"}, {"state", build_ui_state(app)}};
    const std::string payload = message.dump(-1, ' ', false, Json::error_handler_t::replace);
    for (const std::string& label : targets) (void)sh.emit(label, "ui", payload);
}

}  // namespace vl::app
