// The application's own wiring of the translation worker, Pro mode's requests and
// dictation: events from the runtime reach each worker, which works on the simulated
// desktop against the stand-in services through the App's adapters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

#include "vl-app/src/app.h"
#include "vl-app/tests/app_fixture.h"
#include "vl-app/tests/tone.h"
#include "vl-net/fake/fake_services.h"
#include "vl-net/src/stt.h"
#include "vl-win/src/clipboard.h"
#include "vl-win/src/sys/sim/sim_target_app.h"

namespace vl::test {
namespace {

constexpr const char* kWiringKey = "dk-wiring-5b21";

// Loopback only: no proxy from the environment may step in.
const bool wiring_no_proxy = [] {
    for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        unsetenv(v);
    return true;
}();

struct WiredApp {
    fake::FakeServices stand_in;
    AppOnSim a;
    std::mutex m;
    std::vector<ProofreadReply> replies;
    sys::Hwnd window = 0, field = 0;

    WiredApp() {
        stand_in.api().add_device_key(kWiringKey);
        a.services.api = std::make_shared<ApiClient>(stand_in.net_config());
        a.runtime_options.script = [this](win::EngineState&, Platform&, const std::optional<InputEvent>& e) {
            if (e && e->get<InputEvent::ProofreadReply>()) {
                std::lock_guard lock(m);
                replies.push_back(e->get<InputEvent::ProofreadReply>()->reply);
            }
        };
        window = a.desktop.window(a.desktop.process("writer.exe"), u"Writer");
        field = a.desktop.edit(window, u"Edit");
    }
    bool start(Settings s) {
        if (!a.start()) return false;
        auto stored = a.app()->services.settings.protect(kWiringKey);
        if (!stored) return false;
        s.account.device_key = *stored;
        std::lock_guard lock(a.app()->settings_lock);
        a.app()->settings = s;
        return true;
    }
    std::string text() const { return win::utf8_from_utf16(a.desktop.text(field)); }
    // The microphone: a file of quiet tone, named where the voice services look.
    void use_fixture() {
        const auto fixture = a.home.path() / "fixture.pcm";
        std::ofstream(fixture, std::ios::binary) << quiet_tone(6);
        ASSERT_EQ(::setenv("VL_VOICE_FIXTURE", fixture.c_str(), 1), 0);
    }
    // The dictation key held in the field until it shows `want` (10 s at most); whether it did.
    bool dictate_until(const std::string& want) {
        a.desktop.focus(field);
        app::on_app_event(*a.shell, AppEvent::VoiceKey{0});
        const bool typed = eventually([&] { return text() == want; }, 10s);
        app::on_app_event(*a.shell, AppEvent::VoiceKey{2});
        ::unsetenv("VL_VOICE_FIXTURE");
        return typed;
    }
};

TEST(AppWiring, TheTranslateKeyReplacesTheSelectionThroughTheStandIn) {
    WiredApp w;
    sys::SimTargetApp writer{w.a.desktop, w.field};
    Settings s = default_settings();
    s.lang = "en";
    s.translate.target = "de";
    ASSERT_TRUE(w.start(s));
    w.a.desktop.focus(w.field);
    w.a.desktop.set_text(w.field, u"hello world");
    w.a.desktop.select(w.field, 6, 11);
    ASSERT_TRUE(win::set_clipboard_text("my notes"));
    app::on_app_event(*w.a.shell, AppEvent::SelectionKey{false});
    EXPECT_TRUE(eventually([&] { return w.text() == "hello [de] world"; }, 10s)) << w.text();
    // The user's clipboard comes back, and the worker has nothing left to do after the test.
    EXPECT_TRUE(eventually([&] { return read_text(w.a.home.path() / "translate.log").find("clipboard_restored") !=
                                        std::string::npos; }, 10s));
    EXPECT_EQ(win::clipboard_text(), "my notes");
}

TEST(AppWiring, AProofreadingRequestWithAKeyIsAnsweredByTheStandIn) {
    WiredApp w;
    ASSERT_TRUE(w.start(default_settings()));
    ProofreadRequest r;
    r.text = "Hello world.";
    r.id = 77;
    app::on_app_event(*w.a.shell, AppEvent::Proofread{r});
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(w.m);
        return !w.replies.empty();
    }, 10s));
    std::lock_guard lock(w.m);
    ASSERT_EQ(w.replies.size(), 1u);
    EXPECT_EQ(w.replies[0].id, 77u);
    ASSERT_TRUE(w.replies[0].answer()) << w.replies[0].error()->error;
    EXPECT_EQ(w.replies[0].answer()->label, "stand-in");
}

TEST(AppWiring, ADictationKeyTypesTheStandInsTranscriptIntoTheField) {
    WiredApp w;
    fake::RealtimeScript script;
    script.on_append.push_back({fake::RealtimeRoute::delta("A", "Wired")});
    script.after_commit = fake::RealtimeRoute::transcript_events("A", {}, "Wired words");
    w.stand_in.realtime().script(script);
    w.use_fixture();
    Settings s = default_settings();
    s.keys["dictate"] = "F9";
    s.voice.language = "auto";
    s.voice.sound = "off";
    ASSERT_TRUE(w.start(s));
    const bool typed = w.dictate_until("Wired words");
    EXPECT_TRUE(typed) << w.text();
    EXPECT_TRUE(w.stand_in.realtime().wait_ended(1, std::chrono::seconds(5)));
}

// The translate key while a dictation types into the field: the dictated words are
// neither selected nor pasted over, the dictation ends as usual and the key is refused
// with a notice.
TEST(AppWiring, TheTranslateKeyDuringADictationLeavesTheDictatedWordsAlone) {
    WiredApp w;
    sys::SimTargetApp writer{w.a.desktop, w.field};
    fake::RealtimeScript script;
    script.on_append.push_back({fake::RealtimeRoute::delta("A", "Wired")});
    script.after_commit = fake::RealtimeRoute::transcript_events("A", {}, "Wired words");
    w.stand_in.realtime().script(script);
    w.use_fixture();
    Settings s = default_settings();
    s.lang = "en";
    s.translate.target = "de";
    s.voice.language = "auto";
    s.voice.sound = "off";
    ASSERT_TRUE(w.start(s));
    w.a.desktop.focus(w.field);
    app::on_app_event(*w.a.shell, AppEvent::VoiceKey{0});
    ASSERT_TRUE(eventually([&] { return w.text() == "Wired"; }, 10s)) << w.text();
    app::on_app_event(*w.a.shell, AppEvent::SelectionKey{false});
    const auto log = [&] { return read_text(w.a.home.path() / "translate.log"); };
    EXPECT_TRUE(eventually([&] { return log().find("dictation_live") != std::string::npos; }, 10s)) << log();
    app::on_app_event(*w.a.shell, AppEvent::VoiceKey{2});
    ::unsetenv("VL_VOICE_FIXTURE");
    EXPECT_TRUE(eventually([&] { return w.text() == "Wired words"; }, 10s)) << w.text();
    EXPECT_TRUE(w.stand_in.realtime().wait_ended(1, std::chrono::seconds(5)));
    ASSERT_TRUE(writer.idle());
    EXPECT_TRUE(writer.handled().empty());
    EXPECT_EQ(w.text(), "Wired words");
}

// Every dictation session ends with an account refresh, sent by the application's own
// voice services to its account worker, which asks the stand-in with the stored key.
TEST(AppWiring, ADictationSessionRefreshesTheAccount) {
    WiredApp w;
    w.a.services.net = w.stand_in.net_config();  // the account worker's client
    fake::RealtimeScript script;
    script.after_commit = fake::RealtimeRoute::transcript_events("A", {}, "Refreshed after");
    w.stand_in.realtime().script(script);
    w.use_fixture();
    Settings s = default_settings();
    s.keys["dictate"] = "F9";
    s.voice.sound = "off";
    ASSERT_TRUE(w.start(s));
    const auto account_calls = [&] {
        std::vector<fake::Request> out;
        for (fake::Request& r : w.stand_in.server().requests())
            if (r.path == "/v1/account") out.push_back(std::move(r));
        return out;
    };
    EXPECT_TRUE(account_calls().empty());
    const bool typed = w.dictate_until("Refreshed after");
    EXPECT_TRUE(typed) << w.text();
    ASSERT_TRUE(eventually([&] { return !account_calls().empty(); }, 10s));
    EXPECT_EQ(account_calls()[0].bearer(), kWiringKey);
    EXPECT_TRUE(eventually([&] { return app::lock_account(*w.a.app()->account)->account_record.has_value(); }, 10s));
    EXPECT_TRUE(w.stand_in.realtime().wait_ended(1, std::chrono::seconds(5)));
    // Neither the key nor the words reach a log.
    for (const auto& e : std::filesystem::recursive_directory_iterator(w.a.home.path())) {
        if (!e.is_regular_file() || e.path().extension() != ".log") continue;
        const std::string bytes = read_text(e.path());
        EXPECT_EQ(bytes.find(kWiringKey), std::string::npos) << e.path();
        EXPECT_EQ(bytes.find("Refreshed"), std::string::npos) << e.path();
    }
}

}  // namespace
}  // namespace vl::test
