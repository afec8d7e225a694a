// The application's operations on a running Runtime over the simulated desktop: the
// pause, the personal dictionary and its file, the count that never waits, the text
// inserted into the focused field, and the Pro switch letting a held Enter go.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "vl-win/src/events.h"
#include "vl-win/src/runtime_ops.h"
#include "vl-win/src/sys/sim/sim_desktop.h"
#include "vl-win/src/word_files.h"
#include "vl-win/testsupport/runtime_testing.h"

namespace vl::win {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::log_codes;
using testing::read_text;
using testing::TempDir;
using testing::write_text;
using Clock = std::chrono::steady_clock;

struct RuntimeOpsTest : ::testing::Test {
    sys::SimDesktop desk;
    TempDir dir;
    std::shared_ptr<Runtime> rt;
    std::mutex m;
    std::vector<AppEvent> notices;

    void start(detail::TrackerCall script = {}) {
        testing::TestRuntimeOptions o;
        o.data_dir = dir.path();
        o.script = std::move(script);
        o.pacing.idle = 10s;
        o.on_event = [this](AppEvent e) {
            std::lock_guard lock(m);
            notices.push_back(std::move(e));
        };
        rt = testing::start_test_runtime(std::move(o));
    }
    void TearDown() override {
        detail::set_forget_word_pause({});
        if (rt) testing::stop_runtime(rt);
    }
    template <class F>
    auto with_tracker(F&& f) {
        std::lock_guard lock(rt->engine_lock);
        return f(rt->state.tracker);
    }
    bool has_word(const std::string& w) {
        std::lock_guard lock(rt->engine_lock);
        return rt->state.engine.personal_words.contains(w);
    }
    std::vector<std::string> codes() { return log_codes(dir / "correction.log"); }
    bool logged(const std::string& code) {
        const auto c = codes();
        return std::find(c.begin(), c.end(), code) != c.end();
    }
    // Waits (really) until the condition holds, at most `limit`.
    template <class F>
    bool eventually(F&& f, std::chrono::milliseconds limit = 3s) {
        const auto until = Clock::now() + limit;
        while (!f()) {
            if (Clock::now() >= until) return false;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
};

TEST_F(RuntimeOpsTest, PauseRunsThirtySecondsFromTheLastCall) {
    desk.freeze_clock(true);
    start();
    pause_correction(*rt, true);
    const std::uint64_t first = rt->pause_deadline.load();
    EXPECT_EQ(first, now_ms(*rt) + 30000);
    desk.advance(10s);
    pause_correction(*rt, true);
    EXPECT_EQ(rt->pause_deadline.load(), first + 10000);
    pause_correction(*rt, false);
    EXPECT_EQ(rt->pause_deadline.load(), 0u);
}

TEST_F(RuntimeOpsTest, HotkeysAndSkippedProgramsAreReplacedWhole) {
    start();
    HotkeyChords chords{};
    chords.translate = 0x1234;
    set_hotkeys(*rt, chords);
    set_skip_apps(*rt, {"keepass.exe", "code.exe"});
    std::shared_lock a(rt->hotkeys_lock), b(rt->skip_apps_lock);
    EXPECT_EQ(rt->hotkeys, chords);
    EXPECT_EQ(rt->skip_apps, (std::vector<std::string>{"keepass.exe", "code.exe"}));
}

TEST_F(RuntimeOpsTest, AddWordStoresItLowercasedAndWritesItAsTyped) {
    write_text(dir / "personal.txt", "first\r\n");
    start();
    EXPECT_EQ(personal_word_count(*rt), 1u);
    EXPECT_TRUE(add_word(*rt, "  Привет\t"));
    EXPECT_TRUE(has_word("привет"));
    EXPECT_EQ(personal_word_count(*rt), 2u);
    EXPECT_EQ(read_text(dir / "personal.txt"), "first\r\nПривет\r\n");
    EXPECT_FALSE(add_word(*rt, "ПРИВЕТ"));
    EXPECT_FALSE(add_word(*rt, " \t "));
    EXPECT_FALSE(add_word(*rt, ""));
    EXPECT_EQ(read_text(dir / "personal.txt"), "first\r\nПривет\r\n");
    const auto c = codes();
    EXPECT_EQ(std::count(c.begin(), c.end(), "added_word"), 1);
}

TEST_F(RuntimeOpsTest, ForgetWordRewritesEveryLineOfItWithCrLf) {
    write_text(dir / "personal.txt", "keep\n  Word \nother\nWORD\nwordy");
    start();
    EXPECT_EQ(personal_word_count(*rt), 4u);
    EXPECT_TRUE(forget_word(*rt, " wOrD"));
    EXPECT_FALSE(has_word("word"));
    EXPECT_EQ(personal_word_count(*rt), 3u);
    EXPECT_EQ(read_text(dir / "personal.txt"), "keep\r\nother\r\nwordy\r\n");
    EXPECT_TRUE(logged("forgot_word"));
    EXPECT_FALSE(fs::exists(dir / "personal.txt.tmp"));

    // Not in the set: false, and the file is left alone even though it holds the word.
    write_text(dir / "personal.txt", "keep\nghost\n");
    EXPECT_FALSE(forget_word(*rt, "ghost"));
    EXPECT_EQ(read_text(dir / "personal.txt"), "keep\nghost\n");

    EXPECT_TRUE(forget_word(*rt, "keep"));
    EXPECT_TRUE(forget_word(*rt, "other"));
    write_text(dir / "personal.txt", "wordy\n");
    EXPECT_TRUE(forget_word(*rt, "wordy"));
    EXPECT_EQ(read_text(dir / "personal.txt"), "");
    EXPECT_EQ(personal_word_count(*rt), 0u);
}

TEST_F(RuntimeOpsTest, ForgetWordLeavesAnUnreadableFileAlone) {
    write_text(dir / "personal.txt", "word\n");
    start();
    // A line that is not UTF-8 loses nothing of itself: only the word goes.
    write_text(dir / "personal.txt", "word\n\xff\n");
    EXPECT_TRUE(forget_word(*rt, "word"));
    EXPECT_EQ(read_text(dir / "personal.txt"), "\xff\r\n");
    // A file that cannot be read at all is never written over.
    std::filesystem::remove(dir / "personal.txt");
    std::filesystem::create_directory(dir / "personal.txt");
    forget_word(*rt, "word");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "personal.txt"));
}

TEST_F(RuntimeOpsTest, AWordLearnedWhileForgetWordRewritesSurvives) {
    write_text(dir / "personal.txt", "old\r\n");
    start([](EngineState&, Platform& p, const std::optional<InputEvent>& e) {
        if (e && e->get<InputEvent::Char>()) p.queue_learn_word("newword");
    });
    detail::set_forget_word_pause([&] {
        // The engine thread learns a word and tries to append it while the rewrite has
        // read the file and not yet written it.
        push_event(*rt, InputEvent::Char{U'x'});
        ASSERT_TRUE(eventually([&] { return has_word("newword"); }));
        std::this_thread::sleep_for(50ms);
    });
    EXPECT_TRUE(forget_word(*rt, "old"));
    detail::set_forget_word_pause({});
    ASSERT_TRUE(eventually([&] { return read_text(dir / "personal.txt") == "newword\r\n"; }))
        << read_text(dir / "personal.txt");
    EXPECT_EQ(personal_word_count(*rt), 1u);
}

TEST_F(RuntimeOpsTest, TheWordCountNeverWaitsForTheEngineLock) {
    write_text(dir / "personal.txt", "a1\nb2\nc3\n");
    start();
    std::promise<void> held, release;
    std::thread holder([&] {
        std::lock_guard lock(rt->engine_lock);
        held.set_value();
        release.get_future().wait();
    });
    held.get_future().wait();
    const auto t0 = Clock::now();
    EXPECT_EQ(personal_word_count(*rt), 3u);
    EXPECT_LT(Clock::now() - t0, 50ms);
    release.set_value();
    holder.join();
}

TEST_F(RuntimeOpsTest, NeedsLeadingSpaceAfterTheLastCharacter) {
    start();
    EXPECT_FALSE(needs_leading_space(*rt));  // nothing typed yet
    for (const auto& [c, needed] : {std::pair{U'a', true}, std::pair{U',', true}, std::pair{U')', true},
                                    std::pair{U'ё', true}, std::pair{U' ', false}, std::pair{U'\t', false},
                                    std::pair{U'\n', false}, std::pair{U'\r', false}}) {
        with_tracker([&](Tracker& t) { t.last_char = c; });
        EXPECT_EQ(needs_leading_space(*rt), needed) << static_cast<unsigned>(c);
    }
}

TEST_F(RuntimeOpsTest, NoteInsertedTextSetsTheSentenceFlags) {
    start();
    struct Case {
        const char* text;
        char32_t last;
        bool sentence_start, end_pending;
    } cases[] = {
        // A sentence starts only after a mark and a blank; a mark at the very end is a
        // sentence end still pending.
        {"Hello.", U'.', false, true},
        {"Hello. ", U' ', true, false},
        {"Really?!\n", U'\n', true, false},
        {"Really?!", U'!', false, true},
        {"fine", U'e', false, false},
        {"ёж", U'ж', false, false},
        {"", kNoChar, false, false},
    };
    for (const Case& c : cases) {
        with_tracker([](Tracker& t) {
            t.adopt_pending = true;
            t.word = "half";
        });
        note_inserted_text(*rt, c.text);
        with_tracker([&](Tracker& t) {
            EXPECT_EQ(t.last_char, c.last) << c.text;
            EXPECT_EQ(t.at_sentence_start, c.sentence_start) << c.text;
            EXPECT_EQ(t.sentence_end_pending, c.end_pending) << c.text;
            EXPECT_FALSE(t.adopt_pending) << c.text;
            EXPECT_TRUE(t.word.empty()) << c.text;
        });
    }
}

TEST_F(RuntimeOpsTest, NoteInsertedTextRunsTheAfterEventWork) {
    start();
    with_tracker([](Tracker& t) { t.word_to_learn = "zorblat"; });
    note_inserted_text(*rt, "text");
    EXPECT_TRUE(has_word("zorblat"));
    EXPECT_EQ(personal_word_count(*rt), 1u);
    EXPECT_EQ(read_text(dir / "personal.txt"), "zorblat\r\n");
    EXPECT_TRUE(logged("learned_word"));
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(m);
        return !notices.empty();
    }));
}

TEST_F(RuntimeOpsTest, InsertTextTypesUnicodeKeysIntoAnEdit) {
    start();
    auto w = desk.window(desk.process("notepad.exe"), u"Notepad");
    auto f = desk.edit(w, u"Edit");
    desk.focus(f);
    ASSERT_TRUE(insert_text(*rt, "при\r\nвет\tok.").ok());
    ASSERT_TRUE(desk.settle());
    EXPECT_EQ(desk.text(f), u"при\r\nвет\tok.");
    const auto sends = desk.sends();
    ASSERT_EQ(sends.size(), 1u);
    std::size_t unicode = 0;
    for (const sys::KeyInput& k : sends[0].inputs) {
        EXPECT_EQ(k.extra, sys::kOwnInputMarker);
        if (k.flags & sys::kKeyUnicode) ++unicode;
        else EXPECT_TRUE(k.vk == 0x0D || k.vk == 0x09) << k.vk;
    }
    EXPECT_EQ(unicode, 2u * 9);
    with_tracker([](Tracker& t) { EXPECT_EQ(t.last_char, U'.'); });
}

TEST_F(RuntimeOpsTest, InsertTextGoesIntoRichEditD2DPTWithoutKeys) {
    start();
    auto w = desk.window(desk.process("winword.exe"), u"Doc");
    auto f = desk.edit(w, u"RichEditD2DPT");
    desk.set_text(f, u"ab");
    desk.focus(f);
    ASSERT_TRUE(insert_text(*rt, "c\nd").ok());
    EXPECT_TRUE(desk.sends().empty());
    EXPECT_EQ(desk.text(f), u"abc\rd");
    desk.select(f, 0, 1);
    EXPECT_EQ(insert_text(*rt, "x"), Outcome::failure("selection"));
}

TEST_F(RuntimeOpsTest, APartialSendKeepsTheTrackersContext) {
    start();
    auto w = desk.window(desk.process("notepad.exe"), u"Notepad");
    auto f = desk.edit(w, u"Edit");
    desk.focus(f);
    with_tracker([](Tracker& t) {
        t.last_char = U'z';
        t.word = "abc";
    });
    desk.set_send_limit(3);
    EXPECT_EQ(insert_text(*rt, "hello"), Outcome::failure("send_partial_3_of_10"));
    with_tracker([](Tracker& t) {
        EXPECT_EQ(t.last_char, U'z');
        EXPECT_EQ(t.word, "abc");
    });
}

TEST_F(RuntimeOpsTest, SwitchingProModeOffLetsAHeldEnterGoAtOnce) {
    start();
    set_pro_mode(*rt, true);
    with_tracker([&](Tracker& t) {
        EXPECT_TRUE(t.proofread.enabled);
        t.proofread.enter_held_since = now_ms(*rt);
    });
    rt->hold_input.store(true);
    rt->enter_tab_held.store(true);
    {
        std::lock_guard lock(rt->held_lock);
        rt->held_keys.push_back(HeldKey{"a", 0x41, 0x1E, false, HeldKey::tap});
    }
    const auto t0 = Clock::now();
    set_pro_mode(*rt, false);
    // Long before the 10 s idle tick: the engine thread wakes for the moved deadline.
    ASSERT_TRUE(eventually([&] { return logged("pro_enter_held_1"); }, 3s)) << codes().size();
    EXPECT_LT(Clock::now() - t0, 3s);
    EXPECT_FALSE(rt->hold_input.load());
    with_tracker([](Tracker& t) { EXPECT_FALSE(t.proofread.enabled); });
    set_pro_mode(*rt, false);  // the state it has: nothing changes
}

TEST_F(RuntimeOpsTest, CorrectionOptionsReachTheEngine) {
    start();
    CorrectionOptions o;
    o = unpack_options(0);
    set_correction_options(*rt, o);
    std::lock_guard lock(rt->engine_lock);
    EXPECT_EQ(rt->state.engine.options, o);
}

TEST(PersonalFile, CreatedEmptyUnlessItExists) {
    TempDir dir;
    create_personal_file(dir.path());
    EXPECT_TRUE(fs::exists(dir / "personal.txt"));
    EXPECT_EQ(read_text(dir / "personal.txt"), "");
    write_text(dir / "personal.txt", "kept\r\n");
    create_personal_file(dir.path());
    EXPECT_EQ(read_text(dir / "personal.txt"), "kept\r\n");
}

}  // namespace
}  // namespace vl::win
