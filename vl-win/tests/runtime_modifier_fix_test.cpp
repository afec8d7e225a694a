// A fix typed while the user holds Ctrl, Alt or Win, as timed physical keys on the
// simulated desktop. Backspaces that reach the field with Ctrl down are Ctrl+Backspace
// (in a plain Edit they type nothing here, on Windows a box or a deleted word), so the
// typed word stayed and the fix came after it: «ghbdtn Привет », «helloруддщ».
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "vl-win/src/runtime_os.h"
#include "vl-win/src/sys/sim/sim_desktop.h"
#include "vl-win/src/utf16.h"
#include "vl-win/testsupport/runtime_testing.h"

namespace vl::win {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using sys::kRu;
using sys::kUs;
using testing::dict_folder;
using testing::eventually;
using testing::sleep_until_precise;
using testing::TempDir;

constexpr std::uint16_t kSpace = 0x20, kLCtrl = 0xA2, kRCtrl = 0xA3, kLAlt = 0xA4, kLWin = 0x5B, kF9 = 0x78;

std::uint64_t chord(std::uint32_t vk, bool ctrl, bool alt, bool win) {
    return std::uint64_t{vk} | (std::uint64_t{ctrl} << 32) | (std::uint64_t{alt} << 40) | (std::uint64_t{win} << 56);
}

struct Stroke {
    std::int64_t at_us;
    std::uint16_t vk;
    bool down;
    bool extended = false;
};

struct ModifierDuringFix : ::testing::Test {
    sys::SimDesktop d;
    TempDir dir;
    std::shared_ptr<Runtime> rt;
    sys::Hwnd w = 0, f = 0;

    void SetUp() override {
        d.set_hook_timeout(1000ms);
        w = d.window(d.process("notepad.exe"), u"Notepad", {u"Notepad"});
    }
    void TearDown() override {
        testing::stop_runtime(rt);
        EXPECT_EQ(d.hook_overruns(), 0u);
    }
    void field(std::u16string_view cls) {
        f = d.edit(w, cls);
        d.focus(f);
        d.layout(w, kUs);
    }
    void start() {
        testing::TestRuntimeOptions o;
        o.data_dir = dir.path();
        o.dict_dir = dict_folder();
        rt = testing::start_test_runtime(std::move(o));
        fix_word_on(kChordUnset);
        ASSERT_TRUE(eventually([&] { return d.keyboard_hook_installed() && d.mouse_hook_installed(); }));
    }
    void fix_word_on(std::uint64_t chord) {
        std::unique_lock lock(rt->hotkeys_lock);
        rt->hotkeys = HotkeyChords{chord, kChordUnset, kChordUnset, kChordUnset, kChordUnset, kChordUnset};
    }
    void quiet() { ASSERT_TRUE(testing::wait_at_rest(d, *rt)); }
    void press(std::string_view keys) {
        for (char c : keys) {
            d.type(std::string_view(&c, 1));
            quiet();
        }
    }
    void play(std::vector<Stroke> strokes) {
        std::stable_sort(strokes.begin(), strokes.end(),
                         [](const Stroke& a, const Stroke& b) { return a.at_us < b.at_us; });
        const auto t0 = Clock::now();
        for (const Stroke& s : strokes) {
            sleep_until_precise(t0 + std::chrono::microseconds(s.at_us));
            if (s.down)
                d.key_down(s.vk, s.extended);
            else
                d.key_up(s.vk, s.extended);
        }
    }
    void clear_line() {
        d.set_text(f, u"");
        d.layout(w, kUs);
        d.click(f);
        quiet();
    }
    // No modifier the runtime lifted is left down once the user let go.
    static bool no_command_modifier_down() {
        for (std::uint16_t vk : {kLCtrl, kRCtrl, kLAlt, std::uint16_t{0xA5}, kLWin, std::uint16_t{0x5C}})
            if (async_key_down(vk)) return false;
        return true;
    }
};

// Ctrl pressed just after the space, close enough to pass before the fix is typed, with
// and without another program's hook slowing the chain. Each gap is one line.
TEST_F(ModifierDuringFix, CtrlJustAfterTheSpaceLeavesTheFixWhole) {
    struct Case {
        const char16_t* field;
        std::chrono::microseconds chain;
        std::vector<std::int64_t> gaps_us;  // from the space's release to the Ctrl press
    };
    const Case cases[] = {
        {u"Edit", 0us, {20, 60, 150, 300}},
        {u"Edit", 1000us, {100, 300, 600, 1000}},
        {u"RichEdit20W", 1000us, {100, 300, 1000}},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(utf8_from_utf16(c.field) + " chain " + std::to_string(c.chain.count()) + " us");
        field(c.field);
        d.set_hook_chain_delay(c.chain);
        for (std::int64_t gap : c.gaps_us) {
            SCOPED_TRACE("gap " + std::to_string(gap) + " us");
            clear_line();
            press("ghbdtn");
            play({{0, kSpace, true}, {30, kSpace, false}, {30 + gap, kLCtrl, true}, {30 + gap + 15000, kLCtrl, false}});
            quiet();
            // A key the hook was still deciding when the fix began may leave the word
            // unfixed; never both the word and its fix.
            const std::u16string line = d.text(f);
            EXPECT_TRUE(line == u"Привет " || line == u"ghbdtn ") << utf8_from_utf16(line);
            EXPECT_TRUE(no_command_modifier_down());
            press("vbh ");
            EXPECT_EQ(d.text(f), line + u"мир ");
        }
    }
}

// fix_word on a chord: the chord's modifier is still down when the word is retyped.
TEST_F(ModifierDuringFix, FixWordOnAChordReplacesTheWord) {
    struct Case {
        const char* name;
        std::uint64_t chord;
        std::vector<Stroke> modifiers;  // pressed before F9 in order, released after it
    };
    const Case cases[] = {
        {"left Ctrl", chord(kF9, true, false, false), {{0, kLCtrl, true}}},
        {"right Ctrl", chord(kF9, true, false, false), {{0, kRCtrl, true, true}}},
        {"Ctrl+Alt", chord(kF9, true, true, false), {{0, kLCtrl, true}, {0, kLAlt, true}}},
        {"Alt", chord(kF9, false, true, false), {{0, kLAlt, true}}},
        {"Win", chord(kF9, false, false, true), {{0, kLWin, true, true}}},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        field(u"Edit");
        fix_word_on(c.chord);
        d.click(f);
        quiet();
        press("hello");
        for (const Stroke& m : c.modifiers) d.key_down(m.vk, m.extended);
        d.tap(kF9);
        quiet();
        EXPECT_EQ(d.text(f), u"руддщ");
        // Still held, as the user holds them: pressed again after the fix.
        for (const Stroke& m : c.modifiers) EXPECT_TRUE(async_key_down(m.vk)) << m.vk;
        for (auto it = c.modifiers.rbegin(); it != c.modifiers.rend(); ++it) d.key_up(it->vk, it->extended);
        quiet();
        EXPECT_TRUE(no_command_modifier_down());
    }
}

}  // namespace
}  // namespace vl::win
