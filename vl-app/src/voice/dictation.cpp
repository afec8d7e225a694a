#include "vl-app/src/voice/dictation.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <utility>

#include "vl-app/src/notes_store.h"
#include "vl-app/src/text_table.h"
#include "vl-app/src/voice/voice_log.h"
#include "vl-core/src/keymap.h"
#include "vl-core/src/text.h"
#include "vl-win/src/sys/backend.h"

namespace vl {

namespace {

constexpr std::uint16_t kVkCapsLock = 0x14;

long long whole_ms_since(std::chrono::steady_clock::time_point t) {
    const auto d = std::chrono::steady_clock::now() - t;
    if (d.count() < 0) return 0;
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

long long whole_seconds_since(std::chrono::steady_clock::time_point t) { return whole_ms_since(t) / 1000; }

Settings snapshot(const VoiceSetup& setup) {
    return setup.services.settings_snapshot ? setup.services.settings_snapshot() : Settings{};
}

std::string text_of(const Settings& s, std::string_view key) { return std::string(lookup_text(s.lang, key)); }

void pill(const VoiceSetup& setup, std::string_view kind, std::string_view key, std::uint32_t duration_ms,
          std::optional<std::string> hk = {}, std::optional<std::string> action = {},
          std::optional<std::string> act = {}) {
    if (!setup.services.show_pill) return;
    const Settings s = snapshot(setup);
    VoicePill p;
    p.kind = std::string(kind);
    p.text = text_of(s, key);
    p.hk = std::move(hk);
    p.action = std::move(action);
    p.act = std::move(act);
    p.duration_ms = duration_ms;
    setup.services.show_pill(p);
}

std::string binding_chip(const Settings& s, KeymapAction action) {
    return keymap_binding(keymap_from_settings(s.keys), s.lang, action);
}

void start_timer(void (*body)(VoiceSender, std::uint64_t, std::chrono::milliseconds), const VoiceSender& tx,
                 std::uint64_t id, std::chrono::milliseconds wait) {
    std::thread(body, tx, id, wait).detach();
}

}  // namespace

DictationState make_dictation_state(VoiceSetup setup) {
    auto [tx, rx] = make_channel<VoiceMsg>();
    DictationState state;
    state.setup = std::move(setup);
    state.voice_tx = std::move(tx);
    state.voice_rx = std::move(rx);
    return state;
}

void voice_log(const VoiceSetup& setup, std::string_view text) {
    if (setup.services.log) {
        setup.services.log(text);
        return;
    }
    voice_log_line(setup.data_dir, text);
}

void caps_hold_timer(VoiceSender tx, std::uint64_t press_id, std::chrono::milliseconds wait) {
    std::this_thread::sleep_for(wait);
    (void)tx.send(VoiceMsg::caps_hold(press_id));
}

void recording_limit_timer(VoiceSender tx, std::uint64_t recording_id, std::chrono::milliseconds wait) {
    std::this_thread::sleep_for(wait);
    (void)tx.send(VoiceMsg::recording_limit(recording_id));
}

FocusPair capture_focus() {
    sys::Desktop& desktop = sys::desktop();
    const sys::Hwnd foreground = desktop.foreground_window();
    if (!foreground) return {};
    const sys::WindowOwner owner = desktop.window_owner(foreground);
    const sys::SysResult<sys::GuiThreadInfo> info = desktop.gui_thread_info(owner.thread);
    if (!info) return {foreground, foreground};
    return {foreground, info->focus ? info->focus : foreground};
}

std::optional<std::filesystem::path> cue_file(const VoiceServices& services, std::string_view scheme,
                                              std::string_view cue) {
    auto system = [&](std::string_view name) -> std::optional<std::filesystem::path> {
        if (!services.system_sound_path) return std::nullopt;
        return services.system_sound_path(name);
    };
    if (scheme == "click") return system("Windows Navigation Start.wav");
    if (scheme == "windows") {
        if (cue == "start") return system("Speech On.wav");
        if (cue == "stop") return system("Speech Off.wav");
        return system("Windows Navigation Start.wav");
    }
    if (scheme == "modern") {
        if (!services.dictionary_dir) return std::nullopt;
        return services.dictionary_dir() / ("snd_" + std::string(cue) + ".wav");
    }
    return std::nullopt;
}

void play_cue(const VoiceSetup& setup, std::string_view cue) {
    const Settings s = snapshot(setup);
    const std::optional<std::filesystem::path> file = cue_file(setup.services, s.voice.sound, cue);
    if (file && setup.services.play_sound) setup.services.play_sound(*file);
}

std::optional<double> pill_level_value(float level) {
    if (!std::isfinite(level)) return std::nullopt;
    char buf[64];
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, level);
    if (r.ec != std::errc{}) return static_cast<double>(level);
    *r.ptr = '\0';
    // The double nearest to the float's shortest digits prints as those digits again.
    return std::strtod(buf, nullptr);
}

std::string loggable_code(std::string_view code) {
    std::string out;
    for (char c : code) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' ||
                          c == '_';
        if (keep) out += c;
    }
    return out;
}

ErrorNotice error_notice(std::string_view code) {
    if (code == "gateway:already_live") return {"error", "pill.alreadyLive"};
    if (code.starts_with("gateway:platform")) return {"error", "pill.noConnection"};
    if (code == "relay_unavailable") return {"error", "pill.noConnection"};
    if (code.starts_with("network")) return {"error", "pill.noConnection"};
    return {"error", "pill.error"};
}

// --- recording

void start_recording(DictationState& state, bool note) {
    VoiceSetup& setup = state.setup;
    // A live recording is never replaced: its source, session and activity bit would be
    // left behind.
    if (state.recording) return;
    const Settings s = snapshot(setup);
    const std::string stored = s.account.device_key;
    std::string key;
    if (!stored.empty() && setup.services.unprotect_secret) key = setup.services.unprotect_secret(stored).value_or("");
    if (key.empty()) {
        voice_log(setup, "no_credentials");
        pill(setup, "paused", "pill.signInDictate", 7000, std::nullopt, text_of(s, "pill.signin"), "signin");
        return;
    }
    const std::uint64_t id = ++state.last_id;

    auto [chunk_tx, chunk_rx] = make_channel<AudioChunk>();
    AudioSink sink{std::move(chunk_tx), state.voice_tx, id};
    std::optional<Recorder> recorder;
    std::string failure;
    const std::optional<std::string> fixture = setup.fixture_path ? setup.fixture_path() : voice_fixture_path();
    if (fixture) {
        std::optional<std::string> data = read_fixture_file(*fixture);
        if (!data)
            failure = "fixture_missing";
        else
            recorder = start_fixture(std::move(sink), std::move(*data), setup.limits.fixture_pace);
    } else {
        std::shared_ptr<AudioHost> host = setup.audio_host ? setup.audio_host : system_audio_host();
        auto started = start_microphone(std::move(host), std::move(sink), CaptureOptions{},
                                        setup.limits.microphone_ready);
        if (auto* r = std::get_if<Recorder>(&started))
            recorder = std::move(*r);
        else
            failure = std::get<std::string>(started);
    }
    if (!recorder) {
        voice_log(setup, "recording_start_failed_" + failure);
        pill(setup, "error", "pill.micFail", 5000);
        return;
    }

    SttRequest request;
    request.speech_url = setup.speech_url;
    request.device_key = std::move(key);
    request.language = s.voice.language;
    request.audio_rx = std::move(chunk_rx);
    request.voice_tx = state.voice_tx;
    request.session_id = id;
    request.api = setup.api;
    request.outside_url = setup.outside_url;
    request.trust = setup.trust;
    request.limits = setup.stt_limits;
    if (setup.start_session)
        setup.start_session(std::move(request));
    else
        std::thread(run_stt_session, std::move(request)).detach();

    start_timer(recording_limit_timer, state.voice_tx, id, setup.limits.recording);
    const FocusPair focus = setup.services.capture_focus ? setup.services.capture_focus() : capture_focus();

    Recording rec;
    rec.recorder = std::move(recorder);
    rec.started = std::chrono::steady_clock::now();
    rec.session_id = id;
    rec.target_window = focus.target;
    rec.focus_window = focus.focus;
    rec.note = note;
    rec.stored_key = stored;
    state.recording = std::move(rec);

    if (setup.services.activity_set) setup.services.activity_set(kActivityDictation);
    voice_log(setup, note ? "note_recording_started" : "recording_started");
    play_cue(setup, "start");
    const Settings fresh = snapshot(setup);
    pill(setup, "listen", note ? "pill.noteListen" : "pill.listen", 0,
         binding_chip(fresh, note ? KeymapAction::note : KeymapAction::dictate));
}

void stop_recording(DictationState& state, std::string_view reason) {
    if (!state.recording || !state.recording->recorder) return;
    Recording& rec = *state.recording;
    Recorder recorder = std::move(*rec.recorder);
    rec.recorder.reset();
    stop_recorder(std::move(recorder));
    voice_log(state.setup, "recording_stop_requested_" + std::string(reason) + "_" +
                               std::to_string(whole_ms_since(rec.started)) + "ms");
    play_cue(state.setup, "stop");
    pill(state.setup, "process", rec.note ? "pill.noteSaving" : "pill.finishing", 0);
}

void pause_insertion(DictationState& state, std::string_view reason) {
    if (!state.recording || state.recording->note || state.recording->paused) return;
    state.recording->paused = true;
    voice_log(state.setup, "input_suspended_" + std::string(reason));
    pill(state.setup, "paused", reason == "revision" ? "pill.pausedRevision" : "pill.pausedField", 0);
}

bool insert_partial_text(DictationState& state, std::string_view text) {
    const std::string t = flatten_text(text);
    if (!state.recording) return false;
    Recording& rec = *state.recording;
    VoiceServices& sv = state.setup.services;
    rec.heard = t;
    if (rec.note) return true;
    if (rec.paused) return false;
    const FocusPair now = sv.capture_focus ? sv.capture_focus() : capture_focus();
    if (now.target != rec.target_window || now.focus != rec.focus_window) {
        pause_insertion(state, "focus_changed");
        return false;
    }
    if (t.size() <= rec.typed.size() && rec.typed.compare(0, t.size(), t) == 0) return true;
    if (t.compare(0, rec.typed.size(), rec.typed) != 0) {
        pause_insertion(state, "revision");
        return false;
    }
    std::string tail = t.substr(rec.typed.size());
    if (rec.typed.empty()) {
        const Settings s = snapshot(state.setup);
        if (s.voice.space && sv.needs_leading_space && sv.needs_leading_space()) tail.insert(tail.begin(), ' ');
    }
    const std::optional<std::string> error =
        sv.insert_text ? sv.insert_text(tail) : std::optional<std::string>("no_runtime");
    if (!error) {
        rec.typed = t;
        return true;
    }
    voice_log(state.setup, "insert_failed_" + *error);
    pause_insertion(state, "insert_failed");
    return false;
}

bool end_session(DictationState& state) {
    if (!state.recording) return false;
    Recording rec = std::move(*state.recording);
    state.recording.reset();
    if (rec.recorder) {
        Recorder recorder = std::move(*rec.recorder);
        rec.recorder.reset();
        stop_recorder(std::move(recorder));
    }
    VoiceServices& sv = state.setup.services;
    if (sv.activity_clear) sv.activity_clear(kActivityDictation);
    voice_log(state.setup, "session_finished_heard" + std::to_string(char_count(rec.heard)) + "_typed" +
                               std::to_string(char_count(rec.typed)) + (rec.paused ? "_suspended" : "") + "_" +
                               std::to_string(whole_ms_since(rec.started)) + "ms");
    if (sv.account_refresh) sv.account_refresh();
    return true;
}

void finish_with_pill(DictationState& state, std::string_view kind, std::string_view key) {
    if (!end_session(state)) return;
    const Settings s = snapshot(state.setup);
    std::optional<std::string> action, act;
    if (key == "pill.unlinked") {
        action = text_of(s, "pill.signin");
        act = "signin";
    }
    const std::uint32_t duration = kind == "done" ? 1400 : (action ? 7000 : 5000);
    pill(state.setup, kind, key, duration, std::nullopt, std::move(action), std::move(act));
    if (kind == "done") play_cue(state.setup, "done");
}

bool save_partial_note(DictationState& state) {
    if (!state.recording || !state.setup.services.add_voice_note) return false;
    const Recording& rec = *state.recording;
    return state.setup.services.add_voice_note(rec.heard, whole_seconds_since(rec.started), true).has_value();
}

namespace {

void show_voice_result(DictationState& state, const std::string& text) {
    if (!state.setup.services.show_result) return;
    const Settings s = snapshot(state.setup);
    state.setup.services.show_result(text_of(s, "result.voiceTitle"), text_of(s, "result.voiceLead"), text);
}

void deliver_note(DictationState& state, const std::string& t) {
    Recording& rec = *state.recording;
    if (t.empty()) {
        finish_with_pill(state, "paused", "pill.noteEmpty");
        return;
    }
    std::optional<std::string> id;
    if (state.setup.services.add_voice_note)
        id = state.setup.services.add_voice_note(t, whole_seconds_since(rec.started), false);
    if (id) {
        (void)end_session(state);
        const Settings s = snapshot(state.setup);
        pill(state.setup, "done", "pill.noteDone", 5000, std::nullopt, text_of(s, "pill.noteOpen"), "note:" + *id);
        play_cue(state.setup, "done");
        return;
    }
    // The words are not lost: the result window holds them for copying.
    if (end_session(state)) {
        show_voice_result(state, t);
        pill(state.setup, "error", "pill.noteFailed", 5000);
    }
}

}  // namespace

void deliver_final_text(DictationState& state, std::string_view text) {
    if (!state.recording) return;
    const std::string t = flatten_text(text);
    if (state.recording->note) {
        deliver_note(state, t);
        return;
    }
    // The final is delivered only when the field holds exactly it: a final shorter than
    // the partials typed leaves words in the field that the service withdrew.
    const bool ok = insert_partial_text(state, t) && state.recording && state.recording->typed == t;
    if (!ok && !t.empty()) show_voice_result(state, t);
    if (t.empty()) {
        if (end_session(state)) pill(state.setup, "paused", "pill.empty", 5000);
    } else if (ok) {
        finish_with_pill(state, "done", "pill.done");
    } else {
        if (end_session(state)) pill(state.setup, "paused", "pill.resultApart", 5000);
    }
}

// --- the controller

namespace {

bool listening(const DictationState& s) { return s.recording && s.recording->recorder; }

void session_error(DictationState& state, const std::string& code) {
    voice_log(state.setup, "recognition_error_" + loggable_code(code));
    Recording& rec = *state.recording;
    if (rec.note && !rec.heard.empty()) {
        const std::string heard = rec.heard;
        if (save_partial_note(state)) {
            finish_with_pill(state, "paused", "pill.notePartial");
        } else if (end_session(state)) {
            show_voice_result(state, heard);
            pill(state.setup, "error", "pill.noteFailed", 5000);
        }
        return;
    }
    if (code == "gateway_http_401") {
        const std::string stored = rec.stored_key;
        const bool cleared = state.setup.services.reject_device_key && state.setup.services.reject_device_key(stored);
        if (cleared) {
            voice_log(state.setup, "account_key_rejected");
            finish_with_pill(state, "error", "pill.unlinked");
        } else {
            // The stored key is already another one: this rejection says nothing about it.
            finish_with_pill(state, "error", "pill.error");
        }
        return;
    }
    if (code == "recording_too_short") {
        if (end_session(state)) pill(state.setup, "paused", "pill.empty", 5000);
        return;
    }
    const ErrorNotice n = error_notice(code);
    finish_with_pill(state, n.kind, n.key);
}

void key_pressed(DictationState& state, bool note) {
    const Settings s = snapshot(state.setup);
    voice_log(state.setup, note ? "note_key_down" : "key_down");
    if (s.voice.mode == "toggle") {
        if (listening(state))
            stop_recording(state, "toggle");
        else if (state.recording)
            voice_log(state.setup, "key_down_ignored_finishing");
        else
            start_recording(state, note);
        return;
    }
    if (state.recording) {
        voice_log(state.setup, "key_down_ignored_finishing");
        return;
    }
    const Keymap keymap = keymap_from_settings(s.keys);
    const auto it = keymap.find(note ? KeymapAction::note : KeymapAction::dictate);
    if (it != keymap.end() && it->second.key == "CapsLock") {
        state.caps_press = ++state.last_id;
        state.caps_pending = note ? PendingAction::note : PendingAction::dictation;
        start_timer(caps_hold_timer, state.voice_tx, state.caps_press, state.setup.limits.caps_hold);
        return;
    }
    start_recording(state, note);
}

void key_released(DictationState& state) {
    voice_log(state.setup, "key_up");
    const PendingAction pending = state.caps_pending;
    state.caps_pending = PendingAction::none;
    if (pending == PendingAction::dictation) {
        const bool ok = state.setup.services.tap_key && state.setup.services.tap_key(kVkCapsLock);
        voice_log(state.setup, ok ? "caps_tap" : "caps_tap_failed");
        return;
    }
    if (pending == PendingAction::note) {
        voice_log(state.setup, "note_tap_ignored");
        return;
    }
    const Settings s = snapshot(state.setup);
    if (s.voice.mode == "push_to_talk" && listening(state)) stop_recording(state, "key_up");
}

}  // namespace

void handle_voice_msg(DictationState& state, VoiceMsg msg) {
    switch (msg.kind) {
    case VoiceMsgKind::key:
        if (msg.key_edge == KeyEdge::released)
            key_released(state);
        else
            key_pressed(state, msg.key_edge == KeyEdge::note_pressed);
        return;
    case VoiceMsgKind::caps_hold: {
        if (state.caps_pending == PendingAction::none || msg.id != state.caps_press) return;
        // A recording started meanwhile by the other key stays the only one; the pending
        // press is kept so that its release still taps Caps Lock.
        if (state.recording) return;
        const bool note = state.caps_pending == PendingAction::note;
        state.caps_pending = PendingAction::none;
        voice_log(state.setup, "caps_hold");
        start_recording(state, note);
        return;
    }
    case VoiceMsgKind::recording_limit:
        if (listening(state) && msg.id == state.recording->session_id) {
            voice_log(state.setup, "recording_limit");
            stop_recording(state, "limit");
        }
        return;
    case VoiceMsgKind::pause: pause_insertion(state, "physical_key"); return;
    case VoiceMsgKind::level:
        if (listening(state) && msg.id == state.recording->session_id && state.setup.services.emit_pill_level)
            state.setup.services.emit_pill_level(pill_level_value(msg.level));
        return;
    default: break;
    }
    if (!msg.is_session_event() || !state.recording || msg.id != state.recording->session_id) return;
    switch (msg.kind) {
    case VoiceMsgKind::stream_ready: voice_log(state.setup, "stream_ready"); break;
    case VoiceMsgKind::partial: (void)insert_partial_text(state, msg.text); break;
    case VoiceMsgKind::committing: voice_log(state.setup, "committing"); break;
    case VoiceMsgKind::final: deliver_final_text(state, msg.text); break;
    case VoiceMsgKind::retry: voice_log(state.setup, "stream_retry_" + msg.text); break;
    case VoiceMsgKind::error: session_error(state, msg.text); break;
    default: break;
    }
}

void run_voice_loop(DictationState state) {
    for (;;) {
        std::optional<VoiceMsg> msg = state.voice_rx.recv();
        if (!msg) return;
        handle_voice_msg(state, std::move(*msg));
    }
}

}  // namespace vl
