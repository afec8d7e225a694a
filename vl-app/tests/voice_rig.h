// A dictation controller on a fresh simulated desktop with a focused Edit field, a
// silent simulated microphone and the stand-in services. Messages posted into the voice
// channel are handled on the test's thread by pump(), so every step is deterministic.
// Speech sessions are kept, not run, unless a test asks for the real one.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "vl-app/src/text_table.h"
#include "vl-app/src/voice/dictation.h"
#include "vl-app/src/voice/sim_voice_services.h"
#include "vl-app/tests/settings_fixture.h"
#include "vl-voice/src/sim_audio.h"
#include "vl-win/src/sys/sim/sim_desktop.h"

namespace vl::test {

struct SessionLog {
    std::mutex lock;
    std::vector<SttRequest> requests;  // held, so their chunk channels stay open
};

inline Settings voice_settings() {
    Settings s = default_settings();
    s.keys["dictate"] = "F9";
    s.keys["note"] = "F10";
    s.voice.sound = "modern";
    return s;
}

class VoiceRig {
public:
    explicit VoiceRig(Settings settings = voice_settings(), bool real_sessions = false)
        : sim_(desktop_, dir_.path(), settings) {
        app_ = desktop_.window(desktop_.process("notepad.exe"), u"Notepad");
        field_ = desktop_.edit(app_, u"Edit");
        other_ = desktop_.edit(app_, u"Edit");
        desktop_.focus(field_);
        if (settings.account.device_key.empty()) {
            settings.account.device_key = protected_key("device-key-1");
            sim_.set_settings(settings);
        }
        SimAudioScript silent;
        silent.generator = [](std::uint64_t, std::uint16_t) { return 0.0f; };
        silent.generator_frames = 0;
        host_ = std::make_shared<SimAudioHost>(silent);

        VoiceSetup setup;
        setup.data_dir = dir_.path();
        setup.services = sim_.services();
        setup.limits.caps_hold = std::chrono::hours(1);
        setup.limits.recording = std::chrono::hours(1);
        setup.limits.fixture_pace = std::chrono::milliseconds(2);
        setup.audio_host = host_;
        setup.fixture_path = [] { return std::optional<std::string>(); };
        if (!real_sessions) {
            setup.start_session = [log = sessions_](SttRequest r) {
                std::lock_guard l(log->lock);
                log->requests.push_back(std::move(r));
            };
        }
        state_ = std::make_unique<DictationState>(make_dictation_state(std::move(setup)));
    }
    ~VoiceRig() {
        if (state_) (void)end_session(*state_);
    }

    DictationState& state() { return *state_; }
    SimVoiceServices& sim() { return sim_; }
    sys::SimDesktop& desktop() { return desktop_; }
    sys::Hwnd field() const { return field_; }
    sys::Hwnd other() const { return other_; }
    const std::filesystem::path& dir() const { return dir_.path(); }
    std::size_t sessions() {
        std::lock_guard l(sessions_->lock);
        return sessions_->requests.size();
    }
    SttRequest& session_request(std::size_t i) { return sessions_->requests.at(i); }

    void post(VoiceMsg m) { ASSERT_TRUE(state_->voice_tx.send(std::move(m))); }
    // Handles every message waiting in the channel.
    void pump() {
        VoiceMsg m;
        while (state_->voice_rx.try_recv(m) == RecvStatus::item) handle_voice_msg(*state_, std::move(m));
    }
    // Handles messages as they come until `done` holds; false on time-out.
    template <class Pred>
    bool pump_until(Pred done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            VoiceMsg m;
            if (state_->voice_rx.recv_for(m, std::chrono::milliseconds(5)) == RecvStatus::item)
                handle_voice_msg(*state_, std::move(m));
        }
        return true;
    }
    void send(VoiceMsg m) {
        post(std::move(m));
        pump();
    }
    void press(KeyEdge edge) { send(VoiceMsg::key(edge)); }

    std::uint64_t id() const { return state_->recording ? state_->recording->session_id : 0; }
    void partial(const std::string& t) { send(VoiceMsg::partial(id(), t)); }
    void final_text(const std::string& t) { send(VoiceMsg::final_text(id(), t)); }
    void error(const std::string& code) { send(VoiceMsg::error(id(), code)); }

    // The lines of voice.log without their time stamps.
    std::vector<std::string> log() const { return log_lines(dir_.path() / "voice.log"); }
    static std::vector<std::string> log_lines(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::vector<std::string> out;
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            out.push_back(line.size() > 20 ? line.substr(20) : line);
        }
        return out;
    }
    std::vector<std::string> pill_keys_text() const {
        std::vector<std::string> out;
        for (const VoicePill& p : sim_.pills()) out.push_back(p.kind + ":" + p.text);
        return out;
    }
    std::u16string text() const { return desktop_.text(field_); }

private:
    TempDir dir_;
    sys::SimDesktop desktop_;
    SimVoiceServices sim_;
    sys::Hwnd app_ = 0, field_ = 0, other_ = 0;
    std::shared_ptr<SimAudioHost> host_;
    std::shared_ptr<SessionLog> sessions_ = std::make_shared<SessionLog>();
    std::unique_ptr<DictationState> state_;
};

// The Russian text of a key, as the default interface language shows it.
inline std::string ru(std::string_view key) { return std::string(lookup_text("ru", key)); }

}  // namespace vl::test
