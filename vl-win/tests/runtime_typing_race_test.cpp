// Keys pressed while a fix is on its way, as timed physical keys on the simulated desktop,
// some of them behind another program's hook that delays every key event. Whatever the
// fixes do, no key is lost, none moves, and no word comes out half in each layout.
//
// The random check types lines of English and Russian words at 30-60 ms a key with bursts
// of 1-10 ms, each key's release overlapping the next press, into an Edit, a RichEdit and
// a browser field, with 0, 1 and 3 ms in the hook chain. A couple of lines per field and
// delay by default, with the slow gaps shortened; VL_TYPING_RACE_LINES sets the lines per
// field and delay, VL_TYPING_RACE_SCALE the factor on the slow gaps (1: as written) and
// VL_TYPING_RACE_SEED the seed, for a long run.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "vl-core/src/proofread_state.h"
#include "vl-core/src/text.h"
#include "vl-win/src/events.h"
#include "vl-win/src/runtime_platform.h"
#include "vl-win/src/runtime_ops.h"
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
using testing::eventually;
using testing::sleep_until_precise;
using testing::TempDir;

constexpr std::uint16_t kSpace = 0x20, kBack = 0x08;

using testing::dict_folder;

std::uint64_t env_number(const char* name, std::uint64_t fallback) {
    const char* v = std::getenv(name);
    if (!v || !*v) return fallback;
    return std::strtoull(v, nullptr, 10);
}

double env_real(const char* name, double fallback) {
    const char* v = std::getenv(name);
    if (!v || !*v) return fallback;
    return std::strtod(v, nullptr);
}

std::u16string key_text(sys::Hkl layout, std::uint16_t vk) {
    const std::uint8_t state[256] = {};
    return sys::sim_key_text(layout, vk, state);
}

// Lower-case text of a key run on one layout.
std::u16string keys_text(sys::Hkl layout, const std::vector<std::uint16_t>& keys) {
    std::u16string out;
    for (std::uint16_t k : keys) out += key_text(layout, k);
    return out;
}

// One timed key event: microseconds from the start of the run.
struct Stroke {
    std::int64_t at_us;
    std::uint16_t vk;
    bool down;
};

struct TimedTyping : ::testing::Test {
    sys::SimDesktop d;
    TempDir dir;
    std::shared_ptr<Runtime> rt;
    sys::Pid app = 0;
    sys::Hwnd w = 0, f = 0;
    std::function<void(AppEvent)> on_event;
    HotkeyChords chords{kChordUnset, kChordUnset, kChordUnset, kChordUnset, kChordUnset, kChordUnset};

    void SetUp() override {
        d.set_hook_timeout(1000ms);
        app = d.process("app.exe");
        w = d.window(app, u"Окно");
    }
    void TearDown() override {
        testing::stop_runtime(rt);
        EXPECT_EQ(d.hook_overruns(), 0u);
    }
    void field(std::u16string_view kind) {
        if (kind == u"browser") {
            f = d.browser_field(w);
            sys::SimUiaView& v = d.uia_view();
            sys::SimElementProps s;
            s.control_type = sys::kUiaEditControlType;
            s.name = u"Поле";
            s.text = f;
            s.pattern2 = true;
            const sys::SimElementId e = v.add(v.of_window(f), s);
            v.focus(e);
        } else {
            f = d.edit(w, kind);
        }
        d.focus(f);
        d.layout(w, kUs);
    }
    void start() {
        testing::TestRuntimeOptions o;
        o.data_dir = dir.path();
        o.dict_dir = dict_folder();
        o.on_event = on_event;
        rt = testing::start_test_runtime(std::move(o));
        {
            std::unique_lock lock(rt->hotkeys_lock);
            rt->hotkeys = chords;
        }
        ASSERT_TRUE(eventually([&] { return d.keyboard_hook_installed() && d.mouse_hook_installed(); }));
    }
    void quiet() { ASSERT_TRUE(testing::wait_at_rest(d, *rt, true)); }
    std::size_t logged(std::string_view prefix) {
        std::size_t n = 0;
        for (const std::string& c : testing::log_codes(dir / "correction.log"))
            if (c.starts_with(prefix)) ++n;
        return n;
    }
    // Each key pressed and released, waiting for everything to come to rest after it.
    void press(std::string_view keys) {
        for (char c : keys) {
            d.type(std::string_view(&c, 1));
            quiet();
        }
    }
    void play(const std::vector<Stroke>& strokes) {
        const auto t0 = Clock::now();
        for (const Stroke& s : strokes) {
            sleep_until_precise(t0 + std::chrono::microseconds(s.at_us));
            if (s.down)
                d.key_down(s.vk);
            else
                d.key_up(s.vk);
        }
    }
    // A fresh line: the field empty, the tracker told by a click that the caret moved.
    void clear_line(sys::Hkl layout) {
        d.set_text(f, u"");
        d.layout(w, layout);
        d.click(f);
        quiet();
    }
};

std::vector<Stroke> tap_at(std::int64_t at_us, std::uint16_t vk, std::int64_t hold_us = 30) {
    return {{at_us, vk, true}, {at_us + hold_us, vk, false}};
}

// ---------------------------------------------------------------------------------------
// Keys close behind a word end

struct NearKey {
    const char16_t* field;
    std::chrono::microseconds chain;    // the other program's hook, per key event
    std::vector<std::int64_t> gaps_us;  // from the space's release to the next press, one run each
};

struct KeyAfterTheSpace : TimedTyping, ::testing::WithParamInterface<NearKey> {};

// The key after the space used to slip past the hold before the fix's own keys reached
// the field, so their Backspaces took it and one wrong letter ("gПривет ир "); held, it
// kept the English letter of the layout it was pressed in ("Привет vир ").
TEST_P(KeyAfterTheSpace, ReachesTheFieldBehindTheFixInTheNewLayout) {
    const NearKey& c = GetParam();
    field(c.field);
    d.set_hook_chain_delay(c.chain);
    start();
    bool first = true;
    for (std::int64_t gap : c.gaps_us) {
        SCOPED_TRACE("gap " + std::to_string(gap) + " us");
        if (!first) clear_line(kUs);
        first = false;
        press("ghbdtn");
        std::vector<Stroke> s = tap_at(0, kSpace);
        for (const Stroke& k : tap_at(30 + gap, 'V', 2000)) s.push_back(k);
        std::sort(s.begin(), s.end(), [](const Stroke& a, const Stroke& b) { return a.at_us < b.at_us; });
        play(s);
        quiet();
        press("bh ");
        EXPECT_EQ(d.text(f), u"Привет мир ");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Gaps, KeyAfterTheSpace,
    ::testing::Values(NearKey{u"Edit", 0us, {150, 150, 150, 150, 150, 150}},
                      NearKey{u"Edit", 1000us, {300, 600, 1000, 1500, 2000, 3000}},
                      NearKey{u"RichEdit20W", 1000us, {300, 1000, 3000}},
                      NearKey{u"browser", 1000us, {300, 1000, 3000}}),
    [](const auto& info) {
        return win::utf8_from_utf16(info.param.field) + "_" + std::to_string(info.param.chain.count()) + "us";
    });

// The undo's own keys come behind a second Backspace pressed just after the first: that
// Backspace is held and erases the space after the undone word, not a letter of the fix.
TEST_F(TimedTyping, ASecondBackspaceAfterTheUndoActsOnTheUndoneText) {
    field(u"Edit");
    d.set_hook_chain_delay(3000us);
    start();
    bool first = true;
    for (std::int64_t gap : {200, 500, 1000, 2000}) {
        SCOPED_TRACE("gap " + std::to_string(gap) + " us");
        if (!first) clear_line(kUs);
        first = false;
        press("ghbdtn ");
        ASSERT_EQ(d.text(f), u"Привет ");
        d.advance(300ms);  // the pause that makes the Backspace an undo
        std::vector<Stroke> s = tap_at(0, kBack);
        for (const Stroke& k : tap_at(30 + gap, kBack)) s.push_back(k);
        std::sort(s.begin(), s.end(), [](const Stroke& a, const Stroke& b) { return a.at_us < b.at_us; });
        play(s);
        quiet();
        EXPECT_EQ(d.text(f), u"ghbdtn");
    }
}

std::u16string lower(std::u16string_view s);
std::vector<std::u16string> split_spaces(std::u16string_view text);

std::uint64_t chord(std::uint32_t vk, bool ctrl = false) { return std::uint64_t{vk} | (std::uint64_t{ctrl} << 32); }

constexpr std::uint16_t kCtrl = 0xA2, kPause = 0x13, kF8 = 0x77, kEnter = 0x0D;

// A Backspace pressed a few ms after the space was judged when the hook got it: behind a
// stall of the hook chain or a long fix through a slow chain that was past 150 ms, so it
// undid the fix, swallowed the Backspace and learned the wrong-layout word.
struct QuickBackspace {
    const char* name;
    std::chrono::microseconds chain;  // per key event
    std::chrono::microseconds stall;  // once, on the fix's first key
    const char* keys;
    const char16_t* fixed;
};

struct BackspaceAfterTheSpace : TimedTyping, ::testing::WithParamInterface<QuickBackspace> {};

TEST_P(BackspaceAfterTheSpace, ErasesTheSpaceAndKeepsTheFix) {
    const QuickBackspace& c = GetParam();
    field(u"Edit");
    d.set_hook_chain_delay(c.chain);
    start();
    press(c.keys);
    if (c.stall.count() > 0) d.stall_next_key_event(c.stall, true);
    std::vector<Stroke> s = tap_at(0, kSpace);
    for (const Stroke& k : tap_at(7000, kBack)) s.push_back(k);
    std::sort(s.begin(), s.end(), [](const Stroke& a, const Stroke& b) { return a.at_us < b.at_us; });
    play(s);
    quiet();
    EXPECT_EQ(d.text(f), c.fixed);
    EXPECT_EQ(logged("undo_layout"), 0u);
    EXPECT_EQ(logged("learned_word"), 0u);
    EXPECT_EQ(testing::read_text(dir / "personal.txt").find(c.keys), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Chains, BackspaceAfterTheSpace,
    ::testing::Values(QuickBackspace{"stall_120ms", 1000us, 120000us, "gjkmpjdfntkm", u"Пользователь"},
                      QuickBackspace{"chain_3ms_12_letters", 3000us, 0us, "gjkmpjdfntkm", u"Пользователь"},
                      QuickBackspace{"chain_10ms", 10000us, 0us, "ghbdtn", u"Привет"}),
    [](const auto& info) { return std::string(info.param.name); });

// A chord pressed while the fix held the keys was matched when it was replayed, with the
// modifiers down then: Ctrl+Pause ran fix_word (Pause), Ctrl+F8 translated nothing.
struct HeldChord {
    const char* name;
    std::uint16_t key;
    bool ctrl_released_first;  // Ctrl goes up before the key does
};

struct ChordDuringAFix : TimedTyping, ::testing::WithParamInterface<HeldChord> {};

TEST_P(ChordDuringAFix, ActsWithTheModifiersOfItsPress) {
    const HeldChord& c = GetParam();
    std::mutex m;
    std::vector<AppEvent> notices;
    on_event = [&](AppEvent e) {
        std::lock_guard lock(m);
        notices.push_back(std::move(e));
    };
    chords.fix_word = chord(kPause);
    chords.toggle_correction = chord(kPause, true);
    chords.translate = chord(kF8, true);
    field(u"Edit");
    d.set_hook_chain_delay(10000us);
    start();
    press("ghbdtn");
    std::vector<Stroke> s = tap_at(0, kSpace);
    s.push_back({5000, kCtrl, true});
    s.push_back({6000, c.key, true});
    s.push_back({c.ctrl_released_first ? 8000 : 7000, c.key, false});
    s.push_back({c.ctrl_released_first ? 7000 : 8000, kCtrl, false});
    std::sort(s.begin(), s.end(), [](const Stroke& a, const Stroke& b) { return a.at_us < b.at_us; });
    play(s);
    quiet();
    EXPECT_EQ(d.text(f), u"Привет ");
    EXPECT_EQ(logged("manual_selection_unavailable"), 0u);
    std::size_t selection = 0, switched = 0;
    {
        std::lock_guard lock(m);
        for (const AppEvent& e : notices) {
            if (const auto* k = std::get_if<AppEvent::SelectionKey>(&e.value); k && !k->proofread) ++selection;
            if (std::get_if<AppEvent::Enabled>(&e.value)) ++switched;
        }
    }
    if (c.key == kPause) {
        EXPECT_FALSE(rt->enabled.load());
        EXPECT_EQ(switched, 1u);
        d.layout(w, kUs);
        press("vbh ");  // correction is off: the next word stays as typed
        EXPECT_EQ(d.text(f), u"Привет vbh ");
    } else {
        EXPECT_TRUE(rt->enabled.load());
        EXPECT_EQ(selection, 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Chords, ChordDuringAFix,
                         ::testing::Values(HeldChord{"ctrl_pause", kPause, false},
                                           HeldChord{"ctrl_pause_ctrl_up_first", kPause, true},
                                           HeldChord{"ctrl_f8", kF8, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Pro mode: the Enter held by a fix was held again for proofreading when replayed, and the
// replayed keys after it went behind the keys pressed meanwhile ("⏎Set wall cry").
TEST_F(TimedTyping, KeysAfterAnEnterHeldTwiceComeOutInTheOrderPressed) {
    std::mutex m;
    std::vector<ProofreadRequest> requests;
    on_event = [&](AppEvent e) {
        if (auto* p = std::get_if<AppEvent::Proofread>(&e.value)) {
            std::lock_guard lock(m);
            requests.push_back(p->request);
        }
    };
    field(u"Edit");
    d.set_hook_chain_delay(3000us);
    start();
    {
        CorrectionOptions options;
        options.typos = false;
        options.capital = false;
        set_correction_options(*rt, options);
        std::lock_guard lock(rt->engine_lock);
        RuntimePlatform p(*rt, rt->state.field);
        set_proofreading_enabled(rt->state.tracker.proofread, p, true);
    }
    // The service answers each sentence as it was sent, a little later.
    std::atomic<bool> done{false};
    std::thread service([&] {
        std::size_t answered = 0;
        while (!done.load()) {
            std::optional<ProofreadRequest> r;
            {
                std::lock_guard lock(m);
                if (requests.size() > answered) r = requests[answered++];
            }
            if (!r) {
                std::this_thread::sleep_for(1ms);
                continue;
            }
            std::this_thread::sleep_for(30ms);
            ProofreadReply reply;
            reply.id = r->id;
            reply.result = ProofreadAnswer{r->text, "stand-in"};
            push_event(*rt, InputEvent::ProofreadReply{std::move(reply)});
        }
    });
    press("we went ghbdtn");
    // The space waits in the chain while the Enter and the first letters go in behind it,
    // so they are held with the fix and replayed while more letters come.
    d.stall_next_key_event(60ms);
    std::vector<Stroke> s = tap_at(0, kSpace);
    for (const Stroke& k : tap_at(3000, kEnter)) s.push_back(k);
    std::int64_t t = 9000;
    for (char c : std::string("wall cry set off now")) {
        const std::uint16_t vk = c == ' ' ? kSpace : static_cast<std::uint16_t>(c - 'a' + 'A');
        for (const Stroke& k : tap_at(t, vk)) s.push_back(k);
        t += 9000;
    }
    std::sort(s.begin(), s.end(), [](const Stroke& a, const Stroke& b) { return a.at_us < b.at_us; });
    play(s);
    quiet();
    done.store(true);
    service.join();
    // The fix switched the layout: the words after it may come out in either.
    const std::u16string text = lower(d.text(f));
    const std::size_t line = text.find(u"\r\n");
    ASSERT_NE(line, std::u16string::npos) << win::utf8_from_utf16(text);
    EXPECT_EQ(text.substr(0, line), u"we went привет ");
    const std::vector<std::u16string> got = split_spaces(text.substr(line + 2));
    const std::vector<std::vector<std::uint16_t>> keys{
        {'W', 'A', 'L', 'L'}, {'C', 'R', 'Y'}, {'S', 'E', 'T'}, {'O', 'F', 'F'}, {'N', 'O', 'W'}};
    ASSERT_EQ(got.size(), keys.size()) << win::utf8_from_utf16(text);
    for (std::size_t i = 0; i < keys.size(); ++i)
        EXPECT_TRUE(got[i] == keys_text(kUs, keys[i]) || got[i] == keys_text(kRu, keys[i])) << win::utf8_from_utf16(text);
}

// ---------------------------------------------------------------------------------------
// Random lines

struct Word {
    std::vector<std::uint16_t> keys;
    std::u16string us, ru;  // what the keys type on each layout
};

// Common words of both languages whose letters all sit on letter keys of both layouts.
const std::vector<Word>& words() {
    static const std::vector<Word> all = [] {
        std::map<char16_t, std::uint16_t> ru_key;
        for (std::uint16_t vk = 'A'; vk <= 'Z'; ++vk) {
            const std::u16string t = key_text(kRu, vk);
            if (t.size() == 1) ru_key[t[0]] = vk;
        }
        std::vector<Word> out;
        auto load = [&](const char* file, bool russian) {
            std::ifstream in(dict_folder() / file);
            std::string line;
            int taken = 0;
            for (int n = 0; n < 4000 && taken < 600 && std::getline(in, line); ++n) {
                const std::string w = line.substr(0, line.find_first_of("\t \r"));
                const std::u16string u = win::utf16_units(w);
                if (u.size() < 3 || u.size() > 8) continue;
                Word word;
                bool ok = true;
                for (char16_t c : u) {
                    if (!russian && c >= u'a' && c <= u'z') {
                        word.keys.push_back(static_cast<std::uint16_t>(c - u'a' + 'A'));
                    } else if (russian && ru_key.count(c)) {
                        word.keys.push_back(ru_key[c]);
                    } else {
                        ok = false;
                        break;
                    }
                }
                if (!ok) continue;
                word.us = keys_text(kUs, word.keys);
                word.ru = keys_text(kRu, word.keys);
                out.push_back(std::move(word));
                ++taken;
            }
        };
        load("en.txt", false);
        load("ru.txt", true);
        return out;
    }();
    return all;
}

std::u16string lower(std::u16string_view s) { return win::utf16_units(to_lower(win::utf8_from_utf16(s))); }

std::vector<std::u16string> split_spaces(std::u16string_view text) {
    std::vector<std::u16string> out;
    std::u16string cur;
    for (char16_t c : text) {
        if (c == u' ') {
            out.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

struct Line {
    std::vector<const Word*> words;
    std::vector<Stroke> strokes;
    std::size_t keys = 0;
};

// Slow gaps of 30-60 ms (times the scale), a burst of 1-10 ms now and then, a quick key
// often right after a space; each release 20-90 ms after its press, so it often comes
// after the next press, though always before the same key goes down again.
Line random_line(std::mt19937_64& rng, double scale) {
    const std::vector<Word>& pool = words();
    std::uniform_int_distribution<std::size_t> pick(0, pool.size() - 1);
    std::uniform_int_distribution<int> count(3, 6);
    std::uniform_real_distribution<double> unit(0, 1);
    auto between = [&](double lo, double hi) { return lo + (hi - lo) * unit(rng); };
    Line line;
    const int n = count(rng);
    std::vector<std::uint16_t> keys;
    for (int i = 0; i < n; ++i) {
        line.words.push_back(&pool[pick(rng)]);
        for (std::uint16_t k : line.words.back()->keys) keys.push_back(k);
        keys.push_back(kSpace);
    }
    line.keys = keys.size();
    std::int64_t t = 0;
    std::map<std::uint16_t, std::int64_t> next_free;  // a key cannot go down before its release
    for (std::size_t i = 0; i < keys.size(); ++i) {
        double gap_ms;
        if (i > 0 && keys[i - 1] == kSpace && unit(rng) < 0.5)
            gap_ms = between(0.1, 3.0);
        else if (unit(rng) < 0.3)
            gap_ms = between(1.0, 10.0);
        else
            gap_ms = between(30.0, 60.0) * scale;
        t += static_cast<std::int64_t>(gap_ms * 1000);
        if (i == 0) t = 0;
        const std::uint16_t vk = keys[i];
        if (auto it = next_free.find(vk); it != next_free.end() && t <= it->second) t = it->second + 100;
        std::int64_t hold = static_cast<std::int64_t>(between(20.0, 90.0) * 1000 * std::max(scale, 0.2));
        if (i + 1 < keys.size() && keys[i + 1] == vk) hold = std::min<std::int64_t>(hold, 500);
        line.strokes.push_back({t, vk, true});
        line.strokes.push_back({t + hold, vk, false});
        next_free[vk] = t + hold;
    }
    std::stable_sort(line.strokes.begin(), line.strokes.end(),
                     [](const Stroke& a, const Stroke& b) { return a.at_us < b.at_us; });
    return line;
}

// Empty when the field holds each typed word whole on one layout, in order, with the spaces.
std::string line_fault(const Line& line, const std::u16string& text) {
    const std::vector<std::u16string> got = split_spaces(text);
    std::string typed;
    for (const Word* w : line.words) typed += win::utf8_from_utf16(w->us) + " ";
    const std::string report = "keys «" + typed + "» field «" + win::utf8_from_utf16(text) + "»";
    if (got.size() != line.words.size() || text.empty() || text.back() != u' ' ||
        text.find(u"  ") != std::u16string::npos)
        return report;
    for (std::size_t i = 0; i < got.size(); ++i) {
        const std::u16string g = lower(got[i]);
        if (g != line.words[i]->us && g != line.words[i]->ru) return report;
    }
    return {};
}

struct RaceCase {
    const char16_t* field;
    std::chrono::microseconds chain;
};

struct RandomLines : TimedTyping, ::testing::WithParamInterface<RaceCase> {};

TEST_P(RandomLines, EveryWordWholeOnOneLayoutAndInOrder) {
    const RaceCase& c = GetParam();
    ASSERT_GT(words().size(), 200u);
    const std::uint64_t lines = env_number("VL_TYPING_RACE_LINES", 2);
    const double scale = env_real("VL_TYPING_RACE_SCALE", 0.3);
    std::mt19937_64 rng(env_number("VL_TYPING_RACE_SEED", 39) ^ std::hash<std::u16string>{}(c.field) ^
                        static_cast<std::uint64_t>(c.chain.count()));
    field(c.field);
    d.set_hook_chain_delay(c.chain, 37, 6000us);
    start();
    {
        CorrectionOptions options;
        options.typos = false;  // a typo fix would change a word on purpose
        options.capital = true;
        set_correction_options(*rt, options);
    }
    std::size_t keys = 0, failures = 0;
    std::vector<std::string> examples;
    for (std::uint64_t i = 0; i < lines; ++i) {
        clear_line(rng() % 2 ? kUs : kRu);
        const Line line = random_line(rng, scale);
        keys += line.keys;
        play(line.strokes);
        quiet();
        const std::string fault = line_fault(line, d.text(f));
        if (fault.empty()) continue;
        ++failures;
        if (examples.size() < 5) examples.push_back(fault);
    }
    std::printf("typing race: field %s, chain %lld us: %llu lines, %zu keys, %zu failures\n",
                win::utf8_from_utf16(c.field).c_str(), static_cast<long long>(c.chain.count()),
                static_cast<unsigned long long>(lines), keys, failures);
    for (const std::string& e : examples) std::printf("  %s\n", e.c_str());
    EXPECT_EQ(failures, 0u);
}

INSTANTIATE_TEST_SUITE_P(Fields, RandomLines,
                         ::testing::Values(RaceCase{u"Edit", 0us}, RaceCase{u"Edit", 1000us},
                                           RaceCase{u"Edit", 3000us}, RaceCase{u"Edit", 10000us},
                                           RaceCase{u"RichEdit20W", 0us}, RaceCase{u"RichEdit20W", 1000us},
                                           RaceCase{u"RichEdit20W", 3000us}, RaceCase{u"RichEdit20W", 10000us},
                                           RaceCase{u"browser", 0us}, RaceCase{u"browser", 1000us},
                                           RaceCase{u"browser", 3000us}, RaceCase{u"browser", 10000us}),
                         [](const auto& info) {
                             return win::utf8_from_utf16(info.param.field) + "_" +
                                    std::to_string(info.param.chain.count()) + "us";
                         });

}  // namespace
}  // namespace vl::win
