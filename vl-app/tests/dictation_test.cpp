// The dictation controller and its recordings, driven by VoiceMsgs posted into the voice
// channel: live typing, voice notes, the hotkey phases, session errors, cues and
// voice.log.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "vl-app/src/notes_store.h"
#include "vl-app/src/voice/voice_log.h"
#include "vl-app/tests/voice_rig.h"

namespace vl::test {
namespace {

using Strings = std::vector<std::string>;

bool contains(const Strings& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// "kind:key" as the recorded notice shows it: "kind:" and the key's text.
std::string notice(const std::string& kind_key) {
    const std::size_t colon = kind_key.find(':');
    return kind_key.substr(0, colon + 1) + ru(kind_key.substr(colon + 1));
}

std::string last_pill(VoiceRig& rig) {
    const auto p = rig.sim().pills();
    return p.empty() ? "" : p.back().kind + ":" + p.back().text;
}

// --- live typing

struct TypingCase {
    const char* name;
    Strings partials;
    const char* final_text;
    Strings inserted;
    const char16_t* field;
    const char* closing;  // kind:key of the last notice
    bool result;          // the final text went to the result window
};

TEST(Dictation, LiveTypingTable) {
    const TypingCase cases[] = {
        {"growing", {"Hello", "Hello wor", "Hello world"}, "Hello world.", {"Hello", " wor", "ld", "."},
         u"Hello world.", "done:pill.done", false},
        {"final only", {}, "One two", {"One two"}, u"One two", "done:pill.done", false},
        {"shorter prefix", {"Hello world", "Hello"}, "Hello world", {"Hello world"}, u"Hello world",
         "done:pill.done", false},
        // The field keeps words the final withdrew: not delivered, the final goes apart.
        {"final shorter than typed", {"Hello", "Hello world", "Hello world and more"}, "Hello world",
         {"Hello", " world", " and more"}, u"Hello world and more", "paused:pill.resultApart", true},
        {"revision", {"Hello wor", "Hello war"}, "Hello world", {"Hello wor"}, u"Hello wor",
         "paused:pill.resultApart", true},
        {"empty final", {}, "  \n ", {}, u"", "paused:pill.empty", false},
        {"empty final after revision", {"ab", "ac"}, "", {"ab"}, u"ab", "paused:pill.empty", false},
        {"controls flattened", {"a\tb"}, "a\tb\nc", {"a b", " c"}, u"a b c", "done:pill.done", false},
    };
    for (const TypingCase& c : cases) {
        SCOPED_TRACE(c.name);
        VoiceRig rig;
        rig.press(KeyEdge::dictate_pressed);
        ASSERT_TRUE(rig.state().recording);
        for (const std::string& p : c.partials) rig.partial(p);
        rig.final_text(c.final_text);
        EXPECT_FALSE(rig.state().recording);
        EXPECT_EQ(rig.sim().inserted(), c.inserted);
        EXPECT_EQ(rig.text(), c.field);
        EXPECT_EQ(last_pill(rig), notice(c.closing));
        EXPECT_EQ(rig.sim().results().size(), c.result ? 1u : 0u);
        if (c.result) {
            EXPECT_EQ(rig.sim().results()[0],
                      (VoiceResult{ru("result.voiceTitle"), ru("result.voiceLead"), flatten_text(c.final_text)}));
        }
        EXPECT_EQ(rig.sim().activity(), 0u);
        EXPECT_EQ(rig.sim().account_refreshes(), 1u);
    }
}

TEST(Dictation, DoneNoticeAndCue) {
    VoiceRig rig;
    rig.press(KeyEdge::dictate_pressed);
    rig.partial("Hi");
    rig.final_text("Hi there");
    const VoicePill done = rig.sim().pills().back();
    EXPECT_EQ(done, (VoicePill{"done", ru("pill.done"), std::nullopt, std::nullopt, std::nullopt, 1400}));
    EXPECT_EQ(rig.sim().sounds(), (Strings{"snd_start.wav", "snd_done.wav"}));
    const Strings log = rig.log();
    EXPECT_TRUE(log.back().starts_with("session_finished_heard8_typed8_")) << log.back();
}

struct SpaceCase {
    const char16_t* before;
    bool space_setting;
    const char16_t* after;
};

TEST(Dictation, LeadingSpaceOnlyBeforeTheFirstInsertion) {
    const SpaceCase cases[] = {
        {u"abc", true, u"abc Hello there"},  {u"abc ", true, u"abc Hello there"},
        {u"abc\n", true, u"abc\nHello there"}, {u"", true, u"Hello there"},
        {u"abc", false, u"abcHello there"},
    };
    for (const SpaceCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "space " << c.space_setting);
        Settings s = voice_settings();
        s.voice.space = c.space_setting;
        VoiceRig rig(s);
        rig.desktop().set_text(rig.field(), c.before);
        rig.press(KeyEdge::dictate_pressed);
        rig.partial("Hello");
        ASSERT_TRUE(rig.state().recording);
        EXPECT_EQ(rig.state().recording->typed, "Hello");
        rig.final_text("Hello there");
        EXPECT_EQ(rig.text(), c.after);
        EXPECT_EQ(last_pill(rig), "done:" + ru("pill.done"));
    }
}

TEST(Dictation, FocusChangeSuspendsWithoutResuming) {
    VoiceRig rig;
    rig.press(KeyEdge::dictate_pressed);
    rig.partial("One");
    rig.desktop().focus_within(rig.other());
    rig.partial("One two");
    EXPECT_EQ(last_pill(rig), "paused:" + ru("pill.pausedField"));
    rig.desktop().focus_within(rig.field());
    rig.partial("One two three");
    rig.final_text("One two three four");
    EXPECT_EQ(rig.text(), u"One");
    EXPECT_EQ(rig.desktop().text(rig.other()), u"");
    EXPECT_EQ(last_pill(rig), "paused:" + ru("pill.resultApart"));
    ASSERT_EQ(rig.sim().results().size(), 1u);
    EXPECT_EQ(rig.sim().results()[0].text, "One two three four");
    const Strings log = rig.log();
    EXPECT_TRUE(contains(log, "input_suspended_focus_changed"));
    EXPECT_TRUE(log.back().starts_with("session_finished_heard18_typed3_suspended_")) << log.back();
}

TEST(Dictation, KeyPressSuspendsDictationButNotANote) {
    for (bool note : {false, true}) {
        SCOPED_TRACE(note ? "note" : "dictation");
        VoiceRig rig;
        rig.press(note ? KeyEdge::note_pressed : KeyEdge::dictate_pressed);
        rig.partial("Buy milk");
        rig.send(VoiceMsg::pause());
        rig.send(VoiceMsg::pause());
        rig.final_text("Buy milk today");
        const Strings log = rig.log();
        EXPECT_EQ(std::count(log.begin(), log.end(), "input_suspended_physical_key"), note ? 0 : 1);
        if (note) {
            EXPECT_EQ(rig.text(), u"");
            EXPECT_EQ(last_pill(rig), "done:" + ru("pill.noteDone"));
        } else {
            EXPECT_EQ(rig.text(), u"Buy milk");
            EXPECT_EQ(last_pill(rig), "paused:" + ru("pill.resultApart"));
        }
    }
}

TEST(Dictation, InsertFailureSuspends) {
    VoiceRig rig;
    rig.press(KeyEdge::dictate_pressed);
    rig.sim().set_insert_failure("send_partial_2_of_6");
    rig.partial("abc");
    rig.final_text("abc");
    const Strings log = rig.log();
    EXPECT_TRUE(contains(log, "insert_failed_send_partial_2_of_6"));
    EXPECT_TRUE(contains(log, "input_suspended_insert_failed"));
    EXPECT_EQ(rig.sim().results().size(), 1u);
}

TEST(Dictation, ASimFieldThatTakesOnlyPartOfTheKeys) {
    VoiceRig rig;
    rig.press(KeyEdge::dictate_pressed);
    rig.desktop().set_send_limit(3);
    rig.partial("abcd");
    EXPECT_TRUE(contains(rig.log(), "insert_failed_send_partial_3_of_8"));
    EXPECT_EQ(last_pill(rig), "paused:" + ru("pill.pausedField"));
}

// --- notes

TEST(Dictation, NoteIsStoredNotTyped) {
    VoiceRig rig;
    rig.press(KeyEdge::note_pressed);
    EXPECT_EQ(rig.sim().pills().back().text, ru("pill.noteListen"));
    rig.partial("Call");
    rig.partial("Call Anna");
    rig.final_text("Call Anna at 5");
    EXPECT_EQ(rig.text(), u"");
    EXPECT_TRUE(rig.sim().inserted().empty());
    const Json notes = load_notes(rig.dir())["notes"];
    ASSERT_EQ(notes.size(), 1u);
    const Json& n = notes[0];
    EXPECT_EQ(n["text"], "Call Anna at 5");
    EXPECT_EQ(n["partial"], 0);
    EXPECT_EQ(n["source"], "voice");
    const VoicePill p = rig.sim().pills().back();
    EXPECT_EQ(p, (VoicePill{"done", ru("pill.noteDone"), std::nullopt, ru("pill.noteOpen"),
                            "note:" + n["id"].get<std::string>(), 5000}));
    EXPECT_EQ(rig.sim().sounds().back(), "snd_done.wav");
}

TEST(Dictation, NoteEndings) {
    struct Case {
        const char* name;
        Strings partials;
        bool error;  // the session ends with an error instead of the final
        const char* last;  // final text or error code
        bool unwritable;
        const char* closing;
        std::size_t notes;
        bool partial_note;
        bool result;
    };
    const Case cases[] = {
        {"empty", {}, false, " ", false, "paused:pill.noteEmpty", 0, false, false},
        {"too short with text", {"Milk"}, true, "recording_too_short", false, "paused:pill.notePartial", 1, true, false},
        {"too short without text", {}, true, "recording_too_short", false, "paused:pill.empty", 0, false, false},
        {"network error with text", {"Milk and"}, true, "network_timeout", false, "paused:pill.notePartial", 1, true, false},
        {"unsaveable", {"Milk"}, false, "Milk and bread", true, "error:pill.noteFailed", 0, false, true},
        {"unsaveable partial", {"Milk"}, true, "final_timeout", true, "error:pill.noteFailed", 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VoiceRig rig;
        if (c.unwritable) rig.sim().set_note_write([](const std::filesystem::path&, std::string_view) { return false; });
        rig.press(KeyEdge::note_pressed);
        for (const std::string& p : c.partials) rig.partial(p);
        if (c.error)
            rig.error(c.last);
        else
            rig.final_text(c.last);
        EXPECT_FALSE(rig.state().recording);
        const std::string closing = c.closing;
        const std::string kind = closing.substr(0, closing.find(':'));
        EXPECT_EQ(last_pill(rig), kind + ":" + ru(closing.substr(kind.size() + 1)));
        const Json notes = load_notes(rig.dir())["notes"];
        ASSERT_EQ(notes.size(), c.notes);
        if (c.notes) {
            EXPECT_EQ(notes[0]["partial"], c.partial_note ? 1 : 0);
        }
        ASSERT_EQ(rig.sim().results().size(), c.result ? 1u : 0u);
        if (c.result) {
            const std::string words = c.error ? c.partials.back() : c.last;
            EXPECT_EQ(rig.sim().results()[0], (VoiceResult{ru("result.voiceTitle"), ru("result.voiceLead"), words}));
        }
        EXPECT_EQ(rig.sim().activity(), 0u);
    }
}

// --- the controller

TEST(Dictation, CapsLockHoldAndTap) {
    Settings s = voice_settings();
    s.keys = default_settings().keys;  // dictate CapsLock, note Ctrl+CapsLock
    {
        SCOPED_TRACE("tap");
        VoiceRig rig(s);
        rig.press(KeyEdge::dictate_pressed);
        EXPECT_EQ(rig.state().caps_pending, PendingAction::dictation);
        const std::uint64_t press = rig.state().caps_press;
        rig.press(KeyEdge::released);
        rig.send(VoiceMsg::caps_hold(press));
        EXPECT_FALSE(rig.state().recording);
        EXPECT_EQ(rig.sim().taps(), 1u);
        EXPECT_TRUE(rig.desktop().caps_lock());
        EXPECT_EQ(rig.log(), (Strings{"key_down", "key_up", "caps_tap"}));
    }
    {
        SCOPED_TRACE("hold");
        VoiceRig rig(s);
        rig.press(KeyEdge::dictate_pressed);
        rig.send(VoiceMsg::caps_hold(rig.state().caps_press));
        ASSERT_TRUE(rig.state().recording);
        EXPECT_EQ(rig.state().recording->session_id, 2u);  // the press took id 1
        rig.press(KeyEdge::released);
        EXPECT_FALSE(rig.state().recording->recorder);
        EXPECT_EQ(rig.sim().taps(), 0u);
        const Strings log = rig.log();
        ASSERT_EQ(log.size(), 5u);
        EXPECT_EQ(Strings(log.begin(), log.begin() + 4), (Strings{"key_down", "caps_hold", "recording_started", "key_up"}));
        EXPECT_TRUE(log[4].starts_with("recording_stop_requested_key_up_")) << log[4];
        EXPECT_EQ(last_pill(rig), "process:" + ru("pill.finishing"));
    }
    {
        SCOPED_TRACE("note tap");
        VoiceRig rig(s);
        rig.press(KeyEdge::note_pressed);
        EXPECT_EQ(rig.state().caps_pending, PendingAction::note);
        rig.press(KeyEdge::released);
        EXPECT_EQ(rig.sim().taps(), 0u);
        EXPECT_EQ(rig.log(), (Strings{"note_key_down", "key_up", "note_tap_ignored"}));
    }
    {
        SCOPED_TRACE("two quick presses");
        VoiceRig rig(s);
        rig.press(KeyEdge::dictate_pressed);
        const std::uint64_t first = rig.state().caps_press;
        rig.press(KeyEdge::dictate_pressed);
        const std::uint64_t second = rig.state().caps_press;
        EXPECT_EQ(second, first + 1);
        rig.send(VoiceMsg::caps_hold(first));
        EXPECT_FALSE(rig.state().recording);
        rig.send(VoiceMsg::caps_hold(second));
        ASSERT_TRUE(rig.state().recording);
        EXPECT_EQ(rig.state().recording->session_id, second + 1);
    }
}

TEST(Dictation, TheHoldTimerItself) {
    Settings s = voice_settings();
    s.keys = default_settings().keys;
    VoiceRig rig(s);
    rig.state().setup.limits.caps_hold = std::chrono::milliseconds(20);
    rig.press(KeyEdge::dictate_pressed);
    ASSERT_TRUE(rig.pump_until([&] { return rig.state().recording.has_value(); }));
    EXPECT_TRUE(contains(rig.log(), "caps_hold"));
}

TEST(Dictation, ToggleMode) {
    Settings s = voice_settings();
    s.keys = default_settings().keys;
    s.voice.mode = "toggle";
    for (KeyEdge second : {KeyEdge::dictate_pressed, KeyEdge::note_pressed}) {
        VoiceRig rig(s);
        rig.press(KeyEdge::dictate_pressed);
        ASSERT_TRUE(rig.state().recording);  // at once, Caps Lock or not
        rig.press(KeyEdge::released);
        EXPECT_TRUE(rig.state().recording->recorder);
        rig.press(second);
        EXPECT_FALSE(rig.state().recording->recorder);
        rig.press(KeyEdge::dictate_pressed);
        const Strings log = rig.log();
        EXPECT_TRUE(log[log.size() - 3].starts_with("recording_stop_requested_toggle_")) << log[log.size() - 3];
        EXPECT_EQ(log.back(), "key_down_ignored_finishing");
    }
}

TEST(Dictation, HoldModePhases) {
    VoiceRig rig;
    rig.press(KeyEdge::dictate_pressed);
    rig.press(KeyEdge::note_pressed);
    rig.press(KeyEdge::dictate_pressed);
    EXPECT_TRUE(rig.state().recording->recorder);
    EXPECT_FALSE(rig.state().recording->note);
    Strings log = rig.log();
    EXPECT_EQ(Strings(log.begin() + 2, log.end()),
              (Strings{"note_key_down", "key_down_ignored_finishing", "key_down", "key_down_ignored_finishing"}));
    rig.press(KeyEdge::released);
    rig.press(KeyEdge::dictate_pressed);
    EXPECT_EQ(rig.log().back(), "key_down_ignored_finishing");
    rig.send(VoiceMsg::recording_limit(rig.id()));  // Finishing: ignored
    EXPECT_FALSE(contains(rig.log(), "recording_limit"));
}

TEST(Dictation, UnknownModeStopsAtTheLimit) {
    Settings s = voice_settings();
    s.voice.mode = "walkie";
    VoiceRig rig(s);
    rig.state().setup.limits.recording = std::chrono::milliseconds(30);
    rig.press(KeyEdge::dictate_pressed);
    rig.press(KeyEdge::released);
    EXPECT_TRUE(rig.state().recording->recorder);
    ASSERT_TRUE(rig.pump_until([&] { return !rig.state().recording->recorder; }));
    const Strings log = rig.log();
    EXPECT_EQ(log[log.size() - 2], "recording_limit");
    EXPECT_TRUE(log.back().starts_with("recording_stop_requested_limit_")) << log.back();
}

TEST(Dictation, StaleAndRepeatedSessionMessagesAreDropped) {
    VoiceRig rig;
    rig.press(KeyEdge::dictate_pressed);
    const std::uint64_t old = rig.id();
    rig.final_text("first");
    rig.press(KeyEdge::dictate_pressed);
    ASSERT_NE(rig.id(), old);
    const std::size_t lines = rig.log().size();
    const std::size_t pills = rig.sim().pills().size();
    rig.send(VoiceMsg::partial(old, "stale words"));
    rig.send(VoiceMsg::final_text(old, "stale words"));
    rig.send(VoiceMsg::error(old, "network"));
    rig.send(VoiceMsg::recording_limit(old));
    rig.send(VoiceMsg::level_of(old, 0.5f));
    EXPECT_EQ(rig.log().size(), lines);
    EXPECT_EQ(rig.sim().pills().size(), pills);
    EXPECT_TRUE(rig.state().recording->recorder);
    const std::uint64_t now = rig.id();
    rig.final_text("second");
    const std::size_t after = rig.log().size();
    rig.send(VoiceMsg::final_text(now, "again"));
    rig.send(VoiceMsg::error(now, "network"));
    EXPECT_EQ(rig.log().size(), after);
    EXPECT_EQ(rig.text(), u"firstsecond");
}

TEST(Dictation, Levels) {
    VoiceRig rig;
    rig.press(KeyEdge::dictate_pressed);
    const std::uint64_t id = rig.id();
    rig.send(VoiceMsg::level_of(id, 0.1f));
    rig.send(VoiceMsg::level_of(id, std::numeric_limits<float>::quiet_NaN()));
    rig.send(VoiceMsg::level_of(id, std::numeric_limits<float>::infinity()));
    rig.press(KeyEdge::released);
    rig.send(VoiceMsg::level_of(id, 0.2f));  // Finishing
    const auto levels = rig.sim().levels();
    ASSERT_EQ(levels.size(), 3u);
    EXPECT_EQ(levels[0], 0.1);  // the double of the float's digits, not 0.100000001490116
    EXPECT_EQ(levels[1], std::nullopt);
    EXPECT_EQ(levels[2], std::nullopt);
}

TEST(Dictation, PillLevelValue) {
    const std::pair<float, double> cases[] = {
        {0.1f, 0.1}, {0.0f, 0.0}, {1.0f, 1.0}, {32767.0f / 32768.0f, 0.9999695}, {1e-7f, 1e-7}, {0.33333334f, 0.33333334},
    };
    for (auto [f, d] : cases) EXPECT_EQ(pill_level_value(f), d) << f;
    EXPECT_EQ(pill_level_value(-std::numeric_limits<float>::infinity()), std::nullopt);
}

// --- errors

TEST(Dictation, ErrorTable) {
    struct Case {
        const char* code;
        const char* logged;
        const char* notice;  // kind:key, or "" for none
    };
    const Case cases[] = {
        {"gateway:already_live", "gateway:already_live", "error:pill.alreadyLive"},
        {"gateway:platform", "gateway:platform", "error:pill.noConnection"},
        {"gateway:platform_down", "gateway:platform_down", "error:pill.noConnection"},
        {"relay_unavailable", "relay_unavailable", "error:pill.noConnection"},
        {"relay_unavailable_x", "relay_unavailable_x", "error:pill.error"},
        {"network", "network", "error:pill.noConnection"},
        {"network_timeout", "network_timeout", "error:pill.noConnection"},
        {"network_error", "network_error", "error:pill.noConnection"},
        {"connection_lost_eof", "connection_lost_eof", "error:pill.error"},
        {"netw", "netw", "error:pill.error"},
        {"", "", "error:pill.error"},
        {"transcription_rejected", "transcription_rejected", "error:pill.error"},
        {"final_timeout", "final_timeout", "error:pill.error"},
        {"gateway_http_500", "gateway_http_500", "error:pill.error"},
        {"gateway:rate limited-now.x", "gateway:ratelimitednowx", "error:pill.error"},
        {"recording_too_short", "recording_too_short", "paused:pill.empty"},
        {"gateway_http_401", "gateway_http_401", "error:pill.unlinked"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        VoiceRig rig;
        rig.press(KeyEdge::dictate_pressed);
        rig.partial("typed");
        rig.error(c.code);
        EXPECT_FALSE(rig.state().recording);
        EXPECT_EQ(rig.sim().activity(), 0u);
        EXPECT_TRUE(contains(rig.log(), std::string("recognition_error_") + c.logged));
        const std::string notice = c.notice;
        const std::string kind = notice.substr(0, notice.find(':'));
        const VoicePill p = rig.sim().pills().back();
        EXPECT_EQ(p.kind + ":" + p.text, kind + ":" + ru(notice.substr(kind.size() + 1)));
        const bool button = notice == "error:pill.unlinked";
        EXPECT_EQ(p.duration_ms, button ? 7000u : 5000u);
        EXPECT_EQ(p.act, button ? std::optional<std::string>("signin") : std::nullopt);
        EXPECT_TRUE(rig.sim().results().empty());
    }
}

TEST(Dictation, RejectedKeyIsClearedOnlyWhenStillStored) {
    {
        VoiceRig rig;
        rig.press(KeyEdge::dictate_pressed);
        rig.error("gateway_http_401");
        EXPECT_TRUE(rig.sim().settings().account.device_key.empty());
        const Strings log = rig.log();
        EXPECT_EQ(std::count(log.begin(), log.end(), "account_key_rejected"), 1);
        EXPECT_EQ(rig.sim().pills().back().text, ru("pill.unlinked"));
        rig.press(KeyEdge::released);
        rig.press(KeyEdge::dictate_pressed);
        EXPECT_EQ(rig.log().back(), "no_credentials");
        EXPECT_EQ(rig.sim().pills().back(), (VoicePill{"paused", ru("pill.signInDictate"), std::nullopt,
                                                       ru("pill.signin"), "signin", 7000}));
    }
    {
        VoiceRig rig;
        rig.press(KeyEdge::dictate_pressed);
        Settings s = rig.sim().settings();
        s.account.device_key = protected_key("device-key-2");  // signed in again meanwhile
        rig.sim().set_settings(s);
        rig.error("gateway_http_401");
        EXPECT_EQ(rig.sim().settings().account.device_key, s.account.device_key);
        EXPECT_FALSE(contains(rig.log(), "account_key_rejected"));
        EXPECT_EQ(last_pill(rig), "error:" + ru("pill.error"));
    }
}

// --- starts

TEST(Dictation, StartFailures) {
    struct Case {
        const char* name;
        std::string stored_key;
        bool mic_missing;
        const char* log;
        const char* notice;
    };
    const Case cases[] = {
        {"no key", "", false, "no_credentials", "pill.signInDictate"},
        {"unreadable key", "bm90IHByb3RlY3RlZA==", false, "no_credentials", "pill.signInDictate"},
        {"no microphone", "", true, "recording_start_failed_microphone_missing", "pill.micFail"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings s = voice_settings();
        VoiceRig rig(s);
        Settings now = rig.sim().settings();
        if (!c.mic_missing) {
            now.account.device_key = c.stored_key;
        } else {
            SimAudioScript none;
            none.has_device = false;
            rig.state().setup.audio_host = std::make_shared<SimAudioHost>(none);
        }
        rig.sim().set_settings(now);
        rig.press(KeyEdge::dictate_pressed);
        EXPECT_FALSE(rig.state().recording);
        EXPECT_EQ(rig.log().back(), c.log);
        EXPECT_EQ(rig.sim().pills().back().text, ru(c.notice));
        EXPECT_EQ(rig.sessions(), 0u);
        EXPECT_EQ(rig.state().last_id, c.mic_missing ? 1u : 0u);  // a failed source still uses its id
        EXPECT_EQ(rig.sim().activity(), 0u);
    }
}

TEST(Dictation, FixtureMissing) {
    VoiceRig rig;
    rig.state().setup.fixture_path = [&] { return std::optional<std::string>((rig.dir() / "absent.pcm").string()); };
    rig.press(KeyEdge::dictate_pressed);
    EXPECT_EQ(rig.log().back(), "recording_start_failed_fixture_missing");
    rig.state().setup.fixture_path = {};
    rig.press(KeyEdge::released);
    rig.press(KeyEdge::dictate_pressed);
    ASSERT_TRUE(rig.state().recording);
    EXPECT_EQ(rig.id(), 2u);
}

TEST(Dictation, SessionRequestCarriesTheRecording) {
    Settings s = voice_settings();
    s.voice.language = "en";
    VoiceRig rig(s);
    rig.state().setup.speech_url = "https://api.example/v1/audio/transcriptions";
    rig.state().setup.outside_url = "wss://rt.example/v1/realtime?intent=transcription";
    rig.press(KeyEdge::dictate_pressed);
    ASSERT_EQ(rig.sessions(), 1u);
    const SttRequest& r = rig.session_request(0);
    EXPECT_EQ(r.device_key, "device-key-1");
    EXPECT_EQ(r.language, "en");
    EXPECT_EQ(r.session_id, rig.id());
    EXPECT_EQ(r.speech_url, "https://api.example/v1/audio/transcriptions");
    EXPECT_EQ(r.outside_url, "wss://rt.example/v1/realtime?intent=transcription");
    EXPECT_EQ(rig.sim().activity(), kActivityDictation);
    EXPECT_EQ(rig.sim().pills().back(), (VoicePill{"listen", ru("pill.listen"), "F9", std::nullopt, std::nullopt, 0}));
    for (const std::string& line : rig.log()) EXPECT_EQ(line.find("device-key"), std::string::npos) << line;
}

TEST(Dictation, ActivityBitLeavesTheOtherBitsAlone) {
    VoiceRig rig;
    VoiceServices sv = rig.state().setup.services;
    sv.activity_set(2);
    rig.press(KeyEdge::dictate_pressed);
    EXPECT_EQ(rig.sim().activity(), 3u);
    rig.final_text("x");
    EXPECT_EQ(rig.sim().activity(), 2u);
}

// --- the mends

TEST(Dictation, CapsHoldNeverReplacesALiveRecording) {
    Settings s = voice_settings();
    s.keys = default_settings().keys;
    s.keys["note"] = "F10";
    VoiceRig rig(s);
    rig.press(KeyEdge::dictate_pressed);  // Caps Lock: Holding
    const std::uint64_t press = rig.state().caps_press;
    rig.press(KeyEdge::note_pressed);  // F10: a note starts at once
    ASSERT_TRUE(rig.state().recording);
    EXPECT_TRUE(rig.state().recording->note);
    const std::uint64_t note_id = rig.id();
    rig.send(VoiceMsg::caps_hold(press));
    EXPECT_EQ(rig.id(), note_id);
    EXPECT_EQ(rig.sessions(), 1u);
    EXPECT_EQ(rig.state().caps_pending, PendingAction::dictation);
    rig.press(KeyEdge::released);  // the held Caps Lock: its tap goes through
    EXPECT_EQ(rig.sim().taps(), 1u);
    EXPECT_TRUE(rig.state().recording->recorder);
    rig.final_text("note text");
    EXPECT_EQ(rig.sim().activity(), 0u);
    const Strings log = rig.log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "note_recording_started"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "recording_started"), 0);
}

TEST(Dictation, StartRecordingKeepsALiveRecording) {
    VoiceRig rig;
    start_recording(rig.state(), false);
    const std::uint64_t id = rig.id();
    start_recording(rig.state(), true);
    EXPECT_EQ(rig.id(), id);
    EXPECT_EQ(rig.sessions(), 1u);
}

// A microphone whose driver does not answer until the test lets it.
class GatedHost : public AudioHost {
public:
    explicit GatedHost(std::shared_ptr<SimAudioHost> inner) : inner_(std::move(inner)) {}
    std::unique_ptr<AudioDevice> default_input_device() override {
        std::unique_lock l(m_);
        ++asked_;
        cv_.notify_all();
        cv_.wait(l, [&] { return open_; });
        return inner_->default_input_device();
    }
    void open() {
        std::lock_guard l(m_);
        open_ = true;
        cv_.notify_all();
    }

private:
    std::shared_ptr<SimAudioHost> inner_;
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = false;
    int asked_ = 0;
};

TEST(Dictation, HungMicrophoneIsBoundedAndALateAnswerClosesItsStream) {
    VoiceRig rig;
    SimAudioScript script;
    script.generator = [](std::uint64_t, std::uint16_t) { return 0.25f; };
    script.generator_frames = 24000 * 60;
    script.interval = std::chrono::milliseconds(5);
    auto inner = std::make_shared<SimAudioHost>(script);
    auto gated = std::make_shared<GatedHost>(inner);
    rig.state().setup.audio_host = gated;
    rig.state().setup.limits.microphone_ready = std::chrono::milliseconds(50);
    const auto t0 = std::chrono::steady_clock::now();
    rig.press(KeyEdge::dictate_pressed);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    EXPECT_FALSE(rig.state().recording);
    EXPECT_EQ(rig.log().back(), "recording_start_failed_microphone_open_failed");
    EXPECT_EQ(rig.sim().pills().back(), (VoicePill{"error", ru("pill.micFail"), std::nullopt, std::nullopt,
                                                   std::nullopt, 5000}));
    gated->open();
    const auto& probe = inner->probe();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        {
            std::lock_guard l(probe->mutex);
            if (probe->streams_built == 1 && probe->streams_released == 1) break;
        }
        ASSERT_LT(std::chrono::steady_clock::now(), end) << "the late stream stayed open";
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    rig.pump();
    EXPECT_TRUE(rig.sim().levels().empty());  // its chunks belong to no recording
}

// --- cues and the log

TEST(Dictation, CueTable) {
    struct Case {
        const char* scheme;
        const char* start;
        const char* stop;
        const char* done;
    };
    const Case cases[] = {
        {"click", "Windows Navigation Start.wav", "Windows Navigation Start.wav", "Windows Navigation Start.wav"},
        {"windows", "Speech On.wav", "Speech Off.wav", "Windows Navigation Start.wav"},
        {"modern", "snd_start.wav", "snd_stop.wav", "snd_done.wav"},
        {"none", nullptr, nullptr, nullptr},
        {"loud", nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scheme);
        Settings s = voice_settings();
        s.voice.sound = c.scheme;
        VoiceRig rig(s);
        rig.press(KeyEdge::dictate_pressed);
        rig.press(KeyEdge::released);
        rig.final_text("ok");
        Strings want;
        for (const char* f : {c.start, c.stop, c.done})
            if (f) want.push_back(f);
        EXPECT_EQ(rig.sim().sounds(), want);
    }
    VoiceServices sv;
    sv.system_sound_path = [](std::string_view n) { return std::filesystem::path("M") / std::string(n); };
    sv.dictionary_dir = [] { return std::filesystem::path("D"); };
    EXPECT_EQ(cue_file(sv, "windows", "stop"), std::filesystem::path("M") / "Speech Off.wav");
    EXPECT_EQ(cue_file(sv, "modern", "done"), std::filesystem::path("D") / "snd_done.wav");
}

TEST(Dictation, VoiceLogRotatesPastItsCap) {
    for (std::uint64_t size : {65536u, 65537u}) {
        SCOPED_TRACE(size);
        TempDir dir;
        {
            std::ofstream out(dir / "voice.log", std::ios::binary);
            out << std::string(size, 'x');
        }
        voice_log_line(dir.path(), "key_down");
        const bool rotated = size > kVoiceLogCap;
        EXPECT_EQ(std::filesystem::exists(dir / "voice.log.1"), rotated);
        const auto now = std::filesystem::file_size(dir / "voice.log");
        EXPECT_EQ(now, rotated ? 30u : size + 30u);  // "YYYY-MM-DD HH:MM:SS key_down\r\n"
        voice_log_line(dir.path(), "account_line", false);  // the account worker's: never rotated
        EXPECT_EQ(std::filesystem::exists(dir / "voice.log.1"), rotated);
    }
}

}  // namespace
}  // namespace vl::test
