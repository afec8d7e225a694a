#include "vl-app/src/app_voice.h"

#include "vl-app/src/app_translate.h"
#include "vl-app/src/notes_store.h"
#include "vl-app/src/pill.h"
#include "vl-app/src/save_notice.h"
#include "vl-core/src/fault.h"
#include "vl-app/src/voice/voice_log.h"
#include "vl-net/src/stt.h"
#include "vl-win/src/injection.h"
#include "vl-win/src/package.h"
#include "vl-win/src/runtime_ops.h"

namespace vl::app {

VoiceServices app_voice_services(shell::Shell& shell, App& app) {
    VoiceServices s;
    App* a = &app;
    shell::Shell* sh = &shell;
    s.capture_focus = [] { return vl::capture_focus(); };
    s.insert_text = [a](std::string_view text) -> std::optional<std::string> {
        win::Outcome r = win::insert_text(*a->runtime, text);
        if (r.ok()) return std::nullopt;
        return r.error;
    };
    s.needs_leading_space = [a] { return win::needs_leading_space(*a->runtime); };
    s.tap_key = [](std::uint16_t vk) { return win::tap_key(vk); };
    s.play_sound = [](const fs::path& file) { (void)win::play_sound(file); };
    s.system_sound_path = [](std::string_view name) { return win::system_sound_path(name); };
    s.dictionary_dir = [a] { return a->services.dict_dir; };
    s.activity_set = [a](std::uint32_t bits) { a->runtime->dictation_listening.fetch_or(bits); };
    s.activity_clear = [a](std::uint32_t bits) { a->runtime->dictation_listening.fetch_and(~bits); };
    s.show_pill = [sh](const VoicePill& p) {
        PillRequest r;
        r.kind = p.kind;
        r.text = p.text;
        r.hk = p.hk;
        r.action = p.action;
        r.act = p.act;
        show_pill(*sh, std::move(r), p.duration_ms);
    };
    s.emit_pill_level = [sh](std::optional<double> level) {
        (void)sh->emit("pill", "pill-level", level ? Json(*level).dump() : std::string("null"));
    };
    s.show_result = [a](const std::string& title, const std::string& lead, const std::string& text) {
        show_result(*a, title, lead, text);
    };
    s.settings_snapshot = [a] { return a->settings_copy(); };
    s.unprotect_secret = [a](std::string_view stored) -> std::optional<std::string> {
        std::string key = a->services.unprotect_secret(std::string(stored));
        if (key.empty()) return std::nullopt;
        return key;
    };
    s.reject_device_key = [a](std::string_view stored) { return reject_device_key(*a, stored); };
    s.add_voice_note = [a](std::string_view text, long long seconds, bool partial) {
        // Why a note was not stored: a folder that refuses it, or a peer keeping the lock,
        // is told like any failed save; an unreadable file is kept and not a write failure.
        auto refused = std::make_shared<bool>(false);
        NotesServices notes;
        notes.log_correction = [a, refused](const std::filesystem::path&, std::string_view code) {
            win::log_correction(*a->runtime, code);
            if (code == "notes_save_failed" || code == "notes_locked") *refused = true;
        };
        std::optional<std::string> id = vl::add_voice_note(a->data_dir, text, seconds, partial, notes);
        if (!id && *refused) tell_save_failed(*a);
        return id;
    };
    // After every session, so that the pages show what the service now knows (minutes
    // used); the account worker skips it when signed out.
    s.account_refresh = [a] { (void)a->account_tx.send(AccountMsg::action("accountRefresh")); };
    s.log = [a](std::string_view line) { voice_log_line(a->data_dir, line); };
    return s;
}

VoiceSetup app_voice_setup(shell::Shell& shell, App& app) {
    VoiceSetup setup;
    setup.data_dir = app.data_dir;
    setup.services = app_voice_services(shell, app);
    setup.api = app.services.api;
    const NetConfig& net = setup.api->config();
    setup.speech_url = net.endpoints.speech_url();
    setup.outside_url = outside_realtime_url(net.endpoints.realtime_host);
    setup.trust = net.trust;
    return setup;
}

void start_voice_loop(shell::Shell& shell, App& app, Receiver<VoiceMsg> rx) {
    DictationState state = make_dictation_state(app_voice_setup(shell, app));
    app.dictation_tx = state.voice_tx;
    spawn_thread([rx = std::make_shared<Receiver<VoiceMsg>>(std::move(rx)), tx = state.voice_tx]() mutable {
        while (auto m = rx->recv()) {
            if (auto* e = std::get_if<VoiceMsg::HotkeyEdge>(&m->value))
                (void)tx.send(vl::VoiceMsg::key(static_cast<KeyEdge>(e->edge)));
            else
                (void)tx.send(vl::VoiceMsg::pause());
        }
    }).detach();
    auto st = std::make_shared<DictationState>(std::move(state));
    spawn_thread([st] { vl::run_voice_loop(std::move(*st)); }).detach();
}

}  // namespace vl::app
