// The speech session against the stand-in's realtime endpoint: real TLS with the test
// authority, a real WebSocket, scripted transcription events and faults. Limits are
// shortened so that every case takes well under a second or two.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "vl-net/fake/fake_services.h"
#include "vl-net/src/stt.h"

namespace vl {
namespace {

using namespace std::chrono_literals;
using fake::RealtimeRoute;
using fake::RealtimeScript;
using fake::Reply;
using K = VoiceMsgKind;

// Loopback only: no proxy from the environment may step in.
const bool no_proxy = [] {
    for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        unsetenv(v);
    return true;
}();

// PCM16 bytes of a 440 Hz tone, `n` bytes long, starting at sample `from`.
std::string tone_bytes(std::size_t n, std::size_t from = 0) {
    std::string out(n, '\0');
    for (std::size_t i = 0; i + 1 < n; i += 2) {
        const double t = static_cast<double>(from + i / 2) / 24000.0;
        const auto s = static_cast<std::int16_t>(8000.0 * std::sin(2.0 * 3.14159265358979 * 440.0 * t));
        out[i] = static_cast<char>(static_cast<std::uint16_t>(s) & 0xFF);
        out[i + 1] = static_cast<char>(static_cast<std::uint16_t>(s) >> 8);
    }
    return out;
}

// A port on loopback where nothing listens.
std::uint16_t closed_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

std::string show(const VoiceMsg& m) {
    switch (m.kind) {
    case K::stream_ready: return "ready:" + m.text;
    case K::partial: return "partial:" + m.text;
    case K::committing: return "committing";
    case K::final: return "final:" + m.text;
    case K::retry: return "retry:" + m.text;
    case K::error: return "error:" + m.text;
    default: return "other";
    }
}

using Lines = std::vector<std::string>;

// One session thread with the test holding the audio source and the voice loop's end.
struct Running {
    ChunkSender audio;
    VoiceReceiver voice;
    std::thread thread;
    std::vector<VoiceMsg> seen;

    void feed(const std::string& bytes, std::size_t piece) {
        for (std::size_t at = 0; at < bytes.size(); at += piece) audio.send(bytes.substr(at, piece));
    }
    void end_audio() { audio.reset(); }
    // Messages until one of `kind` (included); false when the session ended first.
    bool wait_for(K kind) {
        while (auto m = voice.recv()) {
            seen.push_back(*m);
            if (m->kind == kind) return true;
        }
        return false;
    }
    // Every message until the session thread ends, as text. Partials that a newer one
    // follows at once are left out: while one is unread, the session posts only the
    // newest, so how many of them arrive depends on how fast this reader is.
    Lines finish() {
        while (auto m = voice.recv()) seen.push_back(*m);
        if (thread.joinable()) thread.join();
        Lines out;
        for (std::size_t i = 0; i < seen.size(); ++i) {
            const bool superseded = seen[i].kind == K::partial && i + 1 < seen.size() && seen[i + 1].kind == K::partial;
            if (!superseded) out.push_back(show(seen[i]));
        }
        return out;
    }
    // The text of every partial that arrived.
    Lines partials() const {
        Lines out;
        for (const auto& m : seen)
            if (m.kind == K::partial) out.push_back(m.text);
        return out;
    }
    ~Running() {
        audio.reset();
        voice.reset();
        if (thread.joinable()) thread.join();
    }
};

class SttSessionTest : public ::testing::Test {
public:
    void SetUp() override { services.api().add_device_key("dk1"); }

    SttRequest request(std::string key = "dk1", std::string language = "auto") {
        SttRequest r;
        r.speech_url = server.endpoints().speech_url();
        r.device_key = std::move(key);
        r.language = std::move(language);
        r.session_id = 77;
        r.api = api;
        r.outside_url = "wss://" + server.host() + "/v1/realtime?intent=transcription";
        r.trust = server.net_config().trust;
        r.limits.session_request = 3s;
        r.limits.connect = 1s;
        r.limits.socket_io = 1s;
        r.limits.setup = 500ms;
        r.limits.final_in_attempt = 3s;
        r.limits.final_after_commit = 500ms;
        return r;
    }

    std::unique_ptr<Running> start(SttRequest r) {
        auto run = std::make_unique<Running>();
        auto [atx, arx] = make_channel<AudioChunk>();
        auto [vtx, vrx] = make_channel<VoiceMsg>();
        run->audio = std::move(atx);
        run->voice = std::move(vrx);
        r.audio_rx = std::move(arx);
        r.voice_tx = std::move(vtx);
        run->thread = std::thread(run_stt_session, std::move(r));
        return run;
    }

    // A session that gets `bytes` of audio at once and then the end of the audio.
    Lines run_with_audio(const std::string& bytes, SttRequest r, std::size_t piece = 4800) {
        auto run = start(std::move(r));
        run->feed(bytes, piece);
        run->end_audio();
        Lines lines = run->finish();
        route.wait_ended(route.sessions().size(), 2s);
        return lines;
    }

    void script_grant(const Json& body, unsigned status = 200, int times = 2) {
        for (int i = 0; i < times; ++i) server.script("POST", "/v1/audio/transcriptions/session", Reply::json(status, body));
    }

    fake::FakeServices services;
    fake::FakeServer& server = services.server();
    RealtimeRoute& route = services.realtime();
    std::shared_ptr<ApiClient> api = std::make_shared<ApiClient>(server.net_config());
};

TEST_F(SttSessionTest, PartialsThenTheFinalTranscriptAndAClose) {
    RealtimeScript s;
    s.on_append = {{RealtimeRoute::delta("A", "Hel")}, {RealtimeRoute::delta("A", "lo")}};
    // A delta of another item is not followed.
    std::vector<Json> after = RealtimeRoute::transcript_events("A", {" world"}, "Hello, world.");
    after.insert(after.begin() + 1, RealtimeRoute::delta("B", "noise"));
    s.after_commit = after;
    route.script(s);

    const std::string audio = tone_bytes(3 * 4800);
    auto run = start(request());
    run->feed(audio, 4800);
    run->end_audio();
    EXPECT_EQ(run->finish(),
              (Lines{"ready:stand-in-transcribe", "committing", "partial:Hello world", "final:Hello, world."}));
    // Each partial holds the whole transcript so far; a reader that keeps up sees them all.
    const Lines every = {"Hel", "Hello", "Hello world"};
    const Lines seen = run->partials();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), "Hel");
    EXPECT_EQ(seen.back(), "Hello world");
    EXPECT_TRUE(std::includes(every.begin(), every.end(), seen.begin(), seen.end()));
    route.wait_ended(1, 2s);

    const auto sessions = route.sessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_TRUE(sessions[0].config_ok) << sessions[0].config_text;
    EXPECT_EQ(sessions[0].bearer.rfind("ek", 0), 0u);
    EXPECT_EQ(sessions[0].appends, 3u);
    EXPECT_EQ(sessions[0].audio, audio);
    EXPECT_TRUE(sessions[0].committed);
    EXPECT_TRUE(sessions[0].client_closed);
    EXPECT_FALSE(sessions[0].client_close_had_code);

    // The session request: the device key as bearer and the language as sent.
    const auto requests = server.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].path, "/v1/audio/transcriptions/session");
    EXPECT_EQ(requests[0].bearer(), "dk1");
    EXPECT_EQ(requests[0].json(), (Json{{"language", "auto"}}));
}

TEST_F(SttSessionTest, EveryEventCarriesTheSessionIdAndTheLanguageReachesTheService) {
    RealtimeScript s;
    s.language = "en";
    route.script(s);
    auto run = start(request("dk1", "en"));
    run->feed(tone_bytes(4800), 4800);
    run->end_audio();
    const Lines lines = run->finish();
    EXPECT_EQ(lines, (Lines{"ready:stand-in-transcribe", "committing", "partial:Heard 100 ms of audio",
                            "final:Heard 100 ms of audio."}));
    for (const auto& m : run->seen) EXPECT_EQ(m.id, 77u);
    EXPECT_TRUE(route.sessions().at(0).config_ok) << route.sessions().at(0).config_text;
}

TEST_F(SttSessionTest, WhileAPartialIsUnreadOnlyTheNewestGoesOut) {
    RealtimeScript s;
    std::vector<Json> deltas;
    std::string whole;
    for (int i = 0; i < 50; ++i) {
        deltas.push_back(RealtimeRoute::delta("A", std::to_string(i % 10)));
        whole += std::to_string(i % 10);
    }
    s.on_append = {deltas};
    s.after_commit = RealtimeRoute::transcript_events("A", {}, "done");
    route.script(s);
    auto run = start(request());
    run->feed(tone_bytes(4800), 4800);
    run->end_audio();
    // Nothing is read until the session is over: the first partial stays unread, the
    // 49 deltas after it become one partial, posted ahead of the final transcript.
    run->thread.join();
    EXPECT_EQ(run->finish(), (Lines{"ready:stand-in-transcribe", "committing", "partial:" + whole, "final:done"}));
    EXPECT_EQ(run->partials(), (Lines{"0", whole}));
}

TEST_F(SttSessionTest, HeardTextReachesTheControllerBeforeAnError) {
    // A delta whose partial cannot go out at once, then a failure: the newest transcript
    // is posted ahead of the error (a note recording saves it).
    RealtimeScript s;
    s.on_append = {{RealtimeRoute::delta("A", "a"), RealtimeRoute::delta("A", "b"),
                    Json{{"type", "conversation.item.input_audio_transcription.failed"}}}};
    route.script(s);
    auto run = start(request());
    run->feed(tone_bytes(4800), 4800);
    run->thread.join();
    EXPECT_EQ(run->finish(), (Lines{"ready:stand-in-transcribe", "partial:ab", "error:transcription_rejected"}));
    EXPECT_EQ(run->partials(), (Lines{"a", "ab"}));
}

TEST_F(SttSessionTest, RecordingShorterThan100msIsNotCommitted) {
    EXPECT_EQ(run_with_audio(tone_bytes(4799), request(), 2400),
              (Lines{"ready:stand-in-transcribe", "error:recording_too_short"}));
    ASSERT_EQ(route.sessions().size(), 1u);
    EXPECT_FALSE(route.sessions()[0].committed);
}

TEST_F(SttSessionTest, CommittedItemMismatchFailsWithoutRetry) {
    RealtimeScript s;
    s.after_commit = std::vector<Json>{RealtimeRoute::delta("A", "a"),
                                       Json{{"item_id", "B"}, {"type", "input_audio_buffer.committed"}}};
    route.script(s);
    EXPECT_EQ(run_with_audio(tone_bytes(4800), request()),
              (Lines{"ready:stand-in-transcribe", "committing", "partial:a", "error:transcript_item_mismatch"}));
    EXPECT_EQ(route.sessions().size(), 1u);
}

TEST_F(SttSessionTest, CloseAfterTheCommitIsRetriedOnceWithAllAudioReplayed) {
    RealtimeScript broken;
    broken.close_1011_after_commit = true;
    route.script(broken);
    const std::string audio = tone_bytes(5 * 3000 + 2);
    EXPECT_EQ(run_with_audio(audio, request(), 3000),
              (Lines{"ready:stand-in-transcribe", "committing", "retry:connection_closed_1011",
                     "ready:stand-in-transcribe", "committing", "partial:Heard 312 ms of audio",
                     "final:Heard 312 ms of audio."}));
    const auto sessions = route.sessions();
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_EQ(sessions[0].audio, audio);
    EXPECT_EQ(sessions[0].appends, 6u);  // the chunks as they came
    EXPECT_EQ(sessions[1].audio, audio);
    EXPECT_EQ(sessions[1].appends, 4u);  // replayed in pieces of 4800 bytes
    EXPECT_TRUE(sessions[1].config_ok);
}

TEST_F(SttSessionTest, SecondFailureEndsTheSessionWithItsCode) {
    RealtimeScript broken;
    broken.close_1011_after_commit = true;
    route.script(broken);
    RealtimeScript refused;
    refused.refuse_handshake = true;
    route.script(refused);
    EXPECT_EQ(run_with_audio(tone_bytes(4800), request()),
              (Lines{"ready:stand-in-transcribe", "committing", "retry:connection_closed_1011",
                     "error:relay_unavailable"}));
}

TEST_F(SttSessionTest, BreakWhileSpeakingReplaysThenGoesOnWithQueuedAudio) {
    RealtimeScript broken;
    broken.close_1011_after_appends = 2;
    route.script(broken);
    auto run = start(request());
    const std::string audio = tone_bytes(4 * 4800);
    run->feed(audio.substr(0, 2 * 4800), 4800);
    ASSERT_TRUE(run->wait_for(K::retry));
    run->feed(audio.substr(2 * 4800), 4800);  // queued while the second attempt connects
    run->end_audio();
    const Lines lines = run->finish();
    EXPECT_EQ(lines, (Lines{"ready:stand-in-transcribe", "retry:connection_closed_1011", "ready:stand-in-transcribe",
                            "committing", "partial:Heard 400 ms of audio",
                            "final:Heard 400 ms of audio."}));
    route.wait_ended(2, 2s);
    const auto sessions = route.sessions();
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_EQ(sessions[0].audio, audio.substr(0, 2 * 4800));
    EXPECT_EQ(sessions[1].audio, audio);
}

TEST_F(SttSessionTest, ConfigurationFailures) {
    struct Case {
        const char* name;
        std::vector<RealtimeScript::Confirm> confirms;
        Lines expected;
    };
    const Case cases[] = {
        {"never confirmed", {RealtimeScript::Confirm::none, RealtimeScript::Confirm::none},
         {"retry:session_setup_timeout", "error:session_setup_timeout"}},
        {"error instead of the confirmation", {RealtimeScript::Confirm::error_before},
         {"error:session_configuration_rejected"}},
        {"error after the confirmation", {RealtimeScript::Confirm::error_after},
         {"ready:stand-in-transcribe", "error:transcription_rejected"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto confirm : c.confirms) {
            RealtimeScript s;
            s.confirm = confirm;
            route.script(s);
        }
        auto run = start(request());  // the audio never ends
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(run->finish(), c.expected);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, 3s);
    }
}

// Without a script of its own the stand-in takes every language the settings offer (the
// default setting is not "auto"), and still refuses one outside them.
TEST_F(SttSessionTest, TheStandInTakesEveryOfferedLanguage) {
    struct Case {
        const char* language;
        Lines expected;
    };
    const Case cases[] = {
        {"auto", {"ready:stand-in-transcribe", "committing", "partial:Heard 100 ms of audio", "final:Heard 100 ms of audio."}},
        {"ru", {"ready:stand-in-transcribe", "committing", "partial:Heard 100 ms of audio", "final:Heard 100 ms of audio."}},
        {"en", {"ready:stand-in-transcribe", "committing", "partial:Heard 100 ms of audio", "final:Heard 100 ms of audio."}},
        {"de", {"error:session_configuration_rejected"}},
    };
    std::size_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        EXPECT_EQ(run_with_audio(tone_bytes(4800), request("dk1", c.language)), c.expected);
        ASSERT_EQ(route.sessions().size(), ++n);
        EXPECT_EQ(route.sessions().back().config_ok, c.expected.size() > 1) << route.sessions().back().config_text;
    }
}

TEST_F(SttSessionTest, SlowSessionRequestCountsTowardsTheSetUpLimit) {
    // The grant alone takes longer than the set-up limit: the first check after the
    // configuration went out fails the attempt, and the retry gets through.
    Reply slow = Reply::json(200, Json{{"value", "ek5"}, {"relay", "wss://" + server.host() + "/v1/realtime"},
                                       {"model", "stand-in-transcribe"}});
    slow.delay = 600ms;
    server.script("POST", "/v1/audio/transcriptions/session", slow);
    EXPECT_EQ(run_with_audio(tone_bytes(4800), request()),
              (Lines{"retry:session_setup_timeout", "ready:stand-in-transcribe", "committing",
                     "partial:Heard 100 ms of audio", "final:Heard 100 ms of audio."}));
    const auto sessions = route.sessions();
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_EQ(sessions[0].appends, 0u);  // nothing was streamed on the late attempt
    EXPECT_EQ(sessions[1].audio, tone_bytes(4800));
}

TEST_F(SttSessionTest, FinalTimeouts) {
    // Nothing after the commit: 25 s (here 500 ms) after it.
    RealtimeScript silent;
    silent.after_commit = std::vector<Json>{};
    route.script(silent);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(run_with_audio(tone_bytes(4800), request()),
              (Lines{"ready:stand-in-transcribe", "committing", "error:final_timeout"}));
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 500ms);

    // A source that never ends: 160 s (here 800 ms) after the attempt started.
    SttRequest r = request();
    r.limits.final_in_attempt = 800ms;
    auto run = start(std::move(r));
    run->feed(tone_bytes(4800), 4800);
    t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(run->finish(), (Lines{"ready:stand-in-transcribe", "error:final_timeout"}));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 3s);
}

TEST_F(SttSessionTest, RelayUnavailableCases) {
    struct Case {
        const char* name;
        std::function<void(SttSessionTest&, SttRequest&)> setup;
    };
    const Case cases[] = {
        {"handshake refused",
         [](SttSessionTest& t, SttRequest&) {
             RealtimeScript s;
             s.refuse_handshake = true;
             t.route.script(s);
             t.route.script(s);
         }},
        {"untrusted certificate", [](SttSessionTest&, SttRequest& r) { r.trust = TlsTrust{}; }},
        {"closed port",
         [](SttSessionTest& t, SttRequest&) {
             t.script_grant(Json{{"value", "ek9"},
                                 {"relay", "wss://127.0.0.1:" + std::to_string(closed_port()) + "/v1/realtime"},
                                 {"model", "m"}});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SttRequest r = request();
        c.setup(*this, r);
        EXPECT_EQ(run_with_audio(tone_bytes(4800), std::move(r)),
                  (Lines{"retry:relay_unavailable", "error:relay_unavailable"}));
    }
}

TEST_F(SttSessionTest, ControlByteInTheClientKeySendsNothing) {
    script_grant(Json{{"value", "ek\r\nX-Injected: 1"}, {"relay", "wss://" + server.host() + "/v1/realtime"}});
    EXPECT_EQ(run_with_audio(tone_bytes(4800), request()), (Lines{"retry:relay_unavailable", "error:relay_unavailable"}));
    EXPECT_TRUE(route.sessions().empty());
    for (const auto& r : server.requests()) EXPECT_EQ(r.path, "/v1/audio/transcriptions/session");
}

TEST_F(SttSessionTest, EmptyGrantGoesToTheOutsideEndpointWithAnEmptyBearer) {
    script_grant(Json::object());
    EXPECT_EQ(run_with_audio(tone_bytes(4800), request()), (Lines{"retry:relay_unavailable", "error:relay_unavailable"}));
    const auto sessions = route.sessions();
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_EQ(sessions[0].target, "/v1/realtime?intent=transcription");
    EXPECT_EQ(sessions[0].bearer, "");
    EXPECT_TRUE(sessions[0].refused);
}

TEST_F(SttSessionTest, SessionRequestOutcomes) {
    struct Case {
        const char* name;
        unsigned status;
        Json body;
        std::string code;
    };
    const Case cases[] = {
        {"already live", 409, Json{{"error", {{"code", "already_live"}}}}, "gateway:already_live"},
        {"empty code", 403, Json{{"error", {{"code", ""}}}}, "gateway_http_403"},
        {"plain text error", 401, Json{{"error", "nope"}}, "gateway_http_401"},
        // A refused key reads as 401 even with an error code, so that it gets cleared.
        {"refused key with a code", 401, Json{{"error", {{"code", "invalid_key"}}}}, "gateway_http_401"},
        {"only 200 is success", 201, Json{{"value", "ek1"}, {"relay", "wss://x/"}, {"model", "m"}}, "gateway_http_201"},
        {"not json", 502, Json(nullptr), "gateway_http_502"},
    };
    const std::string speech = server.endpoints().speech_url() + "//";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.clear_requests();
        script_grant(c.body, c.status, 1);
        const auto grant = open_session(*api, speech, "dk1", "", 3s);
        EXPECT_EQ(grant.code(), c.code);
        ASSERT_EQ(server.requests().size(), 1u);
        EXPECT_EQ(server.requests()[0].path, "/v1/audio/transcriptions/session");  // one "/" before "session"
        EXPECT_EQ(server.requests()[0].json(), (Json{{"language", ""}}));
    }
    EXPECT_EQ(open_session(*api, speech, "", "auto", 3s).code(), "client_key_missing");

    script_grant(Json{{"value", "ek1"}, {"relay", 5}, {"model", "m"}}, 200, 1);
    const auto grant = open_session(*api, speech, "dk1", "auto", 3s);
    ASSERT_TRUE(grant.ok()) << grant.code();
    EXPECT_EQ(grant.value().value, "ek1");
    EXPECT_EQ(grant.value().relay, "");
    EXPECT_EQ(grant.value().model, "m");

    // Without the stand-in's route for the key: the default answer refuses it.
    auto run = start(request("unknown-key"));
    EXPECT_EQ(run->finish(), (Lines{"error:gateway_http_401"}));
}

TEST_F(SttSessionTest, RunsToItsEndWhenTheVoiceLoopHasGone) {
    auto run = start(request());
    run->voice.reset();
    run->feed(tone_bytes(4800), 4800);
    run->end_audio();
    run->thread.join();
    ASSERT_TRUE(route.wait_ended(1, 2s));
    EXPECT_TRUE(route.sessions().at(0).committed);
    EXPECT_TRUE(route.sessions().at(0).client_closed);
}

}  // namespace
}  // namespace vl
