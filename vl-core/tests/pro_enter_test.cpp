// Enter and Tab at a line break: the hook's question, the break the tracker types itself,
// and a key held back for proofreading, which must never stay held.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "vl-core/tests/support/pro_fixture.h"
#include "vl-core/tests/support/tracker_fixture.h"

namespace vl {
namespace {

using sim::SimPlatform;
using sim::SimSession;
using test::answer_reply;
using test::error_reply;
using test::ProSession;
using test::shared_engine;

// Nothing is held any more, in the tracker or in the runtime.
void expect_released(ProSession& s) {
    EXPECT_FALSE(s.platform.enter_tab_held);
    EXPECT_FALSE(s.pro().enter_held_since);
}

// Types a three-word sentence and presses Enter, which the hook holds back for it.
void held_enter(ProSession& s, std::string_view sentence = "я пошол домой") {
    s.type(sentence);
    s.key_enter();
    s.run();
    ASSERT_TRUE(s.platform.enter_tab_held);
}

TEST(CheckBeforeEnter, PassesWithAReasonWithoutReadingTheField) {
    struct Case {
        const char* name;
        void (*set)(Tracker&, SimPlatform&);
        const char* log;  // nullptr: no log
    };
    const Case cases[] = {
        {"lone", [](Tracker& t, SimPlatform&) { t.sentence_words = 0; }, "enter_pass_lone"},
        {"lone in a plain field", [](Tracker& t, SimPlatform&) { t.sentence_words = 0, t.field_plain = true; },
         nullptr},
        {"context", [](Tracker& t, SimPlatform&) { t.field_ok = false; }, "enter_pass_context"},
        {"hold", [](Tracker& t, SimPlatform&) { t.fixed_by_hand = true; }, "enter_pass_hold"},
        {"skip", [](Tracker& t, SimPlatform&) { t.skip_chars = 2; }, "enter_pass_skip"},
        {"mods", [](Tracker&, SimPlatform& p) { p.modifiers = true; }, "enter_pass_mods"},
        {"field", [](Tracker&, SimPlatform& p) { p.focus(p.add_field()); }, "enter_pass_field"},
        {"no word", [](Tracker& t, SimPlatform&) { t.word.clear(); }, nullptr},
        {"slow", [](Tracker& t, SimPlatform& p) { t.field_ok = false, p.current().slow = true, p.forget_judgement(),
                                                   p.judge_focus(); },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimPlatform p;
        p.add_field();
        p.judge_focus();
        Tracker t = new_tracker();
        t.word = "hello";
        t.sentence_words = 1;
        t.field_ok = true;
        c.set(t, p);
        const std::size_t reads = p.typed_ahead_calls;
        EXPECT_FALSE(check_before_enter(t, shared_engine(), p, 10));
        if (c.log)
            EXPECT_EQ(p.correction_log, std::vector<std::string>{c.log});
        else
            EXPECT_TRUE(p.correction_log.empty());
        EXPECT_EQ(p.typed_ahead_calls, reads);
        EXPECT_FALSE(p.input_held);
    }
    // The key's name goes into the log.
    SimPlatform p;
    p.add_field();
    p.judge_focus();
    Tracker t = new_tracker();
    t.word = "hello";
    check_before_enter(t, shared_engine(), p, 9);
    check_before_enter(t, shared_engine(), p, U'\u2028');
    EXPECT_EQ(p.correction_log, (std::vector<std::string>{"tab_pass_lone", "newline_pass_lone"}));
}

TEST(HeldEnter, TypedOnceTheReplyIsApplied) {
    ProSession s(shared_engine());
    s.platform.diagnostics = s.pro().diagnostics = true;
    held_enter(s);
    EXPECT_EQ(s.text(), "я пошол домой");
    EXPECT_EQ(s.in_flight_ids(), std::vector<std::uint64_t>{1});
    EXPECT_EQ(s.pro().held_key, 10u);
    EXPECT_EQ(s.platform.diagnostics_log.back(), "pro Enter придержан: жду #1");
    // The service adds a full stop the user had not typed; it is taken out again.
    s.platform.now += 400;
    s.reply(answer_reply(1, "я пошёл домой."));
    EXPECT_EQ(s.text(), "я пошёл домой\n");
    EXPECT_TRUE(s.platform.logged("pro_enter_checked"));
    EXPECT_NE(std::find(s.platform.diagnostics_log.begin(), s.platform.diagnostics_log.end(),
                        "pro Enter отпущен через 400 мс: проверено"),
              s.platform.diagnostics_log.end());
    expect_released(s);
    EXPECT_FALSE(s.pro().started);  // afresh after the line break
    // The word pairs of the answer are learned: the user confirmed it with Enter.
    EXPECT_EQ(s.platform.word_pairs, (std::vector<WordPair>{{"пошол", "пошёл"}}));
}

TEST(HeldEnter, WaitsForTheLastOfTwoRequests) {
    ProSession s(shared_engine());
    s.type("one two three. ");
    s.idle(500);
    held_enter(s, "four five six");
    EXPECT_EQ(s.in_flight_ids(), (std::vector<std::uint64_t>{1, 2}));
    s.reply(answer_reply(1, "one two three."));
    EXPECT_TRUE(s.platform.enter_tab_held);
    EXPECT_EQ(s.text(), "one two three. four five six");
    s.reply(error_reply(2, "http_500"));
    EXPECT_TRUE(s.platform.logged("pro_enter_checked"));
    EXPECT_EQ(s.text(), "one two three. four five six\n");
    expect_released(s);
}

TEST(HeldEnter, TypedAfter2500MsWithoutAReply) {
    ProSession s(shared_engine());
    held_enter(s);
    s.idle(2499);
    EXPECT_TRUE(s.platform.enter_tab_held);
    s.idle(1);
    EXPECT_TRUE(s.platform.logged("pro_enter_timeout"));
    EXPECT_TRUE(s.platform.logged("pro_lost_1"));
    EXPECT_EQ(s.text(), "я пошол домой\n");
    expect_released(s);
    // The late answer finds no request.
    s.reply(answer_reply(1, "я пошёл домой"));
    EXPECT_TRUE(s.platform.logged("pro_reply_orphan"));
    EXPECT_EQ(s.text(), "я пошол домой\n");
}

TEST(HeldEnter, CommandKeyReleasesIt) {
    ProSession s(shared_engine());
    held_enter(s);
    s.push(InputEvent::CommandWhileHeld{});
    s.run();
    EXPECT_TRUE(s.platform.logged("pro_enter_command"));
    EXPECT_EQ(s.text(), "я пошол домой\n");
    expect_released(s);

    // The focus has moved meanwhile: the key is not typed anywhere, the hold still ends.
    ProSession t(shared_engine());
    t.platform.diagnostics = t.pro().diagnostics = true;
    held_enter(t);
    const std::size_t other = t.platform.add_field();
    t.platform.focus(other);
    t.push(InputEvent::CommandWhileHeld{});
    t.run();
    EXPECT_EQ(t.platform.released_keys, std::vector<char32_t>{10});
    EXPECT_EQ(t.platform.field(0).all_text(), "я пошол домой");
    EXPECT_EQ(t.platform.field(other).all_text(), "");
    EXPECT_TRUE(std::any_of(t.platform.diagnostics_log.begin(), t.platform.diagnostics_log.end(), [](const auto& l) {
        return l.ends_with("команда системе, модель не ждём; Enter не отправлен — фокус ушёл");
    }));
    expect_released(t);

    // A command key while nothing is held does nothing.
    ProSession u(shared_engine());
    u.push(InputEvent::CommandWhileHeld{});
    u.run();
    EXPECT_TRUE(u.platform.released_keys.empty());
}

TEST(HeldEnter, ResetDropsItWithoutTypingIt) {
    ProSession s(shared_engine());
    held_enter(s);
    s.click();
    s.run();
    EXPECT_TRUE(s.platform.logged("pro_enter_dropped_pointer"));
    EXPECT_EQ(s.platform.released_keys, std::vector<char32_t>{kNoChar});
    EXPECT_EQ(s.text(), "я пошол домой");
    expect_released(s);
}

TEST(HeldEnter, SwitchingProOffDropsIt) {
    ProSession s(shared_engine());
    held_enter(s);
    EXPECT_TRUE(set_proofreading_enabled(s.pro(), s.platform, false));  // the caller learns of it
    EXPECT_EQ(s.platform.released_keys, std::vector<char32_t>{kNoChar});
    EXPECT_EQ(s.text(), "я пошол домой");
    expect_released(s);
    // The reply that still comes changes nothing.
    s.reply(answer_reply(1, "я пошёл домой"));
    EXPECT_EQ(s.text(), "я пошол домой");
    EXPECT_FALSE(s.platform.enter_tab_held);

    // Switched off after the hook held the key, before the tracker saw it: the key that
    // the user pressed is typed, and nothing stays held.
    ProSession t(shared_engine());
    t.type("я пошол домой");
    t.key_enter();
    ASSERT_TRUE(t.platform.enter_tab_held);
    EXPECT_FALSE(set_proofreading_enabled(t.pro(), t.platform, false));  // the tracker holds nothing yet
    t.run();
    EXPECT_EQ(t.text(), "я пошол домой\n");
    expect_released(t);
}

TEST(HeldEnter, ReleasedAtOnceWhenNothingIsPending) {
    // Checked before, in a pause.
    ProSession s(shared_engine());
    s.type("one two three");
    s.pro().last_checked = std::make_pair(std::uint64_t{0}, std::string("one two three"));
    s.key_enter();
    s.run();
    EXPECT_TRUE(s.platform.logged("pro_enter_ready"));
    EXPECT_TRUE(s.platform.requests.empty());
    EXPECT_EQ(s.text(), "one two three\n");
    expect_released(s);

    // Nothing that could be sent.
    ProSession t(shared_engine());
    t.type("aaa bbb " + std::string(593, 'c'));
    t.key_enter();
    t.run();
    EXPECT_TRUE(t.platform.logged("pro_skipped_long"));
    EXPECT_TRUE(t.platform.logged("pro_enter_nothing"));
    EXPECT_EQ(t.text().back(), '\n');
    expect_released(t);
}

TEST(HeldEnter, AnswersWaitingAreAppliedFirst) {
    ProSession s(shared_engine());
    s.type("one twoo three. ");
    s.idle(500);
    s.reply(answer_reply(1, "one two three."));
    ASSERT_EQ(s.pro().answers.size(), 1u);
    // Enter right away: the answer goes in without the usual pause, then the key.
    s.type("four");
    s.key_enter();
    s.run();
    EXPECT_EQ(s.text(), "one two three. four\n");
    EXPECT_TRUE(s.platform.logged("pro_enter_checked"));
    expect_released(s);
}

TEST(HeldTab, TypedAndTheNextWordIsNoSentenceStart) {
    ProSession s(shared_engine());
    s.type("я пошол домой");
    s.key_tab();
    s.run();
    ASSERT_TRUE(s.platform.enter_tab_held);
    EXPECT_EQ(s.pro().held_key, 9u);
    s.idle(2500);
    EXPECT_EQ(s.text(), "я пошол домой\t");
    EXPECT_FALSE(s.tracker.at_sentence_start);
    EXPECT_TRUE(s.tracker.adopt_pending);
    expect_released(s);
}

TEST(MissedEnter, CtrlEnterAfterASentenceIsNoted) {
    ProSession s(shared_engine());
    s.type("я пошол домой");
    s.platform.modifiers = true;
    s.key_enter();
    s.run();
    EXPECT_FALSE(s.platform.enter_tab_held);
    EXPECT_TRUE(s.platform.logged("enter_pass_mods"));
    EXPECT_TRUE(s.platform.logged("pro_missed_enter"));
    EXPECT_FALSE(s.pro().started);
    EXPECT_EQ(s.text(), "я пошол домой\n");
}

// ---------------------------------------------------------------------------------------
// Breaks the tracker takes (need the real word plan)

TEST(BreakEnter, FixesTheWordThenTypesTheKey) {
    VL_NEEDS_PLAN(shared_engine());
    SimSession s(shared_engine());
    s.type("ok ghbdtn");
    s.push(InputEvent::BreakEnter{});
    s.run();
    EXPECT_EQ(s.text(), "ok привет\n");
    EXPECT_TRUE(s.platform.logged("applied_layout_enter"));
    EXPECT_TRUE(s.tracker.at_sentence_start);
}

TEST(BreakEnter, LineBreaksTypedAheadRefuseTheFix) {
    VL_NEEDS_PLAN(shared_engine());
    SimSession s(shared_engine());
    s.type("ok ghbdtn");
    // A second Enter went through to the field and still waits in the queue: the word's
    // Backspaces would erase it instead of the word's last letter.
    s.push(InputEvent::BreakEnter{});
    s.platform.type_into_field(U'\n');
    s.push(InputEvent::Key{EditKey::Enter});
    s.push(InputEvent::Char{10});
    s.step();
    EXPECT_TRUE(s.platform.logged("enter_pass_layout"));
    ASSERT_EQ(s.platform.sends.size(), 1u);
    EXPECT_EQ(s.platform.sends[0].backspaces, 0u);
    s.run();
    EXPECT_EQ(s.text(), "ok ghbdtn\n\n");

    SimSession t(shared_engine());
    t.type("ok ghbdtn");
    t.push(InputEvent::BreakChar{9});
    t.platform.type_into_field(U'\t');
    t.push(InputEvent::Char{9});
    t.run();
    EXPECT_TRUE(t.platform.logged("tab_pass_layout"));
    EXPECT_EQ(t.text(), "ok ghbdtn\t\t");
}

TEST(BreakEnter, ShiftEnterFixesRecordsAndClosesTheSentence) {
    VL_NEEDS_PLAN(shared_engine());
    ProSession s(shared_engine());
    s.type("ok ok ghbdtn");
    s.push(InputEvent::BreakChar{U'\u2028'});
    s.run();
    EXPECT_EQ(s.text(), "ok ok привет\n");
    EXPECT_EQ(s.tracked(), "ok ok привет\u2028");
    ASSERT_EQ(s.pro().spans.size(), 1u);
    EXPECT_EQ(s.pro().check_at, s.platform.now);
}

TEST(BreakEnter, TextTypedAfterTheKeyIsTrackedAfterTheBreak) {
    VL_NEEDS_PLAN(shared_engine());
    ProSession s(shared_engine());
    s.type("ok ok ghbdtn");
    s.push(InputEvent::BreakChar{U'\u2028'});
    s.key_text("no");  // in the field before the key is handled
    s.run();
    EXPECT_EQ(s.text(), "ok ok привет\nno");
    EXPECT_EQ(s.tracked(), "ok ok привет\u2028no");
    EXPECT_EQ(s.tracker.word, "no");
    EXPECT_TRUE(s.tracker.word_starts_sentence);
}

}  // namespace
}  // namespace vl
