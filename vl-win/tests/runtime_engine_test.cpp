#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "vl-win/src/engine_loop.h"
#include "vl-win/src/events.h"
#include "vl-win/src/injection.h"
#include "vl-win/src/runtime_platform.h"
#include "vl-win/src/sys/sim/sim_desktop.h"
#include "vl-win/testsupport/runtime_testing.h"

namespace vl::win {
namespace {

using namespace std::chrono_literals;
using testing::log_codes;
using testing::read_text;
using testing::TempDir;
using Clock = std::chrono::steady_clock;

// One call of the scripted tracker.
struct Turn {
    std::optional<InputEvent::Tag> tag;  // none: an idle tick
    bool judged = false;                 // the field still had its judgement
    Clock::time_point at;
};

// A runtime on a simulated desktop whose tracker is a script: every turn is recorded,
// then `script` (when set) acts for the tracker through the Platform.
struct EngineThreadTest : ::testing::Test {
    sys::SimDesktop desk;
    TempDir dir;
    std::mutex m;
    std::condition_variable turned;
    std::vector<Turn> turns;
    std::vector<AppEvent> notices;
    std::function<void(EngineState&, Platform&, const std::optional<InputEvent>&, std::size_t)> script;
    std::shared_ptr<Runtime> rt;

    void start(std::chrono::milliseconds idle = 10s) {
        testing::TestRuntimeOptions o;
        o.data_dir = dir.path();
        o.pacing.idle = idle;
        o.on_event = [this](AppEvent e) {
            std::lock_guard lock(m);
            notices.push_back(std::move(e));
        };
        o.script = [this](EngineState& s, Platform& p, const std::optional<InputEvent>& e) {
            std::size_t n;
            {
                std::lock_guard lock(m);
                n = turns.size();
                turns.push_back(Turn{e ? std::optional(e->tag()) : std::nullopt, s.field.identity.has_value(), Clock::now()});
            }
            if (script) script(s, p, e, n);
            turned.notify_all();
        };
        rt = testing::start_test_runtime(std::move(o));
        // Replays go through the runtime's own hooks: wait until both are set.
        const auto until = Clock::now() + 5s;
        while (!(desk.keyboard_hook_installed() && desk.mouse_hook_installed()) && Clock::now() < until)
            std::this_thread::sleep_for(1ms);
    }
    void TearDown() override { testing::stop_runtime(rt); }

    // Waits until `n` turns have ended, their after-work (outboxes, hold) included.
    void wait_turns(std::size_t n, std::chrono::milliseconds limit = 5s) {
        std::unique_lock lock(m);
        ASSERT_TRUE(turned.wait_for(lock, limit, [&] { return turns.size() >= n; })) << turns.size() << " turns";
        lock.unlock();
        const auto until = Clock::now() + limit;
        while ((rt->engine_busy.load() || !queue_empty()) && Clock::now() < until) std::this_thread::sleep_for(1ms);
    }
    bool queue_empty() {
        std::lock_guard lock(rt->queue_lock);
        return rt->queue.empty();
    }
    std::vector<std::string> codes() { return log_codes(dir / "correction.log"); }
    long count_code(const std::string& code) {
        const auto c = codes();
        return std::count(c.begin(), c.end(), code);
    }
};

TEST_F(EngineThreadTest, IdleTicksComeWithoutEvents) {
    start(20ms);
    wait_turns(3);
    std::lock_guard lock(m);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_FALSE(turns[i].tag.has_value());
    EXPECT_GE(turns[2].at - turns[1].at, 15ms);
}

TEST_F(EngineThreadTest, TheWaitEndsAtTheTrackersDeadline) {
    script = [&](EngineState& s, Platform& p, const std::optional<InputEvent>&, std::size_t n) {
        if (n == 0) s.tracker.fix_due_at = p.now_ms() + 3;
        if (n == 1) s.tracker.fix_due_at = 1;  // long past: the next wait is 1 ms
        if (n == 2) s.tracker.fix_due_at.reset();
    };
    start();
    push_event(*rt, InputEvent::FixWord{});
    wait_turns(3);
    std::lock_guard lock(m);
    EXPECT_EQ(turns[0].tag, InputEvent::kFixWord);
    EXPECT_FALSE(turns[1].tag.has_value());
    EXPECT_GE(turns[1].at - turns[0].at, 2ms);
    EXPECT_LT(turns[1].at - turns[0].at, 1s);
    EXPECT_LT(turns[2].at - turns[1].at, 1s);
    EXPECT_EQ(rt->engine_deadline.load(), 0u);
}

TEST(EngineWaitTimeout, DeadlineNowAndIdle) {
    EXPECT_EQ(engine_wait_timeout(0, 100, 500ms), 500ms);
    EXPECT_EQ(engine_wait_timeout(103, 100, 500ms), 3ms);
    EXPECT_EQ(engine_wait_timeout(100, 100, 500ms), 1ms);
    EXPECT_EQ(engine_wait_timeout(50, 100, 500ms), 1ms);
    EXPECT_EQ(engine_wait_timeout(std::uint64_t{4294967295u} + 100, 100, 500ms), std::chrono::milliseconds::max());
    EXPECT_EQ(engine_wait_timeout(std::uint64_t{4294967294u} + 100, 100, 500ms), 4294967294ms);
}

TEST_F(EngineThreadTest, TabClickAndTabBreakDropTheJudgementEnterKeepsIt) {
    script = [&](EngineState& s, Platform&, const std::optional<InputEvent>&, std::size_t) {
        s.field.identity = "0x1|0x2";
    };
    start();
    const std::vector<InputEvent> events{
        InputEvent::Char{'a'},          InputEvent::Key{EditKey::Tab},  InputEvent::Click{},
        InputEvent::BreakChar{9},       InputEvent::BreakChar{0x2028},  InputEvent::Key{EditKey::Enter},
        InputEvent::BreakEnter{},       InputEvent::Char{'\t'},
    };
    for (const InputEvent& e : events) push_event(*rt, e);
    wait_turns(events.size());
    std::lock_guard lock(m);
    std::vector<bool> judged;
    for (std::size_t i = 1; i < events.size(); ++i) judged.push_back(turns[i].judged);
    EXPECT_EQ(judged, (std::vector<bool>{false, false, false, true, true, true, true}));
}

TEST_F(EngineThreadTest, EventsFromTwoThreadsKeepEachThreadsOrder) {
    std::vector<char32_t> seen;
    script = [&](EngineState&, Platform&, const std::optional<InputEvent>& e, std::size_t) {
        if (e && e->get<InputEvent::Char>()) seen.push_back(e->get<InputEvent::Char>()->c);
    };
    start();
    constexpr int kEach = 300;
    std::thread a([&] { for (int i = 0; i < kEach; ++i) push_event(*rt, InputEvent::Char{char32_t(0x1000 + i)}); });
    std::thread b([&] { for (int i = 0; i < kEach; ++i) push_event(*rt, InputEvent::Char{char32_t(0x2000 + i)}); });
    a.join();
    b.join();
    wait_turns(2 * kEach);  // no push is left waiting for an idle tick of 10 s
    std::vector<char32_t> from_a, from_b;
    for (char32_t c : seen) (c < 0x2000 ? from_a : from_b).push_back(c);
    ASSERT_EQ(from_a.size(), std::size_t(kEach));
    ASSERT_EQ(from_b.size(), std::size_t(kEach));
    EXPECT_TRUE(std::is_sorted(from_a.begin(), from_a.end()));
    EXPECT_TRUE(std::is_sorted(from_b.begin(), from_b.end()));
}

TEST_F(EngineThreadTest, AWordQueuedTwiceIsWrittenAndAnnouncedOnce) {
    script = [&](EngineState&, Platform& p, const std::optional<InputEvent>&, std::size_t n) {
        if (n == 0) {
            p.queue_learn_word("Zorbl ");
            p.queue_learn_word(" zorbl");
            p.queue_learn_word("   ");
        } else {
            p.queue_learn_word("ZORBL");  // known by now: dropped silently
        }
    };
    start();
    push_event(*rt, InputEvent::Reset{});
    push_event(*rt, InputEvent::Reset{});
    wait_turns(2);
    EXPECT_EQ(read_text(dir / "personal.txt"), "Zorbl \r\n");
    EXPECT_EQ(count_code("learned_word"), 1);
    testing::stop_runtime(rt);  // the notification thread delivers everything before it ends
    std::lock_guard lock(m);
    ASSERT_EQ(notices.size(), 1u);
    ASSERT_NE(std::get_if<AppEvent::Learned>(&notices[0].value), nullptr);
    EXPECT_EQ(std::get<AppEvent::Learned>(notices[0].value).word, "Zorbl ");
    EXPECT_TRUE(rt->state.engine.personal_words.count("zorbl"));
}

TEST_F(EngineThreadTest, ProofreadingPairsAreSeenOnceThenLearnedAndRecorded) {
    script = [&](EngineState& s, Platform& p, const std::optional<InputEvent>&, std::size_t) {
        s.engine.personal_words.insert("thing");  // the accepted word must be known
        p.offer_word_pairs({{"thnig", "thing"}});
    };
    start();
    push_event(*rt, InputEvent::Reset{});
    push_event(*rt, InputEvent::Reset{});
    wait_turns(2);
    EXPECT_EQ(read_text(dir / "learned.txt"), "thnig\tthing\t1\r\nthnig\tthing\r\n");
    const auto c = codes();
    EXPECT_NE(std::find(c.begin(), c.end(), "learned_seen"), c.end());
    EXPECT_NE(std::find(c.begin(), c.end(), "learned_fix"), c.end());
    const std::string edits = read_text(dir / "edits.tsv");
    EXPECT_EQ(std::count(edits.begin(), edits.end(), '\n'), 2);
    EXPECT_NE(edits.find("\tpro\tthnig\tthing\r\n"), std::string::npos);
}

TEST_F(EngineThreadTest, AWordFinishedTwiceIsKept) {
    script = [&](EngineState&, Platform& p, const std::optional<InputEvent>&, std::size_t) {
        p.queue_edit_record(EditKind::word, "Zorblat", "Zorblat");
    };
    start();
    push_event(*rt, InputEvent::Reset{});
    push_event(*rt, InputEvent::Reset{});
    wait_turns(2);
    EXPECT_EQ(count_code("kept_word"), 1);
    std::lock_guard lock(rt->engine_lock);
    EXPECT_TRUE(rt->state.engine.learned_words.count("zorblat"));
    EXPECT_FALSE(std::filesystem::exists(dir / "personal.txt"));
}

HeldKey text_key(std::string text, std::uint16_t vk) { return HeldKey{std::move(text), vk, 0, false, HeldKey::tap}; }

// Waits until the pred holds (the replayed keys reach the real hook and make turns of
// their own, so turn counts say little here).
using testing::eventually;

TEST_F(EngineThreadTest, KeysHeldDuringAFixAreReplayedInOrderAndSummarised) {
    std::atomic<int> resets{0};
    script = [&](EngineState&, Platform& p, const std::optional<InputEvent>& e, std::size_t) {
        if (!e || e->tag() != InputEvent::kReset) return;
        p.hold_input();
        std::lock_guard lock(rt->held_lock);
        if (resets++ == 0) {
            rt->held_keys = {text_key("a", 'A'), text_key("b", 'B'), text_key("c", 'C'),
                             HeldKey{"", 0x0D, 0x1C, false, HeldKey::tap}};
        } else {
            rt->held_keys = {HeldKey{"", 0xA0, 0x2A, false, HeldKey::down}, text_key("A", 'A'),
                             HeldKey{"", 0xA0, 0x2A, false, HeldKey::up}};
        }
    };
    start();
    const auto t0 = Clock::now();
    push_event(*rt, InputEvent::Reset{});
    ASSERT_TRUE(eventually([&] { return count_code("fix_held_4") == 1; }));
    EXPECT_GE(Clock::now() - t0, 4 * 8ms);  // paced 8 ms apart, also after the last
    push_event(*rt, InputEvent::Reset{});
    // Each hold's summary line is the last it writes.
    ASSERT_TRUE(eventually([&] { return count_code("held_commands_A0d_t_A0u") == 1 && !rt->hold_input.load(); }));
    const auto c = codes();
    EXPECT_EQ(c, (std::vector<std::string>{c.front(), "fix_held_4", "held_commands_ttt_0D", "fix_held_3",
                                           "held_commands_A0d_t_A0u"}));
    EXPECT_FALSE(rt->hold_input.load());

    const auto sends = desk.sends();
    ASSERT_EQ(sends.size(), 7u);  // one batch per held key
    for (std::size_t i = 1; i < 4; ++i) EXPECT_GE(sends[i].at - sends[i - 1].at, 8ms) << i;
    using sys::KeyInput;
    const std::uint64_t r = sys::kReplayMarker;
    // A letter goes again as its key: the layout in force at the replay decides its text.
    EXPECT_EQ(sends[0].inputs, (std::vector<KeyInput>{{'A', 0, 0, 0, r}, {'A', 0, sys::kKeyUp, 0, r}}));
    EXPECT_EQ(sends[3].inputs, (std::vector<KeyInput>{{0x0D, 0x1C, 0, 0, r}, {0x0D, 0x1C, sys::kKeyUp, 0, r}}));
    EXPECT_EQ(sends[4].inputs, (std::vector<KeyInput>{{0xA0, 0x2A, 0, 0, r}}));
    EXPECT_EQ(sends[6].inputs, (std::vector<KeyInput>{{0xA0, 0x2A, sys::kKeyUp, 0, r}}));
}

TEST_F(EngineThreadTest, KeysHeldWhileEnterIsHeldWaitForItsRelease) {
    script = [&](EngineState&, Platform& p, const std::optional<InputEvent>& e, std::size_t) {
        if (e && e->tag() == InputEvent::kEnterHeld) {
            p.hold_enter_tab();
            p.hold_input();
            std::lock_guard lock(rt->held_lock);
            rt->held_keys = {text_key("x", 'X'), text_key("y", 'Y')};
        } else if (e && e->tag() == InputEvent::kReset) {
            rt->state.field.top_window = 0x5550;      // the focus has left the field:
            EXPECT_FALSE(p.release_held_key(10));  // nothing is typed, the hold ends anyway
        }
    };
    start();
    push_event(*rt, InputEvent::EnterHeld{});
    wait_turns(1);
    EXPECT_TRUE(desk.sends().empty());
    EXPECT_FALSE(rt->hold_input.load());
    {
        std::lock_guard lock(rt->held_lock);
        EXPECT_EQ(rt->held_keys.size(), 2u);
    }
    push_event(*rt, InputEvent::Reset{});
    ASSERT_TRUE(eventually([&] { return count_code("held_commands_tt") == 1; }));
    EXPECT_EQ(desk.sends().size(), 2u);
    const auto c = codes();
    EXPECT_EQ(std::vector<std::string>(c.end() - 2, c.end()),
              (std::vector<std::string>{"pro_enter_held_2", "held_commands_tt"}));
    EXPECT_FALSE(rt->enter_tab_held.load());
    EXPECT_FALSE(rt->proofread_hold.load());
}

TEST_F(EngineThreadTest, AReplayTheHookNeverSeesIsGivenUpAfter600Ms) {
    script = [&](EngineState&, Platform& p, const std::optional<InputEvent>&, std::size_t) {
        p.hold_input();
        std::lock_guard lock(rt->held_lock);
        rt->held_keys = {text_key("q", 'Q')};
    };
    desk.freeze_clock(true);
    start();
    // A keyboard hook the system has removed sees no replay.
    ASSERT_TRUE(eventually([&] { return rt->hook_thread_tid.load() != 0; }));
    ASSERT_TRUE(sys::input().unhook(rt->keyboard_hook_id).ok());
    push_event(*rt, InputEvent::Reset{});
    const auto until = Clock::now() + 5s;
    while (desk.sends().empty() && Clock::now() < until) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(rt->engine_busy.load());  // still confirming: the os clock has not moved
    desk.advance(600ms);
    wait_turns(1);
    const auto c = codes();
    EXPECT_EQ(std::vector<std::string>(c.end() - 3, c.end()),
              (std::vector<std::string>{"replay_unseen_2", "fix_held_1", "held_commands_t"}));
    // Still counted as unseen, so they cannot end a later wait early; meanwhile no fix is typed.
    EXPECT_EQ(rt->replay_sent.load() - rt->replay_seen.load(), 2u);
    EXPECT_TRUE(stream_unsure(*rt));
}

// The hold waits for the hook to see the fix's own keys, since keys queued before them
// must be held; a hook that never sees them ends that wait after 600 ms.
TEST_F(EngineThreadTest, OwnKeysTheHookNeverSeesEndTheHoldAfter600Ms) {
    script = [&](EngineState&, Platform& p, const std::optional<InputEvent>& e, std::size_t) {
        if (!e || e->tag() != InputEvent::kReset) return;
        p.hold_input();
        (void)send_inputs(type_text_batch(0, "x", false));
    };
    desk.freeze_clock(true);
    start();
    ASSERT_TRUE(eventually([&] { return rt->hook_thread_tid.load() != 0; }));
    ASSERT_TRUE(sys::input().unhook(rt->keyboard_hook_id).ok());
    push_event(*rt, InputEvent::Reset{});
    ASSERT_TRUE(eventually([&] { return !desk.sends().empty(); }));
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(rt->hold_input.load());  // still waiting: the os clock has not moved
    EXPECT_EQ(rt->own_sent.load() - rt->own_seen.load(), 2u);
    desk.advance(600ms);
    ASSERT_TRUE(eventually([&] { return count_code("own_unseen_2") == 1 && !rt->engine_busy.load(); }));
    EXPECT_FALSE(rt->hold_input.load());
    EXPECT_EQ(rt->own_sent.load() - rt->own_seen.load(), 2u);
    EXPECT_TRUE(stream_unsure(*rt));
}

TEST_F(EngineThreadTest, AModifierDownThatTheHookThinksUpIsReleased) {
    std::atomic<int> resets{0};
    script = [&](EngineState&, Platform& p, const std::optional<InputEvent>& e, std::size_t) {
        // The replayed K goes as the key with Ctrl down: a chord, whose Reset holds nothing.
        if (!e || e->tag() != InputEvent::kReset || resets++ > 0) return;
        p.hold_input();
        std::lock_guard lock(rt->held_lock);
        rt->held_keys = {text_key("k", 'K')};
    };
    start();
    desk.key_down(0xA0);        // left Shift down, its press unseen by the runtime
    desk.key_down(0xA3, true);  // right Ctrl down and known to be down
    desk.settle();
    rt->modifier_mask.store(8);
    push_event(*rt, InputEvent::Reset{});
    // The summary line is the last the hold writes.
    ASSERT_TRUE(eventually([&] { return count_code("held_commands_t") == 1; }));
    const auto sends = desk.sends();
    ASSERT_EQ(sends.size(), 2u);
    EXPECT_EQ(sends[1].inputs,
              (std::vector<sys::KeyInput>{{0xA0, 0, sys::kKeyUp, 0, sys::kOwnInputMarker}}));
    const auto c = codes();
    EXPECT_EQ(std::vector<std::string>(c.end() - 3, c.end()),
              (std::vector<std::string>{"modifier_released_unseen", "fix_held_1", "held_commands_t"}));
}

TEST(DescribeHeldKeys, RunsOfTextAndKeyCodes) {
    std::vector<std::string> summary;
    describe_held_keys(summary, {text_key("a", 'A'), text_key("b", 'B'), HeldKey{"", 0x0D, 0, false, HeldKey::tap},
                                 HeldKey{"", 0x5B, 0, true, HeldKey::down}, text_key("c", 'C'),
                                 HeldKey{"", 0x08, 0, false, HeldKey::up}});
    EXPECT_EQ(summary, (std::vector<std::string>{"tt", "0D", "5Bd", "t", "08u"}));
}

TEST(QueuedText, CharactersAndMarksOfKeysClicksAndResets) {
    std::deque<InputEvent> q{InputEvent::Char{'a'}, InputEvent::Key{EditKey::Left}, InputEvent::Char{U'ж'},
                             InputEvent::UndoFix{}, InputEvent::Click{}, InputEvent::Reset{}, InputEvent::FixWord{}};
    std::string text;
    queued_text(q, text);
    EXPECT_EQ(text, "a\x01ж\x01\x01");
}

}  // namespace
}  // namespace vl::win

namespace vl::win {
namespace {

TEST_F(EngineThreadTest, TheFiftiethCountedWordSavesTheCountsOffTheEngineThread) {
    script = [&](EngineState&, Platform& p, const std::optional<InputEvent>& e, std::size_t) {
        if (!e) return;
        for (int i = 0; i < 50; ++i) p.queue_edit_record(EditKind::word, "w" + std::to_string(i), "w" + std::to_string(i));
    };
    start();
    push_event(*rt, InputEvent::Reset{});
    wait_turns(1);
    wait_word_stats_saved(rt->word_stats);
    const std::string text = read_text(dir / "words.tsv");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 50);
    std::lock_guard lock(rt->word_stats.lock);
    EXPECT_EQ(rt->word_stats.stats.changes, 0u);
}

}  // namespace
}  // namespace vl::win
