// The keyboard road on the simulated desktop: keys typed physically go through the
// runtime's hooks, its engine thread and tracker, and the fix it types lands in the
// field. Every scenario runs with a 1 s hook time-out and fails on any overrun.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "vl-core/src/proofread_state.h"
#include "vl-win/src/events.h"
#include "vl-win/src/hooks.h"
#include "vl-win/src/runtime_platform.h"
#include "vl-win/src/sys/sim/sim_desktop.h"
#include "vl-win/src/utf16.h"
#include "vl-win/testsupport/runtime_testing.h"

namespace vl::win {
namespace {

using namespace std::chrono_literals;
using testing::log_codes;
using testing::TempDir;
using Clock = std::chrono::steady_clock;
using sys::kRu;
using sys::kUs;

using testing::dict_folder;

using testing::eventually;

std::uint64_t chord(std::uint32_t vk, bool ctrl = false, bool alt = false, bool shift = false, bool win = false) {
    return std::uint64_t{vk} | (std::uint64_t{ctrl} << 32) | (std::uint64_t{alt} << 40) |
           (std::uint64_t{shift} << 48) | (std::uint64_t{win} << 56);
}

struct KeyboardRoad : ::testing::Test {
    sys::SimDesktop d;
    TempDir dir;
    std::shared_ptr<Runtime> rt;
    sys::Pid app = 0;
    sys::Hwnd w = 0, f = 0;
    std::mutex m;
    std::vector<AppEvent> notices;
    detail::TrackerCall script;
    bool diagnostics = false;

    void SetUp() override {
        d.set_hook_timeout(1000ms);
        app = d.process("notepad.exe");
        w = d.window(app, u"Notepad", {u"Notepad"});
    }
    void field(std::u16string_view cls, std::uint32_t style = sys::kWsChild | sys::kWsVisible | sys::kEsMultiline) {
        f = d.edit(w, cls, style);
        d.focus(f);
        d.layout(w, kUs);
    }
    void start(HotkeyChords chords = unset_all()) {
        testing::TestRuntimeOptions o;
        o.data_dir = dir.path();
        o.dict_dir = dict_folder();
        o.script = script;
        o.diagnostics = diagnostics;
        o.on_event = [this](AppEvent e) {
            std::lock_guard lock(m);
            notices.push_back(std::move(e));
        };
        rt = testing::start_test_runtime(std::move(o));
        {
            std::unique_lock lock(rt->hotkeys_lock);
            rt->hotkeys = chords;
        }
        ASSERT_TRUE(eventually([&] { return d.keyboard_hook_installed() && d.mouse_hook_installed(); }));
    }
    static HotkeyChords unset_all() {
        return HotkeyChords{kChordUnset, kChordUnset, kChordUnset, kChordUnset, kChordUnset, kChordUnset};
    }
    void TearDown() override {
        testing::stop_runtime(rt);
        EXPECT_EQ(d.hook_overruns(), 0u);
    }
    // Until the pipeline, the engine thread and what it typed have all come to rest.
    void quiet() { ASSERT_TRUE(testing::wait_at_rest(d, *rt)); }
    // Types the keys one by one, each handled to the end before the next, as a person
    // types them.
    void press(std::string_view keys) {
        for (char c : keys) {
            d.type(std::string_view(&c, 1));
            quiet();
        }
    }
    std::vector<std::string> codes() { return log_codes(dir / "correction.log"); }
    long count(const std::string& code) {
        const auto c = codes();
        return std::count(c.begin(), c.end(), code);
    }
    std::vector<AppEvent> taken_notices() {
        std::lock_guard lock(m);
        return notices;
    }
};

// ---------------------------------------------------------------------------------------
// The main road

// Text the keys never showed stands before the caret (typed before the start, pasted, or
// the caret put there): a word that continues it is left alone, since only its typed part
// could be replaced ("g" + "hbdtn" once became "gпривет").
TEST_F(KeyboardRoad, AWordContinuingUnseenTextIsLeftAlone) {
    const struct {
        const char16_t* before;
        const char16_t* after;
    } cases[] = {
        {u"g", u"ghbdtn мир "},
        {u"g ", u"g привет мир "},
        {u"ok,", u"ok,hbdtn мир "},
        {u"", u"Привет мир "},
        {u"Да. g", u"Да. ghbdtn мир "},
    };
    bool started = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(win::utf8_from_utf16(c.before));
        // A field of its own each time: the first word is judged from the field's text.
        field(u"Edit");
        d.set_text(f, c.before);
        if (!started) start();
        started = true;
        press("hbdtn vbh ");
        quiet();
        EXPECT_EQ(d.text(f), c.after);
    }
}

struct FieldCase {
    const char16_t* cls;
    std::uint32_t style;
};

struct LayoutFix : KeyboardRoad, ::testing::WithParamInterface<FieldCase> {};

TEST_P(LayoutFix, WordTypedInTheWrongLayoutComesOutRussian) {
    field(GetParam().cls, GetParam().style);
    start();
    press("ghbdtn ");
    EXPECT_EQ(d.text(f), u"Привет ");  // a sentence starts the field
    EXPECT_EQ(d.layout_of(w), kRu);
    EXPECT_EQ(d.layout_of(f), kRu);
    press("vbh ");  // the keys now type Russian
    EXPECT_EQ(d.text(f), u"Привет мир ");
}

INSTANTIATE_TEST_SUITE_P(Fields, LayoutFix,
                         ::testing::Values(FieldCase{u"Edit", sys::kWsChild | sys::kWsVisible},
                                           FieldCase{u"Edit", sys::kWsChild | sys::kWsVisible | sys::kEsMultiline},
                                           FieldCase{u"RichEdit20W", sys::kWsChild | sys::kWsVisible | sys::kEsMultiline}));

// The user switched back to US English after the first fix: the word before Enter or
// Tab is fixed together with the break.
TEST_F(KeyboardRoad, EnterAndTabEndTheLastWordAsABreak) {
    for (const auto& [key, want] :
         {std::pair<const char*, const char16_t*>{"\n", u"Привет мир\r\n"}, {"\t", u"Привет мир\t"}}) {
        SCOPED_TRACE(key);
        f = d.edit(w, u"Edit");
        d.focus(f);
        d.layout(w, kUs);
        if (!rt) start();
        press("ghbdtn ");
        d.layout(w, kUs);
        press("vbh");
        press(key);
        EXPECT_EQ(d.text(f), want);
        EXPECT_EQ(d.layout_of(w), kRu);
    }
}

TEST_F(KeyboardRoad, ShiftEnterEndsTheWordWithALineBreak) {
    field(u"RichEdit20W");
    start();
    press("ghbdtn ");
    d.layout(w, kUs);
    press("vbh");
    d.key_down(0xA0);
    d.tap(0x0D);
    d.key_up(0xA0);
    quiet();
    EXPECT_EQ(d.text(f), u"Привет мир\r");
}

// With proofreading on, an Enter after a sentence of three words is held until the check
// answers; keys typed meanwhile follow the Enter.
TEST_F(KeyboardRoad, EnterIsHeldForProofreadingUntilTheAnswer) {
    field(u"Edit");
    start();
    {
        std::lock_guard lock(rt->engine_lock);
        RuntimePlatform p(*rt, rt->state.field);
        set_proofreading_enabled(rt->state.tracker.proofread, p, true);
    }
    press("one two three");
    press("\n");
    EXPECT_EQ(d.text(f), u"One two three");
    ASSERT_TRUE(eventually([&] {
        for (const auto& n : taken_notices())
            if (std::holds_alternative<AppEvent::Proofread>(n.value)) return true;
        return false;
    }));
    d.type("x");
    ASSERT_TRUE(d.settle());
    EXPECT_EQ(d.text(f), u"One two three");
    std::uint64_t id = 0;
    for (const auto& n : taken_notices())
        if (const auto* pro = std::get_if<AppEvent::Proofread>(&n.value)) id = pro->request.id;
    ProofreadReply reply;
    reply.result = ProofreadAnswer{"One two three", "stand-in"};
    reply.id = id;
    push_event(*rt, InputEvent::ProofreadReply{reply});
    quiet();
    EXPECT_EQ(d.text(f), u"One two three\r\nx");
    EXPECT_FALSE(rt->enter_tab_held.load());
}

// The Backspace after a fix: passes before 150 ms (and forgets the fix), undoes it from
// 150 ms to 5000 ms, passes after. The clock is set, never slept.
TEST_F(KeyboardRoad, BackspaceAfterAFixByItsTime) {
    struct Case {
        std::chrono::milliseconds after;
        bool undo;
        const char* typed;
        const char16_t* fixed;
    };
    // A word once undone is not fixed again: each case types its own.
    for (const Case c : {Case{149ms, false, "ghbdtn", u"Привет"}, Case{150ms, true, "ckjdj", u"Слово"},
                         Case{5000ms, true, "rjirf", u"Кошка"}, Case{5001ms, false, "vfvf", u"Мама"}}) {
        SCOPED_TRACE(c.after.count());
        f = d.edit(w, u"Edit");
        d.focus(f);
        d.layout(w, kUs);
        d.freeze_clock(true);
        if (!rt) start();
        d.layout(w, kUs);
        press(c.typed);
        press(" ");
        ASSERT_EQ(d.text(f), std::u16string(c.fixed) + u" ");
        d.advance(c.after);
        press("\b");
        if (c.undo) {
            std::u16string typed(c.typed, c.typed + std::strlen(c.typed));
            EXPECT_EQ(d.text(f), typed + u" ");
        } else {
            EXPECT_EQ(d.text(f), std::u16string(c.fixed));
        }
        press(" ");
    }
    EXPECT_EQ(count("undo_flow_149ms"), 1);
}

TEST_F(KeyboardRoad, CtrlBackspacePassesAndForgetsTheWord) {
    field(u"Edit");
    start();
    press("ghbdtn");
    d.key_down(0xA2);
    d.tap(0x08);
    d.key_up(0xA2);
    quiet();
    d.type(" ");
    quiet();
    // The word was forgotten: nothing after it is fixed as its continuation.
    EXPECT_EQ(d.text(f), u"ghbdtn ");
}

// ---------------------------------------------------------------------------------------
// Chords

TEST_F(KeyboardRoad, PauseAndCtrlPauseAreTwoChords) {
    field(u"Edit");
    HotkeyChords c = unset_all();
    c.translate = chord(0x13);
    c.proofread = chord(0x13, true);
    start(c);
    d.tap(0x13);
    d.key_down(0xA2);
    d.tap(0x13);  // arrives as VK_CANCEL
    d.key_up(0xA2);
    quiet();
    ASSERT_TRUE(eventually([&] { return taken_notices().size() >= 2; }));
    const auto n = taken_notices();
    ASSERT_EQ(n.size(), 2u);
    EXPECT_FALSE(std::get<AppEvent::SelectionKey>(n[0].value).proofread);
    EXPECT_TRUE(std::get<AppEvent::SelectionKey>(n[1].value).proofread);
}

TEST_F(KeyboardRoad, CapsLockChordSwallowsItsEdgesAndRepeats) {
    field(u"Edit");
    HotkeyChords c = unset_all();
    c.dictate = chord(0x14);
    c.note = chord(0x14);  // the same chord: note wins
    start(c);
    d.key_down(0x14);
    d.key_down(0x14);  // auto-repeat
    d.key_down(0x14);
    d.key_up(0x14);
    quiet();
    EXPECT_FALSE(d.caps_lock());
    ASSERT_TRUE(eventually([&] { return taken_notices().size() >= 2; }));
    const auto n = taken_notices();
    ASSERT_EQ(n.size(), 2u);
    EXPECT_EQ(std::get<AppEvent::VoiceKey>(n[0].value).edge, 1);
    EXPECT_EQ(std::get<AppEvent::VoiceKey>(n[1].value).edge, 2);
    for (const auto& call : d.hook_calls()) EXPECT_TRUE(call.swallowed);
}

TEST_F(KeyboardRoad, ToggleAndFixWordWithCorrectionOff) {
    field(u"Edit");
    HotkeyChords c = unset_all();
    c.toggle_correction = chord(0x7A);  // F11
    c.fix_word = chord(0x7B);           // F12
    start(c);
    d.tap(0x7A);
    quiet();
    EXPECT_FALSE(rt->enabled.load());
    d.type("ghbdtn ");
    d.tap(0x7B);  // swallowed, nothing fixed
    quiet();
    EXPECT_EQ(d.text(f), u"ghbdtn ");
    d.tap(0x7A);
    quiet();
    EXPECT_TRUE(rt->enabled.load());
    // The log lines and the notices come from other threads than the one the hook runs on.
    EXPECT_TRUE(eventually([&] { return count("disabled") == 1 && count("enabled") == 1; }));
    EXPECT_TRUE(eventually([&] { return taken_notices().size() >= 2u; }));
    const auto n = taken_notices();
    ASSERT_EQ(n.size(), 2u);
    EXPECT_FALSE(std::get<AppEvent::Enabled>(n[0].value).on);
    EXPECT_TRUE(std::get<AppEvent::Enabled>(n[1].value).on);
    const auto calls = d.hook_calls();
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [](const sys::SimHookCall& h) {
        return h.key.vk == 0x7B && (h.key.flags & sys::kLlkhfUp) == 0 && h.swallowed;
    }));
}

TEST_F(KeyboardRoad, CtrlZInsideItsWindowGoesToTheTracker) {
    field(u"Edit");
    d.freeze_clock(true);
    start();
    rt->ctrl_z_end.store(now_ms(*rt) + 20000);
    d.key_down(0xA2);
    d.tap('Z');
    d.key_up(0xA2);
    d.settle();
    d.advance(20001ms);
    d.key_down(0xA2);
    d.tap('Z');
    d.key_up(0xA2);
    quiet();
    std::vector<bool> z;
    for (const auto& call : d.hook_calls())
        if (call.key.vk == 'Z' && (call.key.flags & sys::kLlkhfUp) == 0) z.push_back(call.swallowed);
    EXPECT_EQ(z, (std::vector<bool>{true, false}));
}

TEST_F(KeyboardRoad, MarkersOwnReplayAndForeign) {
    field(u"Edit");
    start();
    auto inject = [&](std::uint64_t extra) {
        std::vector<sys::KeyInput> in{{0, u'a', sys::kKeyUnicode, 0, extra},
                                      {0, u'a', sys::kKeyUnicode | sys::kKeyUp, 0, extra}};
        sys::input().send_input(in);
        quiet();
    };
    inject(sys::kOwnInputMarker);
    inject(sys::kForeignMarkerFirst + 2);
    EXPECT_EQ(rt->queue_counter.load(), 0u);  // neither reached the tracker
    const std::uint64_t seen = rt->replay_seen.load();
    inject(sys::kReplayMarker);
    EXPECT_EQ(rt->replay_seen.load(), seen + 2);  // counted, press and release
    inject(0);                              // another program's unmarked input is typing
    EXPECT_EQ(rt->queue_counter.load(), 2u);
    EXPECT_EQ(d.text(f), u"aaaa");
}

// After a wait for our own keys gave up, fixes stay out until the stream is known to be
// past those keys: the hook seeing them, or any event stamped after the give-up.
TEST_F(KeyboardRoad, AGivenUpWaitIsSettledByALaterEvent) {
    field(u"Edit");
    d.freeze_clock(true);
    start();
    rt->own_unsure_upto.store(rt->own_sent.load() + 3);  // three of ours never came by
    rt->unsure_since.store(sys::input().tick_count());
    EXPECT_TRUE(stream_unsure(*rt));
    d.type("a");  // stamped at the same tick: it may have been ahead of them
    quiet();
    EXPECT_TRUE(stream_unsure(*rt));
    d.advance(1ms);
    d.type("b");
    quiet();
    EXPECT_FALSE(stream_unsure(*rt));
    EXPECT_GE(rt->own_seen.load(), rt->own_unsure_upto.load());
    EXPECT_EQ(d.text(f), u"ab");
}

// ---------------------------------------------------------------------------------------
// Mends

// The engine thread holds the lock and is 80 ms from typing a fix when Enter comes: the
// Enter joins the held keys and lands after the fix.
TEST_F(KeyboardRoad, EnterDuringAFixAboutToBeTypedLandsAfterIt) {
    field(u"Edit");
    std::atomic<bool> go{false};
    script = [&](EngineState&, Platform& p, const std::optional<InputEvent>& e) {
        if (!e || e->tag() != InputEvent::kReset || go.exchange(false) == false) return;
        std::this_thread::sleep_for(80ms);
        EXPECT_TRUE(p.type_replacement(1, "!", false).complete());
    };
    start();
    d.set_text(f, u"word ");
    go = true;
    push_event(*rt, InputEvent::Reset{});
    ASSERT_TRUE(eventually([&] { return rt->engine_busy.load(); }));
    d.type("\nab");
    quiet();
    EXPECT_EQ(d.text(f), u"word!\r\nab");
}

// Another caller keeps the engine lock longer than the system waits for a hook: the
// Enter passes after 50 ms with its events and a Reset.
TEST_F(KeyboardRoad, ALockHeldLongPassesTheKeyInTime) {
    field(u"Edit");
    start();
    d.set_text(f, u"ab");
    std::unique_lock held(rt->engine_lock);
    d.type("\n");
    ASSERT_TRUE(d.settle(3s));
    EXPECT_EQ(d.text(f), u"ab\r\n");
    held.unlock();
    quiet();
    EXPECT_EQ(rt->lock_timeouts.load(), 1u);
    EXPECT_EQ(count("hook_lock_busy"), 1);
    for (const auto& call : d.hook_calls()) EXPECT_LT(call.duration, 200ms);
}

// An engine thread stalled with the keys held: after 5 s the hook ends the hold itself,
// the keys arrive in order and the engine thread's later send of that hold sends nothing.
TEST_F(KeyboardRoad, AStalledEngineThreadDoesNotKeepTheKeys) {
    field(u"Edit");
    std::mutex sm;
    std::condition_variable cv;
    bool release = false;
    std::atomic<bool> go{false};
    SendResult late;
    script = [&](EngineState&, Platform& p, const std::optional<InputEvent>& e) {
        if (!e || e->tag() != InputEvent::kReset || !go.exchange(false)) return;
        p.hold_input();
        std::unique_lock lock(sm);
        cv.wait(lock, [&] { return release; });
        late = p.type_replacement(0, "X", false);
    };
    d.freeze_clock(true);
    start();
    go = true;
    push_event(*rt, InputEvent::Reset{});
    ASSERT_TRUE(eventually([&] { return rt->hold_input.load(); }));
    d.type("abc");
    ASSERT_TRUE(d.settle());
    EXPECT_EQ(d.text(f), u"");
    d.advance(6000ms);
    d.type("d");
    ASSERT_TRUE(d.settle());
    EXPECT_EQ(d.text(f), u"abcd");
    {
        std::lock_guard lock(sm);
        release = true;
    }
    cv.notify_all();
    quiet();
    EXPECT_FALSE(late.complete());
    EXPECT_EQ(d.text(f), u"abcd");
    EXPECT_EQ(count("hold_ended_in_hook_4"), 1);
}

// A user with UK English and Russian keeps UK English: no US layout is added.
TEST_F(KeyboardRoad, TheUsersOwnLayoutOfTheLanguageIsKept) {
    constexpr sys::Hkl kUk = 0x08090809;
    d.set_installed_layouts({kUk, kRu});
    field(u"Edit");
    d.layout(w, kUk);
    start();
    press("ghbdtn ");
    EXPECT_EQ(d.layout_of(w), kRu);
    press("hello ");  // typed on the Russian layout: "руддщ "
    EXPECT_EQ(d.text(f), u"Привет hello ");
    EXPECT_EQ(d.layout_of(w), kUk);
    EXPECT_TRUE(d.layout_loads().empty());
    EXPECT_EQ(d.installed_layouts(), (std::vector<sys::Hkl>{kUk, kRu}));
}

// An emoji typed (as two VK_PACKET halves) while a fix holds the keys comes out whole.
TEST_F(KeyboardRoad, AnEmojiTypedDuringAHoldSurvives) {
    field(u"Edit");
    std::atomic<bool> go{false};
    std::atomic<bool> typed{false};
    script = [&](EngineState&, Platform& p, const std::optional<InputEvent>& e) {
        if (!e || e->tag() != InputEvent::kReset || !go.exchange(false)) return;
        p.hold_input();
        while (!typed.load()) std::this_thread::sleep_for(1ms);
    };
    start();
    go = true;
    push_event(*rt, InputEvent::Reset{});
    ASSERT_TRUE(eventually([&] { return rt->hold_input.load(); }));
    std::vector<sys::KeyInput> emoji{{0, 0xD83D, sys::kKeyUnicode, 0, 0},
                                     {0, 0xD83D, sys::kKeyUnicode | sys::kKeyUp, 0, 0},
                                     {0, 0xDE00, sys::kKeyUnicode, 0, 0},
                                     {0, 0xDE00, sys::kKeyUnicode | sys::kKeyUp, 0, 0}};
    sys::input().send_input(emoji);
    ASSERT_TRUE(d.settle());
    typed = true;
    quiet();
    EXPECT_EQ(d.text(f), u"\U0001F600");
}

}  // namespace
}  // namespace vl::win
