// The layout after a fix when words were typed ahead of it, as timed physical keys on the
// simulated desktop: a browser field slow to answer lets the next words queue up while
// a word is fixed. The switch used to follow the fixed word although the user was typing
// on in the other language, so the next keys came out in the wrong layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "vl-core/src/text.h"
#include "vl-win/src/sys/sim/sim_desktop.h"
#include "vl-win/src/sys/sim/sim_uia.h"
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

// The virtual keys of a Russian text on the Russian layout (space as the space bar).
std::vector<std::uint16_t> ru_keys(std::u16string_view text) {
    std::vector<std::uint16_t> out;
    for (char16_t c : text) {
        if (c == u' ') {
            out.push_back(0x20);
            continue;
        }
        for (std::uint16_t vk = 0x20; vk < 0xE0; ++vk) {
            const std::uint8_t state[256] = {};
            if (sys::sim_key_text(kRu, vk, state) == std::u16string(1, c)) {
                out.push_back(vk);
                break;
            }
        }
    }
    return out;
}

struct LayoutAhead : ::testing::Test {
    sys::SimDesktop d;
    TempDir dir;
    std::shared_ptr<Runtime> rt;
    sys::Hwnd w = 0, f = 0;

    void SetUp() override {
        d.set_hook_timeout(1000ms);
        w = d.window(d.process("browser.exe"), u"Окно");
        f = d.browser_field(w);
        sys::SimUiaView& v = d.uia_view();
        sys::SimElementProps s;
        s.control_type = sys::kUiaEditControlType;
        s.name = u"Поле";
        s.text = f;
        s.pattern2 = true;
        v.focus(v.add(v.of_window(f), s));
        d.focus(f);
    }
    void TearDown() override {
        testing::stop_runtime(rt);
        EXPECT_EQ(d.hook_overruns(), 0u);
    }
    void quiet() { ASSERT_TRUE(testing::wait_at_rest(d, *rt)); }
    // Taps at `gap` apart, each held 1 ms, the release after the next press when shorter.
    void play(const std::vector<std::uint16_t>& keys, std::chrono::microseconds gap) {
        struct Stroke {
            Clock::duration at;
            std::uint16_t vk;
            bool down;
        };
        std::vector<Stroke> s;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            s.push_back({gap * i, keys[i], true});
            s.push_back({gap * i + 1000us, keys[i], false});
        }
        std::stable_sort(s.begin(), s.end(), [](const Stroke& a, const Stroke& b) { return a.at < b.at; });
        const auto t0 = Clock::now();
        for (const Stroke& k : s) {
            sleep_until_precise(t0 + k.at);
            if (k.down)
                d.key_down(k.vk);
            else
                d.key_up(k.vk);
        }
    }
};

// "bye" typed on the Russian layout and fixed while Russian words typed after it wait in
// the queue: the layout stays Russian, and the word typed after them comes out Russian.
TEST_F(LayoutAhead, TheSwitchFollowsTheLastWordTyped) {
    d.layout(w, kRu);
    d.uia_view().set_latency(10000us);
    testing::TestRuntimeOptions o;
    o.data_dir = dir.path();
    o.dict_dir = dict_folder();
    rt = testing::start_test_runtime(std::move(o));
    ASSERT_TRUE(eventually([&] { return d.keyboard_hook_installed() && d.mouse_hook_installed(); }));
    d.set_text(f, u"Привет, как дела? Скажи ");
    d.click(f);
    quiet();
    std::vector<std::uint16_t> keys = {'B', 'Y', 'E'};  // "ину"
    for (std::uint16_t k : ru_keys(u" выбор тебя недель буду ")) keys.push_back(k);
    play(keys, 1000us);
    quiet();
    EXPECT_EQ(d.text(f), u"Привет, как дела? Скажи bye выбор тебя недель буду ");
    EXPECT_EQ(d.layout_of(w), kRu);
}

}  // namespace
}  // namespace vl::win
