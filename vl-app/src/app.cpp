#include "vl-app/src/app.h"

#include <algorithm>
#include <system_error>

#if !defined(_WIN32)
#include <pthread.h>
#endif

#include "vl-app/src/app_translate.h"
#include "vl-app/src/app_voice.h"
#include "vl-app/src/file_lock.h"
#include "vl-app/src/pages.h"
#include "vl-app/src/ui/state.h"
#include "vl-app/src/update/updater.h"
#include "vl-app/src/pro/pro_requests.h"
#include "vl-app/src/pill.h"
#include "vl-app/src/reset_notice.h"
#include "vl-app/src/legacy_config.h"
#include "vl-app/src/settings_file.h"
#include "vl-app/src/startup.h"
#include "vl-app/src/text_table.h"
#include "vl-app/src/tray.h"
#include "vl-app/src/version.h"
#include "vl-app/src/watchdog.h"
#include "vl-app/src/windows.h"
#include "vl-app/src/save_notice.h"
#include "vl-core/src/base64.h"
#include "vl-core/src/fault.h"
#include "vl-win/src/autostart.h"
#include "vl-win/src/clipboard.h"
#include "vl-win/src/events.h"
#include "vl-win/src/package.h"
#include "vl-win/src/protect.h"
#include "vl-win/src/runtime_ops.h"
#include "vl-win/src/traypin.h"
#include "vl-win/src/logs.h"
#include "vl-win/src/sys/backend.h"
#include "vl-win/src/utf16.h"
#include "vl-win/src/word_files.h"

namespace vl::app {

namespace {

std::string error_text(const sys::SysError& e) { return win::utf8_from_utf16(e.message); }

}  // namespace

void AppServices::fill_defaults() {
    if (!settings.log_correction) settings.log_correction = [](const fs::path& d, std::string_view c) {
        win::log_correction_to(d, c);
    };
    if (!settings.protect_secret) settings.protect_secret = [](std::string_view secret) {
        return win::protect_secret(secret);
    };
    if (!settings.is_installed_build) settings.is_installed_build = [] { return win::is_installed_build(); };
    if (!unprotect_secret) unprotect_secret = [](const std::string& stored) -> std::string {
        return win::unprotect_secret(stored).value_or(std::string());
    };
    if (!set_correction_options) set_correction_options = [](win::Runtime& rt, std::uint32_t options) {
        win::set_correction_options(rt, unpack_options(options));
    };
    if (!set_pro_mode) set_pro_mode = [](win::Runtime& rt, bool on) { win::set_pro_mode(rt, on); };
    if (!set_hotkeys) set_hotkeys = [](win::Runtime& rt, const HotkeyChords& chords) { win::set_hotkeys(rt, chords); };
    if (!set_skip_apps) set_skip_apps = [](win::Runtime& rt, std::vector<std::string> apps) {
        win::set_skip_apps(rt, std::move(apps));
    };
    if (!forget_word) forget_word = [](win::Runtime& rt, const std::string& word) { return win::forget_word(rt, word); };
    if (!real_data_path) real_data_path = [](const fs::path& p) { return win::real_data_path(p); };
    if (!ensure_personal_file) ensure_personal_file = [](const fs::path& data_dir) {
        win::create_personal_file(data_dir);
        return true;
    };
    if (!set_autostart) set_autostart = [](bool on) { return win::set_autostart(on).error; };
    if (!autostart_enabled) autostart_enabled = [] { return win::autostart_enabled(); };
    if (!tray_icon_state) tray_icon_state = [](std::string_view exe) { return win::tray_icon_state(exe); };
    if (!exe_path) exe_path = []() -> std::optional<std::string> {
        auto p = sys::os().exe_path();
        if (!p.ok()) return std::nullopt;
        return win::utf8_from_utf16(p.value());
    };
    if (!pin_tray_icon) pin_tray_icon = [](std::string_view exe) { return win::pin_tray_icon(exe).error; };
    if (!pick_application) {
        pick_application = [](std::optional<std::uintptr_t> owner, std::string_view title, std::string_view kind) {
            return win::pick_application(owner.value_or(0), title, kind);
        };
    }
    if (!now) now = [] { return std::chrono::steady_clock::now(); };
    if (!shell_open) shell_open = [](const fs::path& p) -> std::string {
        const std::intptr_t r = sys::services().shell_open(win::utf16_units(sys::path_to_utf8(p)));
        return r > 32 ? std::string() : "shell_open_" + std::to_string(r);
    };
    if (!packaged) packaged = [] { return win::package_family_name(); };
    if (!temp_dir) temp_dir = [] {
        std::error_code ec;
        fs::path t = fs::temp_directory_path(ec);
        return ec ? fs::path() : t;
    };
    if (!write_minidump) write_minidump = [](const fs::path& p) -> std::string {
        auto r = sys::services().write_minidump(win::utf16_units(sys::path_to_utf8(p)));
        return r.ok() ? std::string() : error_text(r.error());
    };
    if (!start_runtime) start_runtime = [](const fs::path& dict, win::RuntimeConfig config) {
        return win::start_runtime(dict, std::move(config));
    };
    if (!api) api = std::make_shared<ApiClient>();
    if (!run_proofread_request) {
        run_proofread_request = [client = api](shell::Shell&, std::shared_ptr<win::Runtime> rt,
                                               ProofreadRequest request, std::string endpoint, std::string key) {
            vl::run_proofread_request(std::move(request), std::move(endpoint), std::move(key), client,
                                      [rt](ProofreadReply reply) {
                                          win::push_event(*rt, InputEvent::ProofreadReply{std::move(reply)});
                                      });
        };
    }
    if (!run_warm_up) run_warm_up = [client = api](std::string endpoint) { vl::run_warm_up(client, std::move(endpoint)); };
    if (dict_dir.empty()) dict_dir = dictionary_dir();
}

std::shared_ptr<App> app_of(const shell::Shell& shell) { return shell.state<App>(); }

std::uint8_t correction_level(const std::string& level) {
    if (level == "light") return 0;
    if (level == "max") return 2;
    return 1;
}


std::string text_api_url(std::string_view url, std::string_view name) {
    while (!url.empty() && (url.front() == ' ' || url.front() == '\t' || url.front() == '\n' || url.front() == '\r'))
        url.remove_prefix(1);
    while (!url.empty() && (url.back() == ' ' || url.back() == '\t' || url.back() == '\n' || url.back() == '\r'))
        url.remove_suffix(1);
    while (!url.empty() && url.back() == '/') url.remove_suffix(1);
    if (auto at = url.find("/v1/audio/transcriptions"); at != std::string_view::npos) url = url.substr(0, at);
    std::string out(url);
    out += "/v1/text/";
    out += name;
    return out;
}

namespace {

std::string device_key(App& app) {
    std::string stored;
    {
        std::lock_guard lock(app.settings_lock);
        stored = app.settings.account.device_key;
    }
    return stored.empty() ? std::string() : app.services.unprotect_secret(stored);
}

std::string proofread_endpoint(const App& app) {
    if (app.services.api_base.empty()) return vl::correct_url(*app.services.api);
    return text_api_url(app.services.api_base + "/v1/audio/transcriptions", "correct");
}

}  // namespace

void on_app_event(shell::Shell& shell, AppEvent event) {
    auto app = app_of(shell);
    if (!app) return;
    const std::string lang = app->lang();
    if (auto* e = std::get_if<AppEvent::Learned>(&event.value)) {
        PillRequest r;
        r.kind = "learned";
        r.text = fill_text(lookup_text(lang, "pill.learned"), e->word);
        r.action = std::string(lookup_text(lang, "pill.undo"));
        r.act = "forget:" + e->word;
        show_pill(shell, std::move(r), 6000);
    } else if (auto* e = std::get_if<AppEvent::Enabled>(&event.value)) {
        std::shared_ptr<shell::MenuItem> item;
        {
            std::lock_guard lock(app->tray_item_lock);
            item = app->tray_correction_item;
        }
        const bool on = e->on;
        // Waits for the main thread; returns at once once the loop has ended.
        shell.post_and_wait([&shell, item, on] {
            if (item) item->set_checked(on);
            if (auto tray = shell.tray("main")) tray->set_icon(tray_icon(on));
        });
        PillRequest r;
        r.kind = "info";
        r.text = std::string(lookup_text(lang, on ? "pill.on" : "pill.off"));
        show_pill(shell, std::move(r), 1800);
    } else if (auto* e = std::get_if<AppEvent::VoiceKey>(&event.value)) {
        app->voice_tx.send(VoiceMsg{VoiceMsg::HotkeyEdge{e->edge}});
    } else if (auto* e = std::get_if<AppEvent::SelectionKey>(&event.value)) {
        app->translate_tx.send(TranslateMsg{TranslateMsg::Hotkey{static_cast<std::uint8_t>(e->proofread ? 1 : 0)}});
    } else if (auto* e = std::get_if<AppEvent::Activity>(&event.value)) {
        if (e->source == 0) app->voice_tx.send(VoiceMsg{VoiceMsg::Pause{}});
        app->translate_tx.send(TranslateMsg{TranslateMsg::Activity{e->source}});
    } else if (auto* e = std::get_if<AppEvent::Proofread>(&event.value)) {
        std::string key = device_key(*app);
        if (key.empty()) {
            ProofreadReply reply;
            reply.result = ProofreadError{"no_account"};
            reply.id = e->request.id;
            win::push_event(*app->runtime, InputEvent::ProofreadReply{std::move(reply)});
            return;
        }
        spawn_thread([&shell, rt = app->runtime, req = std::move(e->request), endpoint = proofread_endpoint(*app),
                      key = std::move(key), run = app->services.run_proofread_request]() mutable {
            run(shell, rt, std::move(req), std::move(endpoint), std::move(key));
        }).detach();
    } else if (std::holds_alternative<AppEvent::SaveFailed>(event.value)) {
        tell_save_failed(*app);
    } else if (std::holds_alternative<AppEvent::SentenceStarted>(event.value)) {
        if (device_key(*app).empty()) return;
        spawn_thread([endpoint = proofread_endpoint(*app), run = app->services.run_warm_up]() mutable {
            run(std::move(endpoint));
        }).detach();
    }
}

void apply_pro_mode(App& app) {
    bool on = false;
    {
        std::lock_guard lock(app.settings_lock);
        on = app.settings.pro.enabled;
    }
    if (app.runtime) app.services.set_pro_mode(*app.runtime, on);
}

void apply_pro_mode(shell::Shell& shell) {
    if (auto app = app_of(shell)) apply_pro_mode(*app);
}

void App::log_code(std::string_view code) {
    if (runtime) {
        win::log_correction(*runtime, code);
    } else {
        services.settings.log(data_dir, code);
    }
}

std::optional<std::string> setup_app(shell::Shell& shell, const fs::path& data_dir, AppServices services) {
    services.fill_defaults();
    // The main thread's waits for another process's file locks stay short: a stuck
    // holder must not freeze the start (a save it holds up is retried off this thread).
    services.settings.lock_wait = std::min(services.settings.lock_wait, kMainThreadLockWait);
    // 1-2. Settings, then the previous version's secrets in an installed build.
    LoadedSettings loaded = load_settings(data_dir, services.settings);
    // The notes are read once now too, so that a file that cannot be used is told at
    // start rather than found as an empty list.
    ResetReport resets;
    {
        NotesServices notes;
        notes.lock_wait = kMainThreadLockWait;
        const SettingsServices& log_to = services.settings;
        notes.log_correction = [&log_to](const fs::path& dir, std::string_view code) { log_to.log(dir, code); };
        resets = reset_report(data_dir, loaded, read_notes(data_dir, notes));
        resets.settings_kept = resets.settings_kept.empty() ? fs::path() : services.real_data_path(resets.settings_kept);
        resets.notes_kept = resets.notes_kept.empty() ? fs::path() : services.real_data_path(resets.notes_kept);
    }
    Settings settings = std::move(loaded.settings);
    if (services.settings.installed()) scrub_legacy_secrets(data_dir, settings, loaded.on_disk, services.settings);
    // 3-6. Chords, callback, dictionaries, runtime.
    win::RuntimeConfig config;
    config.data_dir = data_dir;
    config.skip_apps = settings.skip_apps;
    config.hotkeys = hotkeys_from_settings(settings);
    config.on_event = [&shell](AppEvent e) { on_app_event(shell, std::move(e)); };
    config.diagnostics = settings.diagnostics;
    std::shared_ptr<win::Runtime> runtime = services.start_runtime(services.dict_dir, std::move(config));
    VL_CHECK(runtime != nullptr);
    // 7. Correction options and the Pro-mode switch.
    services.set_correction_options(*runtime, correction_options(settings));
    services.set_pro_mode(*runtime, settings.pro.enabled);

    auto app = std::make_shared<App>();
    app->settings = settings;  // 8
    if (!resets.empty()) app->resets = reset_state(resets);
    // 9-11. The workers, each with its channel.
    auto [voice_tx, voice_rx] = make_channel<VoiceMsg>();
    auto [translate_tx, translate_rx] = make_channel<TranslateMsg>();
    auto [account_tx, account_rx] = make_channel<AccountMsg>();
    auto [update_tx, update_rx] = make_channel<bool>();
    // 14. Registration.
    app->voice_tx = std::move(voice_tx);
    app->translate_tx = std::move(translate_tx);
    app->account_tx = std::move(account_tx);
    app->update_tx = std::move(update_tx);
    app->data_dir = data_dir;
    app->runtime = runtime;
    app->api = std::make_shared<ApiClient>(services.net);
    app->shell = &shell;
    app->services = std::move(services);
    shell.manage(app);
    app = app_of(shell);
    VL_CHECK(app != nullptr);
    App& a = *app;
    {
        const auto took = [&](std::string_view step) {
            return std::find(loaded.steps.begin(), loaded.steps.end(), step) != loaded.steps.end();
        };
        // A start save another process held up is made once it lets go; one that
        // failed is told.
        if (took("lock_failed")) {
            save_app_settings_later(a);
        } else if (took("save_failed")) {
            tell_save_failed(a);
        }
    }

    // The account worker and its tick, both on threads of their own.
    {
        auto worker = std::make_shared<AccountWorker>(account_host(a), a.account_tx, std::move(account_rx),
                                                      a.services.account_limits);
        spawn_thread([worker] { run_account(*worker); }).detach();
        spawn_thread([tx = a.account_tx, every = a.services.account_limits.tick]() mutable {
            run_account_tick(std::move(tx), every);
        }).detach();
    }
    // 13. Unpackaged: the update folder cleaned and the update thread started; packaged,
    // whatever is sent later is lost.
    if (a.services.packaged()) {
        update_rx = Receiver<bool>();
    } else {
        UpdateEnv env = UpdateEnv::from_process(a.services.net);
        if (fs::path temp = a.services.temp_dir(); !temp.empty()) {
            env.temp_dir = temp;
            clean_update_folder(update_folder(temp), kAppVersion,
                                [&a](std::string_view code) { a.services.settings.log(a.data_dir, code); });
        }
        UpdateHost host;
        host.set_state = [&shell](Json state) {
            auto app = app_of(shell);
            if (!app) return;
            {
                std::lock_guard lock(app->update_lock);
                app->update_state = std::move(state);
            }
            push_ui_state(*app);
        };
        host.log = [&shell](std::string_view code) {
            if (auto app = app_of(shell)) app->services.settings.log(app->data_dir, code);
        };
        host.lang = [&shell] {
            auto app = app_of(shell);
            return app ? app->lang() : std::string("ru");
        };
        host.show_pill = [&shell](const UpdatePill& p) {
            PillRequest r;
            r.kind = p.kind;
            r.text = p.text;
            r.action = p.button;
            r.act = p.action;
            show_pill(shell, std::move(r), static_cast<std::uint64_t>(p.duration_ms < 0 ? 0 : p.duration_ms));
        };
        try {
            auto updater = std::make_shared<Updater>(std::move(host), std::move(env), system_launcher());
            std::thread([updater, rx = std::move(update_rx)]() mutable {
#if !defined(_WIN32)
                pthread_setname_np(pthread_self(), "update");
#endif
                run_update_scheduler(*updater, rx);
            }).detach();
        } catch (...) {
            // no automatic update checks in this run
        }
    }
    start_voice_loop(shell, *app, std::move(voice_rx));
    start_translate_worker(shell, *app, std::move(translate_rx));

    // 15. The pill, hidden, never activated.
    auto pill = shell.build_window(pill_window_attrs());
    if (!pill.window) return pill.error.empty() ? std::string("pill_window_failed") : pill.error;
    if (auto h = pill.window->native_handle()) {
        auto& desktop = sys::desktop();
        auto ex = desktop.window_long_ptr(*h, sys::kGwlExStyle);
        if (ex.ok()) {
            (void)desktop.set_window_long_ptr(*h, sys::kGwlExStyle,
                                              ex.value() | sys::kWsExNoActivate | sys::kWsExToolWindow);
        }
    }
    // 16. The tray.
    if (auto err = build_tray(shell)) return err;
    // Told once, at start, with where the kept copy is; the settings page says it too.
    if (!resets.empty()) {
        PillRequest r;
        r.kind = "error";
        r.text = reset_notice_text(resets, settings.lang);
        show_pill(shell, std::move(r), 12000);
    }
    // 17. Watchdog and page refresh.
    spawn_thread([&shell] { run_watchdog(shell); }).detach();
    spawn_thread([&shell] { run_ui_refresh(shell); }).detach();
    return std::nullopt;
}

AccountHost account_host(App& app) {
    AccountHost h;
    App* a = &app;  // the App lives as long as its shell
    h.data_dir = app.data_dir;
    h.api = app.api;
    h.account = app.account;
    h.settings_snapshot = [a] { return a->settings_copy(); };
    h.edit_settings = [a](const std::function<bool(Settings&)>& change) {
        std::lock_guard lock(a->settings_lock);
        const bool changed = change(a->settings);
        if (changed) save_app_settings(*a);
        return changed;
    };
    h.protect_secret = [a](std::string_view secret) { return a->services.settings.protect(secret); };
    h.unprotect_secret = [a](std::string_view stored) -> std::optional<std::string> {
        std::string clear = a->services.unprotect_secret(std::string(stored));
        if (clear.empty()) return std::nullopt;
        return clear;
    };
    h.push_ui_state = [a] { push_ui_state(*a); };
    h.settings_window_exists = [a] { return a->shell && a->shell->window("settings") != nullptr; };
    h.show_settings_window = [a] {
        if (a->shell) show_settings_window(*a->shell);
    };
    h.close_settings_window = [a] {
        if (!a->shell) return;
        if (auto w = a->shell->window("settings")) (void)w->close();
    };
    h.shell_open = [a](const std::string& link) { return a->services.shell_open(sys::path_from_utf8(link)).empty(); };
    h.set_clipboard_text = [](const std::string& text) { return win::set_clipboard_text(text); };
    h.env = app.services.env;
    h.now = app.services.now;
    return h;
}

bool reject_device_key(App& app, std::string_view used) {
    if (used.empty()) return false;  // a call made without a key rejects none
    return reject_device_key(account_host(app), used);
}

}  // namespace vl::app
