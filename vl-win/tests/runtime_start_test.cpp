#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "vl-win/src/events.h"
#include "vl-win/src/runtime_platform.h"
#include "vl-win/src/sys/sim/sim_desktop.h"
#include "vl-win/testsupport/runtime_testing.h"

namespace vl::win {
namespace {

using namespace std::chrono_literals;
using testing::log_codes;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

struct StartTest : ::testing::Test {
    sys::SimDesktop desk;
    TempDir dir;
    std::vector<std::shared_ptr<Runtime>> started;

    std::shared_ptr<Runtime> start(bool diagnostics = false, std::function<void(AppEvent)> on_event = {}) {
        testing::TestRuntimeOptions o;
        o.data_dir = dir.path();
        o.diagnostics = diagnostics;
        o.on_event = std::move(on_event);
        o.script = [](EngineState&, Platform&, const std::optional<InputEvent>&) {};
        started.push_back(testing::start_test_runtime(std::move(o)));
        return started.back();
    }
    void TearDown() override {
        for (auto& rt : started) testing::stop_runtime(rt);
    }
};

TEST_F(StartTest, LogsTheLoadTimeAndOnlyWithDiagnosticsTheStartLine) {
    desk.freeze_clock(true);
    write_text(dir / "words.tsv", "zorblat\t2\n");
    auto rt = start();
    EXPECT_EQ(log_codes(dir / "correction.log"), std::vector<std::string>{"dicts_loaded_0ms"});  // the clock stood still
    EXPECT_FALSE(std::filesystem::exists(dir / "diagnostics.log"));
    EXPECT_EQ(rt->word_files.kept_from_history, 1u);
    EXPECT_EQ(rt->word_stats.stats.counts.at("zorblat"), 2u);
    testing::stop_runtime(rt);

    start(true);
    const auto diag = log_codes(dir / "diagnostics.log");
    ASSERT_EQ(diag.size(), 1u);
    EXPECT_EQ(diag[0], "velmora | — запуск 4.0.40: слежение начинается с чистого листа, текст до курсора неизвестен —");
}

TEST_F(StartTest, TheFirstRuntimeStaysRegistered) {
    EXPECT_EQ(registered_runtime(), nullptr);
    auto first = start();
    EXPECT_EQ(registered_runtime(), first);
    auto second = start();
    EXPECT_EQ(registered_runtime(), first);
    testing::stop_runtime(first);
    testing::stop_runtime(second);
    EXPECT_EQ(registered_runtime(), nullptr);  // the test stop empties the cell
}

TEST_F(StartTest, TheHookThreadRunsTheHooksAndPassesEveryKey) {
    auto rt = start();
    const auto until = std::chrono::steady_clock::now() + 5s;
    // The hook thread installs the keyboard hook, then the mouse hook.
    while (!(desk.keyboard_hook_installed() && desk.mouse_hook_installed()) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(desk.keyboard_hook_installed());
    EXPECT_TRUE(desk.mouse_hook_installed());
    const auto w = desk.window(desk.process("notepad.exe"), u"Notepad");
    const auto f = desk.edit(w, u"Edit");
    desk.focus(f);
    desk.type("hi");
    desk.settle();
    EXPECT_EQ(desk.text(f), u"hi");
    for (const auto& call : desk.hook_calls()) EXPECT_FALSE(call.swallowed);
    testing::stop_runtime(rt);
    EXPECT_FALSE(desk.keyboard_hook_installed());
}

TEST_F(StartTest, NoticesWithoutACallbackAreDropped) {
    auto rt = start();
    EXPECT_FALSE(rt->app_tx.connected());
    send_app_event(*rt, AppEvent::Enabled{true});  // returns at once, nothing happens
    std::vector<AppEvent> got;
    std::mutex m;
    auto with = start(false, [&](AppEvent e) {
        std::lock_guard lock(m);
        got.push_back(std::move(e));
    });
    send_app_event(*with, AppEvent::Enabled{true});
    send_app_event(*with, AppEvent::SelectionKey{true});
    testing::stop_runtime(with);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].tag(), 1u);
    EXPECT_EQ(got[1].tag(), 3u);
}

TEST(NowMs, CountsFromTheStartAndNeverGoesBelowZero) {
    sys::SimDesktop desk;
    desk.freeze_clock(true);
    Runtime rt{EngineState{}};
    rt.start = sys::os().now();
    EXPECT_EQ(now_ms(rt), 0u);
    desk.advance(1234ms);
    EXPECT_EQ(now_ms(rt), 1234u);
    rt.start += 2s;
    EXPECT_EQ(now_ms(rt), 0u);
}

TEST(UpdateDeadlines, TheEarliestOfFixCheckAndHeldEnterAndTheUndoWindow) {
    Runtime rt{EngineState{}};
    Tracker t = new_tracker();
    update_deadlines(rt, t);
    EXPECT_EQ(rt.engine_deadline.load(), 0u);
    EXPECT_EQ(rt.ctrl_z_end.load(), 0u);
    t.fix_due_at = 900;
    t.proofread.check_at = 700;
    t.proofread.enter_held_since = 100;  // + 2500
    update_deadlines(rt, t);
    EXPECT_EQ(rt.engine_deadline.load(), 700u);
    t.proofread.check_at.reset();
    update_deadlines(rt, t);
    EXPECT_EQ(rt.engine_deadline.load(), 900u);
    t.fix_due_at.reset();
    update_deadlines(rt, t);
    EXPECT_EQ(rt.engine_deadline.load(), 2600u);
    t.proofread.last_applied = AppliedAnswer{};
    t.proofread.last_applied->applied_at = 5000;
    t.proofread.last_applied->undoable = true;
    update_deadlines(rt, t);
    EXPECT_EQ(rt.ctrl_z_end.load(), 25000u);
    t.proofread.last_applied->undoable = false;
    update_deadlines(rt, t);
    EXPECT_EQ(rt.ctrl_z_end.load(), 0u);
}

// The Platform's own operations on a Runtime whose threads are not started.
struct PlatformTest : ::testing::Test {
    sys::SimDesktop desk;
    TempDir dir;
    Runtime rt{EngineState{}};

    void SetUp() override { rt.config.data_dir = dir.path(); }
};

TEST_F(PlatformTest, TypedAheadHoldsInputAndReadsTheQueue) {
    RuntimePlatform p(rt, rt.state.field);
    rt.queue = {InputEvent::Char{'a'}, InputEvent::Click{}, InputEvent::Char{'b'}};
    EXPECT_EQ(p.typed_ahead(), "a\x01" "b");
    EXPECT_TRUE(rt.hold_input.load());
}

TEST_F(PlatformTest, HoldingInputWaitsForABusyHookOnlySoLong) {
    RuntimePlatform p(rt, rt.state.field);
    rt.pacing.hook_settle = 30ms;
    rt.hook_busy = 1;
    auto t0 = std::chrono::steady_clock::now();
    p.hold_input();
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 30ms);
    t0 = std::chrono::steady_clock::now();
    p.hold_input();  // already on: no second wait
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 30ms);

    rt.hold_input = false;
    std::thread hook([&] {
        std::this_thread::sleep_for(5ms);
        rt.hook_busy = 0;
    });
    rt.pacing.hook_settle = 5s;
    t0 = std::chrono::steady_clock::now();
    p.hold_input();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s);
    hook.join();
}

TEST_F(PlatformTest, ReleasingAHeldKeyEndsTheEnterHoldAndStartsTheReplay) {
    RuntimePlatform p(rt, rt.state.field);
    p.hold_enter_tab();
    EXPECT_TRUE(rt.enter_tab_held.load());
    EXPECT_FALSE(p.release_held_key(kNoChar));
    EXPECT_FALSE(rt.enter_tab_held.load());
    EXPECT_TRUE(rt.hold_input.load());
    EXPECT_TRUE(rt.proofread_hold.load());
    EXPECT_TRUE(desk.sends().empty());
}

TEST_F(PlatformTest, AProofreadingRequestGoesOutWithItsId) {
    auto [tx, rx] = make_channel<AppEvent>();
    rt.app_tx = std::move(tx);
    RuntimePlatform p(rt, rt.state.field);
    ProofreadRequest req{"Helo world.", "before", {{"helo", "hello"}}, 0};
    p.request_proofread(42, req);
    AppEvent e = AppEvent::SentenceStarted{};
    ASSERT_EQ(rx.try_recv(e), RecvStatus::item);
    const auto* pro = std::get_if<AppEvent::Proofread>(&e.value);
    ASSERT_NE(pro, nullptr);
    EXPECT_EQ(pro->request.id, 42u);
    EXPECT_EQ(pro->request.text, "Helo world.");
    EXPECT_EQ(pro->request.context, "before");
    EXPECT_EQ(pro->request.fixes, req.fixes);
}

TEST_F(PlatformTest, WithoutAForegroundWindowNothingIsJudgedOkOrRead) {
    RuntimePlatform p(rt, rt.state.field);
    EXPECT_FALSE(p.judge_focus().ok);
    EXPECT_FALSE(p.proofread_field_mode());
    EXPECT_FALSE(p.read_before_caret(400).has_value());
    EXPECT_FALSE(p.replace_before_caret("a b", "b", "c").ok());
    EXPECT_FALSE(p.edit_replace_range(0, "a", "b").ok());
}

}  // namespace
}  // namespace vl::win
