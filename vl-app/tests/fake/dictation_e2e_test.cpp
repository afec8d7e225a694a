// Whole dictations: a fixture file as the microphone at a fast pace, the stand-in's
// speech session and realtime service, and the simulated desktop's field.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "vl-app/src/notes_store.h"
#include "vl-app/tests/voice_rig.h"
#include "vl-app/tests/tone.h"
#include "vl-net/fake/fake_services.h"

namespace vl::test {
namespace {

using fake::RealtimeRoute;
using fake::RealtimeScript;
using Strings = std::vector<std::string>;

class DictationEndToEnd : public ::testing::Test {
protected:
    DictationEndToEnd() : rig(settings(), true) {
        stand_in.api().add_device_key("device-key-1");
        const NetConfig config = stand_in.net_config();
        VoiceSetup& setup = rig.state().setup;
        setup.api = std::make_shared<ApiClient>(config);
        setup.speech_url = config.endpoints.speech_url();
        setup.outside_url = outside_realtime_url(config.endpoints.realtime_host);
        setup.trust = config.trust;
        setup.stt_limits.setup = std::chrono::seconds(10);
        setup.start_session = [threads = threads](SttRequest r) { threads->emplace_back(run_stt_session, std::move(r)); };
        audio = quiet_tone(12);
        fixture = rig.dir() / "fixture.pcm";
        std::ofstream(fixture, std::ios::binary) << audio;
        setup.fixture_path = [f = fixture.string()] { return std::optional<std::string>(f); };
    }
    ~DictationEndToEnd() override {
        (void)end_session(rig.state());
        for (std::thread& t : *threads) t.join();
    }
    static Settings settings() {
        Settings s = voice_settings();
        s.voice.language = "auto";
        s.voice.space = true;
        return s;
    }
    // One word after each of the first appends, the final after the commit.
    static RealtimeScript speaking(const Strings& words, const std::string& final_text) {
        RealtimeScript s;
        for (std::size_t i = 0; i < words.size(); ++i)
            s.on_append.push_back({RealtimeRoute::delta("A", (i ? " " : "") + words[i])});
        s.after_commit = RealtimeRoute::transcript_events("A", {}, final_text);
        return s;
    }
    bool ended() {
        return rig.pump_until([&] { return !rig.state().recording; });
    }

    fake::FakeServices stand_in;
    std::shared_ptr<std::vector<std::thread>> threads = std::make_shared<std::vector<std::thread>>();
    VoiceRig rig;
    std::string audio;
    std::filesystem::path fixture;
};

TEST_F(DictationEndToEnd, PartialsTypedLiveThenTheFinal) {
    stand_in.realtime().script(speaking({"Hello", "big", "world"}, "Hello big world."));
    rig.desktop().set_text(rig.field(), u"Note:");
    rig.press(KeyEdge::dictate_pressed);
    ASSERT_TRUE(rig.state().recording);
    ASSERT_TRUE(rig.pump_until([&] { return rig.text() == u"Note: Hello big world"; }));
    EXPECT_TRUE(rig.state().recording->recorder);  // typed while the key is still held
    rig.press(KeyEdge::released);
    ASSERT_TRUE(ended());
    EXPECT_EQ(rig.text(), u"Note: Hello big world.");
    // Tails only: partials that arrive together are typed as one piece.
    const Strings inserted = rig.sim().inserted();
    ASSERT_GE(inserted.size(), 3u);
    EXPECT_EQ(inserted.front(), " Hello");
    EXPECT_EQ(inserted.back(), ".");
    std::string all;
    for (const std::string& piece : inserted) all += piece;
    EXPECT_EQ(all, " Hello big world.");
    EXPECT_EQ(rig.sim().pills().back().text, ru("pill.done"));
    EXPECT_FALSE(rig.sim().levels().empty());
    EXPECT_EQ(rig.sim().activity(), 0u);
    ASSERT_TRUE(stand_in.realtime().wait_ended(1, std::chrono::seconds(5)));
    const auto sessions = stand_in.realtime().sessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_TRUE(sessions[0].committed);
    EXPECT_EQ(audio.compare(0, sessions[0].audio.size(), sessions[0].audio), 0);
    const Strings log = rig.log();
    EXPECT_EQ(Strings(log.begin(), log.begin() + 3), (Strings{"key_down", "recording_started", "stream_ready"}));
    for (const std::string& line : log) {
        EXPECT_EQ(line.find("device-key"), std::string::npos) << line;
        EXPECT_EQ(line.find(sessions[0].bearer), std::string::npos) << line;
    }
}

TEST_F(DictationEndToEnd, AVoiceNoteFromTheFixtureRunningOut) {
    stand_in.realtime().script(speaking({"Buy", "milk"}, "Buy milk and bread"));
    rig.press(KeyEdge::note_pressed);
    ASSERT_TRUE(ended());  // the fixture's end closes the audio by itself
    rig.press(KeyEdge::released);
    EXPECT_EQ(rig.text(), u"");
    const Json notes = load_notes(rig.dir())["notes"];
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0]["text"], "Buy milk and bread");
    EXPECT_EQ(rig.sim().pills().back().act, "note:" + notes[0]["id"].get<std::string>());
}

TEST_F(DictationEndToEnd, UnknownDeviceKeySignsOut) {
    Settings s = rig.sim().settings();
    s.account.device_key = protected_key("device-key-revoked");
    rig.sim().set_settings(s);
    rig.press(KeyEdge::dictate_pressed);
    ASSERT_TRUE(ended());
    EXPECT_TRUE(rig.sim().settings().account.device_key.empty());
    const Strings log = rig.log();
    EXPECT_NE(std::find(log.begin(), log.end(), "recognition_error_gateway_http_401"), log.end());
    EXPECT_EQ(std::count(log.begin(), log.end(), "account_key_rejected"), 1);
    EXPECT_EQ(rig.sim().pills().back().text, ru("pill.unlinked"));
}

TEST_F(DictationEndToEnd, TheFixtureVariable) {
    stand_in.realtime().script(speaking({"Via", "variable"}, "Via variable"));
    rig.state().setup.fixture_path = {};
    ASSERT_EQ(::setenv("VL_VOICE_FIXTURE", fixture.c_str(), 1), 0);
    rig.press(KeyEdge::dictate_pressed);
    ::unsetenv("VL_VOICE_FIXTURE");
    ASSERT_TRUE(ended());
    EXPECT_EQ(rig.text(), u"Via variable");
}

}  // namespace
}  // namespace vl::test
