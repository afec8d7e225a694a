// Enter held for proofreading on the simulated desktop, with the service slow, failing or
// silent: the keys typed while the Enter waits reach the field once, in order, after it.
// The clock is frozen and moved by hand; nothing here sleeps for the service.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "vl-core/src/proofread_state.h"
#include "vl-win/src/events.h"
#include "vl-win/src/runtime_platform.h"
#include "vl-win/src/sys/sim/sim_desktop.h"
#include "vl-win/testsupport/runtime_testing.h"

namespace vl::win {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::TempDir;

using testing::dict_folder;

enum class Reply { answer, error, none };
struct Case {
    const char* name;
    std::chrono::milliseconds after;
    Reply reply;
};

struct HeldEnter : ::testing::TestWithParam<Case> {
    sys::SimDesktop d;
    TempDir dir;
    std::shared_ptr<Runtime> rt;
    sys::Hwnd f = 0;
    std::mutex m;
    std::vector<ProofreadRequest> requests;

    void SetUp() override {
        d.set_hook_timeout(1000ms);
        const sys::Hwnd w = d.window(d.process("notepad.exe"), u"Notepad", {u"Notepad"});
        f = d.edit(w, u"Edit", sys::kWsChild | sys::kWsVisible | sys::kEsMultiline);
        d.focus(f);
        d.layout(w, sys::kUs);
        d.freeze_clock(true);
        testing::TestRuntimeOptions o;
        o.data_dir = dir.path();
        o.dict_dir = dict_folder();
        o.on_event = [this](AppEvent e) {
            if (auto* p = std::get_if<AppEvent::Proofread>(&e.value)) {
                std::lock_guard lock(m);
                requests.push_back(p->request);
            }
        };
        rt = testing::start_test_runtime(std::move(o));
        ASSERT_TRUE(eventually([&] { return d.keyboard_hook_installed() && d.mouse_hook_installed(); }));
        std::lock_guard lock(rt->engine_lock);
        RuntimePlatform p(*rt, rt->state.field);
        set_proofreading_enabled(rt->state.tracker.proofread, p, true);
    }
    void TearDown() override {
        testing::stop_runtime(rt);
        EXPECT_EQ(d.hook_overruns(), 0u);
    }
    void quiet() { ASSERT_TRUE(testing::wait_at_rest(d, *rt, true)); }
    void press(std::string_view keys) {
        for (char c : keys) {
            d.type(std::string_view(&c, 1));
            quiet();
        }
    }
    // The engine thread waits in real time for a deadline on the frozen clock: moving the
    // deadline wakes it to look at the clock again.
    void advance(std::chrono::milliseconds by) {
        d.advance(by);
        {
            std::lock_guard lock(rt->queue_lock);
            rt->engine_deadline.store(1);
        }
        rt->queue_ready.notify_all();
        ASSERT_TRUE(d.settle());
    }
    std::optional<ProofreadRequest> last_request() {
        std::lock_guard lock(m);
        if (requests.empty()) return std::nullopt;
        return requests.back();
    }
};

TEST_P(HeldEnter, KeysTypedMeanwhileFollowTheEnterOnce) {
    const Case& c = GetParam();
    press("one two three");
    d.type("\n");
    ASSERT_TRUE(eventually([&] { return last_request().has_value() && rt->enter_tab_held.load(); }));
    const ProofreadRequest request = *last_request();
    EXPECT_TRUE(rt->enter_tab_held.load());
    d.type("four");
    ASSERT_TRUE(d.settle());
    EXPECT_EQ(d.text(f), u"One two three");  // the Enter and the keys wait

    advance(c.after);
    if (c.reply != Reply::none) {
        ProofreadReply reply;
        reply.id = request.id;
        if (c.reply == Reply::answer)
            reply.result = ProofreadAnswer{request.text, "stand-in"};
        else
            reply.result = ProofreadError{"network_timeout"};
        push_event(*rt, InputEvent::ProofreadReply{std::move(reply)});
    }
    quiet();
    EXPECT_EQ(d.text(f), u"One two three\r\nfour");
    EXPECT_FALSE(rt->enter_tab_held.load());
}

INSTANTIATE_TEST_SUITE_P(Service, HeldEnter,
                         ::testing::Values(Case{"slow_answer", 2000ms, Reply::answer},
                                           Case{"slow_failure", 2000ms, Reply::error},
                                           Case{"answer_after_the_hold_ran_out", 3000ms, Reply::answer},
                                           Case{"failure_after_the_hold_ran_out", 3000ms, Reply::error},
                                           Case{"no_answer_at_all", 2600ms, Reply::none}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vl::win
