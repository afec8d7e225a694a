// velmora-cli dictate: one dictation or voice note through the whole controller, on the
// simulated desktop with a focused field, a fixture file as the microphone and the
// built-in stand-in of the speech services, which speaks --say as growing partials. The
// hotkey is held for --hold ms. Prints each insertion, the field, the notices, the level
// count, how long the controller took to type a partial and to close after the final,
// voice.log and, with --note, the new note.
#ifndef _WIN32
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "cli.h"
#include "vl-app/src/notes_store.h"
#include "vl-app/src/settings.h"
#include "vl-app/src/voice/dictation.h"
#include "vl-app/src/voice/sim_voice_services.h"
#include "vl-net/fake/fake_services.h"
#include "vl-win/src/sys/sim/sim_desktop.h"
#include "vl-win/src/utf16.h"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::string> words_of(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// The stand-in speaks one word after each audio chunk and the rest after the commit;
// with `revise` its final transcript changes the first letter already typed.
vl::fake::RealtimeScript spoken(const std::string& text, bool revise) {
    using vl::fake::RealtimeRoute;
    vl::fake::RealtimeScript script;
    script.language = "auto";
    const std::vector<std::string> words = words_of(text);
    std::vector<vl::Json> rest;
    std::string joined;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string piece = (i ? " " : "") + words[i];
        joined += piece;
        script.on_append.push_back({RealtimeRoute::delta("A", piece)});
    }
    std::string final_text = joined;
    if (revise && !final_text.empty()) {
        char& c = final_text[0];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        else
            final_text.insert(0, "~");
    }
    script.after_commit = RealtimeRoute::transcript_events("A", {}, final_text);
    return script;
}

std::string quoted(const std::string& s) { return vl::Json(s).dump(); }

int dictate(const vl::cli::Args& input) {
    vl::cli::Args args = input;
    const bool note = vl::cli::take_flag(args, "--note");
    const bool caps = vl::cli::take_flag(args, "--caps");
    const bool revise = vl::cli::take_flag(args, "--revise");
    const std::string mode = vl::cli::take_option(args, "--mode").value_or("push_to_talk");
    const std::optional<std::string> say = vl::cli::take_option(args, "--say");
    const std::optional<std::string> fixture = vl::cli::take_option(args, "--fixture");
    long hold_ms = 1500;
    if (auto h = vl::cli::take_option(args, "--hold")) {
        char* end = nullptr;
        hold_ms = std::strtol(h->c_str(), &end, 10);
        if (h->empty() || *end != '\0' || hold_ms < 0) {
            std::cerr << "dictate: bad --hold '" << *h << "'\n";
            return 2;
        }
    }
    if (!fixture || !args.empty() || (mode != "toggle" && mode != "push_to_talk")) {
        std::cerr << "dictate: expected [--note] [--mode toggle|push_to_talk] [--caps] [--hold MS] [--say TEXT] "
                     "[--revise] --fixture FILE\n";
        return 2;
    }

    vl::sys::SimDesktop desktop;
    const vl::sys::Hwnd window = desktop.window(desktop.process("notepad.exe"), u"Notepad");
    const vl::sys::Hwnd field = desktop.edit(window, u"Edit");
    desktop.focus(field);

    vl::fake::FakeServices stand_in;
    const std::string device_key = "dictate-cli-device";
    stand_in.api().add_device_key(device_key);
    if (say) stand_in.realtime().set_default(spoken(*say, revise));
    else {
        vl::fake::RealtimeScript plain;
        plain.language = "auto";
        stand_in.realtime().set_default(plain);
    }
    const vl::NetConfig config = stand_in.net_config();

    const std::filesystem::path data_dir =
        std::filesystem::temp_directory_path() / ("velmora-dictate-" + std::to_string(::getpid()));
    std::filesystem::remove_all(data_dir);
    std::filesystem::create_directories(data_dir);

    vl::Settings settings = vl::default_settings();
    settings.lang = "en";
    settings.voice.mode = mode;
    settings.voice.language = "auto";
    settings.voice.space = true;
    if (!caps) {
        settings.keys["dictate"] = "F9";
        settings.keys["note"] = "F10";
    }
    settings.account.device_key = vl::protected_key(device_key);
    vl::SimVoiceServices sim(desktop, data_dir, settings);

    vl::VoiceSetup setup;
    setup.data_dir = data_dir;
    setup.services = sim.services();
    setup.api = std::make_shared<vl::ApiClient>(config);
    setup.speech_url = config.endpoints.speech_url();
    setup.outside_url = vl::outside_realtime_url(config.endpoints.realtime_host);
    setup.trust = config.trust;
    setup.fixture_path = [path = *fixture] { return std::optional<std::string>(path); };
    // The session threads are joined before the tool exits, so none is cut off midway.
    auto session_threads = std::make_shared<std::vector<std::thread>>();
    setup.start_session = [session_threads](vl::SttRequest r) {
        session_threads->emplace_back(vl::run_stt_session, std::move(r));
    };
    vl::DictationState state = vl::make_dictation_state(std::move(setup));

    using ms = std::chrono::milliseconds;
    std::vector<double> partial_ms, final_ms;
    (void)state.voice_tx.send(vl::VoiceMsg::key(note ? vl::KeyEdge::note_pressed : vl::KeyEdge::dictate_pressed));
    const Clock::time_point t0 = Clock::now();
    bool released = false;
    bool started = false;
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (!released && now - t0 >= ms(hold_ms)) {
            (void)state.voice_tx.send(vl::VoiceMsg::key(mode == "toggle" ? vl::KeyEdge::dictate_pressed
                                                                           : vl::KeyEdge::released));
            if (mode == "toggle") (void)state.voice_tx.send(vl::VoiceMsg::key(vl::KeyEdge::released));
            released = true;
        }
        if (state.recording) started = true;
        // Done once the key is up and no recording is left (none started, or it ended),
        // and no Caps Lock press waits for its timer.
        if (released && !state.recording && state.caps_pending == vl::PendingAction::none &&
            (started || now - t0 > ms(hold_ms + 500)))
            break;
        if (now - t0 > ms(hold_ms) + std::chrono::seconds(60)) {
            std::cerr << "dictate: no end of the session\n";
            break;
        }
        vl::VoiceMsg m;
        if (state.voice_rx.recv_for(m, ms(5)) != vl::RecvStatus::item) continue;
        const vl::VoiceMsgKind kind = m.kind;
        const bool ours = state.recording && m.id == state.recording->session_id;
        const Clock::time_point begin = Clock::now();
        vl::handle_voice_msg(state, std::move(m));
        const double took = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
        if (ours && kind == vl::VoiceMsgKind::partial) partial_ms.push_back(took);
        if (ours && kind == vl::VoiceMsgKind::final) final_ms.push_back(took);
    }

    // Each session thread ends by itself after its final transcript or error.
    for (std::thread& t : *session_threads) t.join();

    for (const std::string& text : sim.inserted()) std::cout << "insert " << quoted(text) << "\n";
    std::cout << "field " << quoted(vl::win::utf8_from_utf16(desktop.text(field))) << "\n";
    for (const vl::VoicePill& p : sim.pills()) {
        std::cout << "notice " << p.kind << " " << quoted(p.text);
        if (p.hk) std::cout << " hk=" << quoted(*p.hk);
        if (p.action) std::cout << " button=" << quoted(*p.action) << " act=" << quoted(p.act.value_or(""));
        std::cout << " " << p.duration_ms << "ms\n";
    }
    for (const vl::VoiceResult& r : sim.results())
        std::cout << "result " << quoted(r.title) << " " << quoted(r.lead) << " " << quoted(r.text) << "\n";
    std::cout << "sounds";
    for (const std::string& s : sim.sounds()) std::cout << " " << quoted(s);
    std::cout << "\nlevels " << sim.levels().size() << "\n";
    auto report = [](const char* what, const std::vector<double>& v) {
        if (v.empty()) return;
        std::cout << what << " max " << *std::max_element(v.begin(), v.end()) << " ms over " << v.size() << "\n";
    };
    report("partial_to_field", partial_ms);
    report("final_to_closing", final_ms);
    std::cout << "voice.log\n";
    {
        std::ifstream in(data_dir / "voice.log", std::ios::binary);
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::cout << "  " << line << "\n";
        }
    }
    if (note) {
        const vl::Json notes = vl::load_notes(data_dir)["notes"];
        std::cout << "note " << (notes.empty() ? std::string("none") : notes.back().dump()) << "\n";
    }
    std::error_code ec;
    std::filesystem::remove_all(data_dir, ec);
    return 0;
}

}  // namespace

VL_CLI_COMMAND("dictate",
               "dictate [--note] [--mode toggle|push_to_talk] [--caps] [--hold MS] [--say TEXT] [--revise] --fixture FILE  "
               "one dictation on the simulated desktop with the fixture as microphone and the built-in stand-in",
               dictate);
#endif
