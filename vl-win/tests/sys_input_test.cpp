// The simulated keyboard and input pipeline: the two layouts, the FIFO handed to the
// hooks on the hook-loop thread, verdicts, time-outs and delivery into fields.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "vl-win/tests/sys_sim_support.h"

namespace vl::sys {
namespace {

using namespace std::chrono_literals;
using testing::HookThread;

constexpr std::uint16_t kShift = 0xA0, kCtrl = 0xA2, kAlt = 0xA4, kCaps = 0x14;

struct KeyCase {
    Hkl layout;
    std::uint32_t vk;
    bool shift, ctrl, alt, caps;
    std::u16string text;
};

TEST(SysLayouts, KeyTextOnBothLayouts) {
    const KeyCase cases[] = {
        {kUs, 'Q', false, false, false, false, u"q"},
        {kUs, 'Q', true, false, false, false, u"Q"},
        {kUs, 'Q', false, false, false, true, u"Q"},
        {kUs, 'Q', true, false, false, true, u"q"},
        {kUs, '2', true, false, false, false, u"@"},
        {kUs, '2', false, false, false, true, u"2"},  // Caps Lock leaves digits alone
        {kUs, 0xBA, false, false, false, false, u";"},
        {kUs, 0xDE, true, false, false, false, u"\""},
        {kUs, 0xBF, true, false, false, false, u"?"},
        {kUs, 0xC0, false, false, false, false, u"`"},
        {kUs, 'A', false, true, false, false, u"\x01"},
        {kUs, 'Z', false, true, false, false, u"\x1a"},
        {kUs, 0xDB, false, true, false, false, u"\x1b"},
        {kUs, 'A', false, false, true, false, u""},   // no Alt level
        {kUs, 'A', false, true, true, false, u""},    // no AltGr level
        {kUs, 0x20, false, false, false, false, u" "},
        {kUs, 0x0D, false, false, false, false, u"\r"},
        {kUs, 0x6E, false, false, false, false, u"."},
        {kRu, 'Q', false, false, false, false, u"й"},
        {kRu, 'Q', true, false, false, false, u"Й"},
        {kRu, 'Q', false, false, false, true, u"Й"},
        {kRu, 'Q', true, false, false, true, u"й"},
        {kRu, 0xC0, false, false, false, false, u"ё"},
        {kRu, 0xC0, false, false, false, true, u"Ё"},   // Ё follows Caps Lock
        {kRu, 0xDB, false, false, false, false, u"х"},
        {kRu, 0xDD, true, false, false, false, u"Ъ"},
        {kRu, 0xBA, false, false, false, false, u"ж"},
        {kRu, 0xDE, false, false, false, true, u"Э"},
        {kRu, 0xBC, false, false, false, false, u"б"},
        {kRu, 0xBE, false, false, false, false, u"ю"},
        {kRu, 0xBF, false, false, false, false, u"."},
        {kRu, 0xBF, true, false, false, false, u","},
        {kRu, 0xBF, false, false, false, true, u"."},   // not a letter: Caps does nothing
        {kRu, '2', true, false, false, false, u"\""},
        {kRu, '3', true, false, false, false, u"№"},
        {kRu, '4', true, false, false, false, u";"},
        {kRu, '6', true, false, false, false, u":"},
        {kRu, '7', true, false, false, false, u"?"},
        {kRu, 0xDC, true, false, false, false, u"/"},
        {kRu, 'C', false, true, false, false, u"\x03"},  // Ctrl+C by key, on either layout
        {kRu, 0x6E, false, false, false, false, u","},
    };
    SimDesktop d;
    for (const KeyCase& c : cases) {
        std::uint8_t state[256] = {};
        if (c.shift) state[0x10] = state[kShift] = 0x80;
        if (c.ctrl) state[0x11] = state[kCtrl] = 0x80;
        if (c.alt) state[0x12] = state[kAlt] = 0x80;
        if (c.caps) state[kCaps] = 0x01;
        std::u16string out;
        int n = input().to_unicode(c.vk, 0, state, out, 8, kToUnicodeNoStateChange, c.layout);
        EXPECT_EQ(out, c.text) << "layout " << std::hex << c.layout << " vk " << c.vk;
        EXPECT_EQ(n, static_cast<int>(c.text.size()));
    }
}

TEST(SysLayouts, TypedKeysEditTheFocusedFieldThroughItsThreadsLayout) {
    SimDesktop d;
    auto w = d.window(d.process("notepad.exe"), u"Notepad");
    auto f = d.edit(w, u"Edit");
    d.focus(f);
    d.layout(w, kRu);
    d.type("ghbdtn? Ghbdtn& vbh!");
    ASSERT_TRUE(d.settle());
    EXPECT_EQ(d.text(f), u"привет, Привет? мир!");

    d.layout(w, kUs);
    d.set_text(f, u"");
    d.tap(kCaps);
    d.type("caps Lock");
    d.tap(kCaps);
    d.type(" off");
    ASSERT_TRUE(d.settle());
    EXPECT_EQ(d.text(f), u"CAPS lOCK off");
    EXPECT_FALSE(d.caps_lock());
}

TEST(SysPipeline, HookRunsOnTheLoopThreadBeforeKeyStateChanges) {
    SimDesktop d;
    auto w = d.window(d.process("notepad.exe"), u"Notepad");
    auto f = d.edit(w, u"Edit");
    d.focus(f);

    struct Seen {
        Tid thread;
        std::uint32_t vk;
        bool up;
        bool down_during_hook;
        bool caps_during_hook;
    };
    std::mutex m;
    std::vector<Seen> seen;
    HookThread hooks([&](int code, const KeyHookRecord& r) {
        EXPECT_EQ(code, 0);
        std::lock_guard lock(m);
        // The desktop's lock is free while a procedure runs: these calls would block.
        seen.push_back({input().current_thread_id(), r.vk, (r.flags & kLlkhfUp) != 0,
                        (input().async_key_state(static_cast<int>(r.vk)) & 0x8000) != 0,
                        (input().key_state(kCaps) & 1) != 0});
        (void)desktop().foreground_window();
        return false;
    });
    d.tap(kCaps);
    d.type("a");
    ASSERT_TRUE(d.settle());

    std::lock_guard lock(m);
    ASSERT_EQ(seen.size(), 4u);
    for (const Seen& s : seen) EXPECT_EQ(s.thread, hooks.tid());
    // Caps Lock press: neither down nor toggled while the hook decides.
    EXPECT_EQ(seen[0].vk, kCaps);
    EXPECT_FALSE(seen[0].down_during_hook);
    EXPECT_FALSE(seen[0].caps_during_hook);
    // Its release: down until the verdict; toggled by the passed press.
    EXPECT_TRUE(seen[1].up);
    EXPECT_TRUE(seen[1].down_during_hook);
    EXPECT_TRUE(seen[1].caps_during_hook);
    EXPECT_FALSE(seen[2].down_during_hook);
    EXPECT_EQ(d.text(f), u"A");
}

TEST(SysPipeline, SwallowedEventsChangeNothing) {
    SimDesktop d;
    auto w = d.window(d.process("notepad.exe"), u"Notepad");
    auto f = d.edit(w, u"Edit");
    d.focus(f);
    HookThread hooks([](int, const KeyHookRecord& r) { return r.vk == 'B' || r.vk == kCaps; });
    d.type("abc");
    d.tap(kCaps);
    d.key_down('B');
    ASSERT_TRUE(d.settle());
    EXPECT_EQ(d.text(f), u"ac");
    EXPECT_FALSE(d.caps_lock());
    EXPECT_FALSE(d.key_is_down('B'));
    const auto calls = d.hook_calls();
    ASSERT_EQ(calls.size(), 9u);
    EXPECT_TRUE(calls[2].swallowed);
    EXPECT_FALSE(calls[0].swallowed);
}

TEST(SysPipeline, OneFifoForPhysicalAndInjectedInputKeepsTheWholeExtraWord) {
    SimDesktop d;
    auto w = d.window(d.process("notepad.exe"), u"Notepad");
    auto f = d.edit(w, u"Edit");
    d.focus(f);
    d.set_hook_timeout(5000ms);
    std::mutex m;
    std::vector<KeyHookRecord> seen;
    std::atomic<bool> injected{false}, typed{false};
    constexpr std::uint64_t kWide = 0x1234'5678'9ABC'DEF0ull;
    HookThread hooks([&](int, const KeyHookRecord& r) {
        {
            std::lock_guard lock(m);
            seen.push_back(r);
        }
        // Injected from inside the procedure: queued behind the event being decided and
        // behind the physical events that came in while it was decided.
        if (r.vk == 'X' && !(r.flags & kLlkhfUp) && !injected.exchange(true)) {
            const auto until = std::chrono::steady_clock::now() + 2s;
            while (!typed && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
            const KeyInput keys[] = {{0, u'é', kKeyUnicode, 0, kWide}, {0, u'é', kKeyUnicode | kKeyUp, 0, kWide}};
            EXPECT_EQ(input().send_input(keys), 2u);
        }
        return false;
    });
    d.type("x");
    d.type("y");
    typed = true;
    ASSERT_TRUE(d.settle());
    std::lock_guard lock(m);
    std::vector<std::uint32_t> order;
    for (const auto& r : seen) order.push_back(r.vk);
    // X down, then the first physical events already queued (X up, Y down, Y up), then
    // the injected pair.
    EXPECT_EQ(order, (std::vector<std::uint32_t>{'X', 'X', 'Y', 'Y', kVkPacket, kVkPacket}));
    EXPECT_EQ(seen[4].extra, kWide);
    EXPECT_EQ(seen[4].scan, u'é');
    EXPECT_TRUE(seen[4].flags & kLlkhfInjected);
    EXPECT_FALSE(seen[0].flags & kLlkhfInjected);
    EXPECT_EQ(d.text(f), u"xyé");
    ASSERT_EQ(d.sends().size(), 1u);
    EXPECT_EQ(d.sends()[0].inserted, 2u);
}

TEST(SysPipeline, TheDesktopAnswersWhileAHookProcedureRuns) {
    SimDesktop d;
    auto w = d.window(d.process("notepad.exe"), u"Notepad");
    auto f = d.edit(w, u"Edit");
    d.focus(f);
    std::atomic<bool> entered{false}, release{false};
    HookThread hooks([&](int, const KeyHookRecord& r) {
        if (r.vk == 'S' && !(r.flags & kLlkhfUp)) {
            entered = true;
            const auto until = std::chrono::steady_clock::now() + 2s;
            while (!release && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
        }
        return false;
    });
    d.tap('S');
    while (!entered) std::this_thread::yield();
    // Every other thread can reach the desktop while the procedure decides.
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(edit().text_length(f), 0u);
    EXPECT_EQ(desktop().foreground_window(), w);
    const KeyInput k[] = {{0, u'z', kKeyUnicode, 0, kOwnInputMarker}, {0, u'z', kKeyUnicode | kKeyUp, 0, kOwnInputMarker}};
    EXPECT_EQ(input().send_input(k), 2u);
    EXPECT_EQ(d.text(f), u"");
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
    release = true;
    ASSERT_TRUE(d.settle());
    EXPECT_EQ(d.text(f), u"sz");
}

TEST(SysPipeline, TheLatestHookDecidesFirstAndASwallowEndsTheChain) {
    SimDesktop d;
    std::mutex m;
    std::vector<int> order;
    HookThread first([&](int, const KeyHookRecord&) {
        std::lock_guard lock(m);
        order.push_back(1);
        return false;
    });
    HookThread second([&](int, const KeyHookRecord& r) {
        std::lock_guard lock(m);
        order.push_back(2);
        return r.vk == 'B';
    });
    d.key_down('A');
    d.key_down('B');
    ASSERT_TRUE(d.settle());
    std::lock_guard lock(m);
    EXPECT_EQ(order, (std::vector<int>{2, 1, 2}));
    EXPECT_TRUE(d.key_is_down('A'));
    EXPECT_FALSE(d.key_is_down('B'));
}

TEST(SysPipeline, PhysicalKeysCarryTheirExtendedBitAndCtrlPauseIsCancel) {
    SimDesktop d;
    std::mutex m;
    std::vector<KeyHookRecord> seen;
    HookThread hooks([&](int, const KeyHookRecord& r) {
        std::lock_guard lock(m);
        if (!(r.flags & kLlkhfUp)) seen.push_back(r);
        return false;
    });
    d.tap(0x13);         // Pause
    d.key_down(kCtrl);
    d.tap(0x13);         // Ctrl+Pause
    d.key_up(kCtrl);
    d.tap(0x25);         // Left
    d.tap(0x5B);         // left Win
    d.tap('A');
    ASSERT_TRUE(d.settle());
    std::lock_guard lock(m);
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen[0].vk, 0x13u);
    EXPECT_EQ(seen[2].vk, 0x03u);
    EXPECT_TRUE(seen[2].flags & kLlkhfExtended);
    EXPECT_TRUE(seen[3].flags & kLlkhfExtended);
    EXPECT_TRUE(seen[4].flags & kLlkhfExtended);
    EXPECT_FALSE(seen[5].flags & kLlkhfExtended);
    EXPECT_EQ(seen[5].scan, 0x1Eu);
}

TEST(SysPipeline, InjectedModifiersReachTheHookAsLeftOrRightKeys) {
    SimDesktop d;
    std::mutex m;
    std::vector<std::uint32_t> seen;
    HookThread hooks([&](int, const KeyHookRecord& r) {
        std::lock_guard lock(m);
        seen.push_back(r.vk);
        return false;
    });
    const KeyInput keys[] = {{0x10, 0x2A, 0}, {0x10, 0x36, 0}, {0x11, 0x1D, kKeyExtended}, {0x12, 0x38, 0},
                             {0x10, 0x2A, kKeyUp}, {0x10, 0x36, kKeyUp}, {0x11, 0x1D, kKeyExtended | kKeyUp},
                             {0x12, 0x38, kKeyUp}};
    EXPECT_EQ(input().send_input(keys), 8u);
    ASSERT_TRUE(d.settle());
    std::lock_guard lock(m);
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{0xA0, 0xA1, 0xA3, 0xA4, 0xA0, 0xA1, 0xA3, 0xA4}));
    EXPECT_EQ(input().async_key_state(0x10), 0);
}

TEST(SysPipeline, SendLimitInsertsOnlyPartOfABatch) {
    SimDesktop d;
    auto w = d.window(d.process("notepad.exe"), u"Notepad");
    auto f = d.edit(w, u"Edit");
    d.focus(f);
    d.set_send_limit(3);
    std::vector<KeyInput> keys;
    for (char16_t c : std::u16string(u"abcd")) {
        keys.push_back({0, c, kKeyUnicode, 0, kOwnInputMarker});
        keys.push_back({0, c, kKeyUnicode | kKeyUp, 0, kOwnInputMarker});
    }
    EXPECT_EQ(input().send_input(keys), 3u);
    EXPECT_EQ(input().send_input({}), 0u);
    ASSERT_TRUE(d.settle());
    EXPECT_EQ(d.text(f), u"ab");
}

TEST(SysPipeline, AnOverrunHookIsPassedAndMayBeRemoved) {
    SimDesktop d;
    auto w = d.window(d.process("notepad.exe"), u"Notepad");
    auto f = d.edit(w, u"Edit");
    d.focus(f);
    d.set_hook_timeout(20ms);
    d.set_hook_removal_after(2);
    std::atomic<int> calls{0};
    HookThread hooks([&](int, const KeyHookRecord& r) {
        ++calls;
        if (r.vk == 'S') std::this_thread::sleep_for(60ms);
        return true;  // would swallow everything, if it answered in time
    });
    d.type("s");
    ASSERT_TRUE(d.settle());
    // Both overran: the events went on to the field as the system lets them.
    EXPECT_EQ(d.text(f), u"s");
    EXPECT_EQ(d.hook_overruns(), 2u);
    EXPECT_FALSE(d.keyboard_hook_installed());
    auto rec = d.hook_calls();
    ASSERT_EQ(rec.size(), 2u);
    EXPECT_TRUE(rec[0].overran);
    EXPECT_FALSE(rec[0].swallowed);
    EXPECT_GE(rec[0].duration, 20ms);
    // The hook is gone: later keys pass without reaching it.
    d.type("t");
    ASSERT_TRUE(d.settle());
    EXPECT_EQ(d.text(f), u"st");
    EXPECT_EQ(d.hook_calls().size(), 2u);
}

TEST(SysPipeline, ATimelyVerdictIsRecordedWithItsDuration) {
    SimDesktop d;
    d.set_hook_timeout(3000ms);
    HookThread hooks([](int, const KeyHookRecord&) {
        std::this_thread::sleep_for(5ms);
        return false;
    });
    d.tap('K');
    ASSERT_TRUE(d.settle());
    auto rec = d.hook_calls();
    ASSERT_EQ(rec.size(), 2u);
    EXPECT_FALSE(rec[0].overran);
    EXPECT_GE(rec[0].duration, 5ms);
    EXPECT_LT(rec[0].duration, 3000ms);
    EXPECT_EQ(d.hook_overruns(), 0u);
}

// Another program's hook in front of ours takes its time on every event, physical or
// injected, before ours is called; ours is not timed with it.
TEST(SysPipeline, AHookInFrontDelaysEveryKeyEventAndStallsNowAndThen) {
    SimDesktop d;
    d.set_hook_chain_delay(5ms, 3, 20ms);
    HookThread hooks([](int, const KeyHookRecord&) { return false; });
    d.tap('A');
    d.tap('B');
    const KeyInput injected[] = {{'D', 0, 0, 0, 0}, {'D', 0, kKeyUp, 0, 0}};
    ASSERT_EQ(input().send_input(injected), 2u);  // injected input waits for it too
    ASSERT_TRUE(d.settle());
    const auto rec = d.hook_calls();
    ASSERT_EQ(rec.size(), 6u);
    auto quickest = rec[0].duration;
    for (std::size_t i = 1; i < rec.size(); ++i) {
        EXPECT_GE(rec[i].at - rec[i - 1].at, i % 3 == 2 ? 25ms : 5ms) << i;
        quickest = std::min(quickest, rec[i].duration);
    }
    EXPECT_LT(quickest, 5ms);  // a busy machine may slow a hand-over, never all of them
}

// A key stamped when the hook gets it instead of when it was pressed made a Backspace
// that waited behind a stalled hook look like a late reaction. The record keeps the tick
// of the press; an injected event keeps the time its sender gave it, or its own.
TEST(SysPipeline, HookRecordsCarryTheTimeTheEventEnteredTheStream) {
    SimDesktop d;
    d.freeze_clock(true);
    d.set_hook_chain_delay(1ms, 1, 30ms);
    HookThread hooks([](int, const KeyHookRecord&) { return false; });
    const std::uint32_t pressed = input().tick_count();
    d.tap('A');
    d.advance(500ms);  // the clock moves on while the keys wait in front of the stalled hook
    const KeyInput injected[] = {{'D', 0, 0, pressed - 7, 0}, {'D', 0, kKeyUp, 0, 0}};
    ASSERT_EQ(input().send_input(injected), 2u);
    ASSERT_TRUE(d.settle());
    const auto rec = d.hook_calls();
    ASSERT_EQ(rec.size(), 4u);
    EXPECT_EQ(rec[0].key.time, pressed);
    EXPECT_EQ(rec[1].key.time, pressed);
    EXPECT_EQ(rec[2].key.time, pressed - 7);
    EXPECT_EQ(rec[3].key.time, pressed + 500);
    EXPECT_EQ(input().tick_count(), pressed + 500);
}

TEST(SysPipeline, ClickGoesThroughTheMouseHookAndMovesTheFocus) {
    SimDesktop d;
    auto p = d.process("app.exe");
    auto w1 = d.window(p, u"One");
    auto f1 = d.edit(w1, u"Edit");
    auto w2 = d.window(p, u"Two");
    auto f2 = d.edit(w2, u"RichEdit20W");
    d.focus(f1);
    std::atomic<int> presses{0};
    HookThread hooks({}, [&](int, const MouseHookRecord& r) {
        if (r.message == kWmLButtonDown) ++presses;
        return false;
    });
    d.click(f2);
    ASSERT_TRUE(d.settle());
    EXPECT_EQ(presses.load(), 1);
    EXPECT_EQ(desktop().foreground_window(), w2);
    auto info = desktop().gui_thread_info(desktop().window_owner(w2).thread);
    ASSERT_TRUE(info.ok());
    EXPECT_EQ(info->focus, f2);
}

TEST(SysPipeline, QuitEndsTheLoopAndUnknownThreadsAreRefused) {
    SimDesktop d;
    EXPECT_FALSE(input().post_quit(0x7777, 0).ok());
    EXPECT_FALSE(input().unhook(0x1).ok());
    EXPECT_FALSE(input().set_keyboard_hook({}).ok());
    {
        HookThread hooks([](int, const KeyHookRecord&) { return false; });
        EXPECT_TRUE(d.keyboard_hook_installed());
        EXPECT_TRUE(input().unhook(hooks.keyboard_hook()).ok());
        EXPECT_FALSE(d.keyboard_hook_installed());
    }
}

TEST(SysPipeline, AThreadsEndTakesItsHooksAway) {
    SimDesktop d;
    d.set_hook_timeout(2000ms);
    { HookThread hooks([](int, const KeyHookRecord&) { return false; }, [](int, const MouseHookRecord&) { return false; }); }
    EXPECT_FALSE(d.keyboard_hook_installed());
    EXPECT_FALSE(d.mouse_hook_installed());
    d.type("q");
    ASSERT_TRUE(d.settle(500ms));  // no hook left to wait for
    EXPECT_EQ(d.hook_overruns(), 0u);
}

TEST(SysPipeline, ADesktopGoingAwayDoesNotWaitForAStalledHook) {
    HookId hook = 0;
    const auto t0 = std::chrono::steady_clock::now();
    {
        SimDesktop d;
        d.set_hook_timeout(5000ms);
        // Installed on this thread, which never runs the loop: the pipeline waits for it.
        hook = input().set_keyboard_hook([](int, const KeyHookRecord&) { return false; }).value();
        d.tap('Q');
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_NE(hook, 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 2000ms);
}

TEST(SysLayouts, LoadingAndRequestingALayout) {
    SimDesktop d;
    auto w = d.window(d.process("notepad.exe"), u"Notepad");
    auto f = d.edit(w, u"Edit");
    d.focus(f);
    auto ru = input().load_keyboard_layout(u"00000419", kKlfActivate);
    ASSERT_TRUE(ru.ok());
    EXPECT_EQ(*ru, kRu);
    EXPECT_EQ(input().keyboard_layout(0), kRu);  // activated for the calling thread only
    EXPECT_EQ(d.layout_of(w), kUs);
    EXPECT_FALSE(input().load_keyboard_layout(u"00000407", kKlfActivate).ok());
    EXPECT_TRUE(desktop().post_message(w, kWmInputLangChangeRequest, 0, static_cast<std::intptr_t>(*ru)).ok());
    EXPECT_EQ(d.layout_of(w), kRu);
    EXPECT_EQ(input().keyboard_layout(desktop().window_owner(w).thread), kRu);
    EXPECT_FALSE(desktop().post_message(0xDEAD0, kWmInputLangChangeRequest, 0, 0).ok());
    ASSERT_EQ(d.layout_loads().size(), 2u);
    EXPECT_EQ(d.layout_loads()[0].klid, u"00000419");
    EXPECT_EQ(d.posts().size(), 1u);
    EXPECT_EQ(input().map_virtual_key(0x08, kMapVkToVsc), 0x0Eu);
    EXPECT_EQ(input().map_virtual_key('C', kMapVkToVsc), 0x2Eu);
}

}  // namespace
}  // namespace vl::sys
