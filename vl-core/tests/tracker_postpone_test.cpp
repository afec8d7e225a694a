// Postponed fixes in a slow field: the run of typed characters, the 300 ms pause, the
// one Edit-message replacement and the ways a run is given up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vl-core/src/text.h"
#include "vl-core/src/tracker.h"
#include "vl-core/src/tracker_steps.h"
#include "vl-core/tests/support/tracker_hand_fixture.h"

namespace vl {
namespace {

using sim::SimSession;
using test::hand_engine;
using test::shared_engine;

constexpr std::uint64_t kStart = 50'000;

SimSession& slow_session(SimSession& s) {
    s.platform.current().slow = true;
    s.platform.now = kStart;
    s.type("Hi ");
    return s;
}

// Types the word and its terminator, then hands the fix to the postponing step as
// finish_word does once the word plan has decided it.
std::string postpone(SimSession& s, const std::string& word, const std::string& became, PlanKind kind = PlanKind::layout,
                     char32_t terminator = U' ') {
    s.type(word);
    s.type(to_utf8(terminator));
    return postpone_fix(s.tracker, s.engine, s.platform, word, WordPlan{became, kind, PlanReason::layout}, "",
                        std::nullopt, terminator, false, "");
}

std::size_t count_logged(const SimSession& s, std::string_view code) {
    std::size_t n = 0;
    for (const auto& line : s.platform.correction_log) n += line == code;
    return n;
}

TEST(PostponedFix, AppliedInOneEditAfterAPause) {
    SimSession s(hand_engine());
    slow_session(s);
    EXPECT_EQ(postpone(s, "ghbdtn", "привет"), "привет");
    EXPECT_EQ(s.text(), "Hi ghbdtn ");  // nothing typed at the space
    ASSERT_TRUE(s.tracker.postponed);
    EXPECT_EQ(s.tracker.fix_due_at, kStart + 300);

    s.idle(299);
    EXPECT_EQ(s.text(), "Hi ghbdtn ");
    s.idle(1);
    EXPECT_EQ(s.text(), "Hi привет ");
    EXPECT_TRUE(s.platform.sends.empty());  // an Edit-message replacement, no keystrokes
    EXPECT_TRUE(s.platform.logged("applied_layout_slow"));
    EXPECT_EQ(s.tracker.applied_count, 1u);
    ASSERT_EQ(s.platform.layout_switches.size(), 1u);
    EXPECT_EQ(s.platform.layout_switches[0].layout, "00000419");
    EXPECT_FALSE(s.tracker.postponed);
    EXPECT_FALSE(s.tracker.fix_due_at);
    ASSERT_TRUE(s.tracker.last_fix);
    EXPECT_EQ(s.tracker.last_fix->typed, "ghbdtn");
    EXPECT_EQ(s.tracker.last_fix->became, "привет");
    EXPECT_EQ(s.tracker.last_fix->terminator, " ");
    EXPECT_EQ(s.tracker.last_fix->applied_at, kStart + 300);
    EXPECT_EQ(s.tracker.last_fix->kind, PlanKind::layout);
}

TEST(PostponedFix, TypingOnMovesTheDueTime) {
    SimSession s(hand_engine());
    slow_session(s);
    postpone(s, "ghbdtn", "привет");
    s.platform.now += 200;
    s.type("v");
    EXPECT_EQ(s.tracker.fix_due_at, kStart + 500);
    s.idle(299);
    EXPECT_EQ(s.text(), "Hi ghbdtn v");
    s.idle(1);
    EXPECT_EQ(s.text(), "Hi привет v");
    // The fix is no longer at the end of the run: no layout switch, nothing to undo.
    EXPECT_TRUE(s.platform.layout_switches.empty());
    EXPECT_FALSE(s.tracker.last_fix);
}

// A Backspace that stays behind the fix's terminator shortens the run and keeps the fix.
TEST(PostponedFix, BackspaceAfterTheTerminatorKeepsTheFix) {
    SimSession s(hand_engine());
    slow_session(s);
    postpone(s, "ghbdtn", "привет");
    s.type("vb");
    s.platform.now += 100;
    s.key_backspace();
    s.run();
    ASSERT_TRUE(s.tracker.postponed);
    EXPECT_EQ(s.tracker.postponed->chars.size(), 8u);
    EXPECT_EQ(s.tracker.fix_due_at, s.platform.now + 300);
    s.idle(300);
    EXPECT_EQ(s.text(), "Hi привет v");
    EXPECT_EQ(s.tracker.skipped_count, 0u);
}

TEST(PostponedFix, TwoWordsWithoutAPauseShareOneRun) {
    SimSession s(hand_engine());
    slow_session(s);
    postpone(s, "ghbdtn", "привет");
    postpone(s, "vbh", "мир");
    ASSERT_TRUE(s.tracker.postponed);
    EXPECT_EQ(s.tracker.postponed->fixes.size(), 2u);
    EXPECT_EQ(s.tracker.postponed->fixes[1].start, 7u);
    s.idle(300);
    EXPECT_EQ(s.text(), "Hi привет мир ");
    EXPECT_EQ(count_logged(s, "applied_layout_slow"), 2u);
    EXPECT_EQ(s.tracker.applied_count, 2u);
    ASSERT_TRUE(s.tracker.last_fix);
    EXPECT_EQ(s.tracker.last_fix->typed, "vbh");
}

TEST(PostponedFix, OneLetterWordIsReplacedWithTheWord) {
    SimSession s(hand_engine());
    slow_session(s);
    s.type("z ghbdtn ");
    postpone_fix(s.tracker, s.engine, s.platform, "ghbdtn", WordPlan{"привет", PlanKind::layout, PlanReason::layout},
                 "я", SingleLetter{"z", 32, false, false, {}}, U' ', false, "");
    s.idle(300);
    EXPECT_EQ(s.text(), "Hi я привет ");
    EXPECT_TRUE(s.platform.logged("applied_layout_letter_slow"));
    ASSERT_TRUE(s.tracker.last_fix);
    EXPECT_EQ(s.tracker.last_fix->typed, "z ghbdtn");
    EXPECT_EQ(s.tracker.last_fix->became, "я привет");
}

TEST(PostponedFix, FixEndedByALineBreakIsNeverTheLastFix) {
    SimSession s(hand_engine());
    slow_session(s);
    postpone(s, "ghbdtn", "привет", PlanKind::layout, U'\n');
    s.idle(300);
    EXPECT_EQ(s.text(), "Hi привет\n");
    EXPECT_TRUE(s.platform.logged("applied_layout_slow"));
    EXPECT_FALSE(s.tracker.last_fix);
}

TEST(PostponedFix, FixesMoreThanEightyCharactersBackAreGivenUp) {
    struct Case {
        const char* name;
        std::size_t typed_on;  // characters typed after the fix's terminator
        bool applied;
    };
    // "ghbdtn " is 7 characters: the run holds 7 + typed_on.
    const Case cases[] = {{"80 from the fix's start", 73, true}, {"81", 74, false}};
    for (const auto& c : cases) {
        SimSession s(hand_engine());
        slow_session(s);
        postpone(s, "ghbdtn", "привет");
        const std::string more(c.typed_on, '1');
        s.type(more);
        s.idle(300);
        EXPECT_EQ(s.text(), std::string(c.applied ? "Hi привет " : "Hi ghbdtn ") + more) << c.name;
        EXPECT_EQ(s.platform.logged("skipped_slow_span"), !c.applied) << c.name;
        EXPECT_EQ(s.tracker.skipped_count, c.applied ? 0u : 1u) << c.name;
        EXPECT_FALSE(s.tracker.postponed) << c.name;
    }
}

TEST(PostponedFix, RunIsCutAtTheFirstFixStillInReach) {
    SimSession s(hand_engine());
    slow_session(s);
    postpone(s, "ghbdtn", "привет");
    const std::string gap(60, '1');
    s.type(gap + " ");
    postpone(s, "vbh", "мир");
    s.type(std::string(20, '2'));  // the first fix now starts 92 characters back
    ASSERT_TRUE(s.tracker.postponed);
    EXPECT_EQ(s.tracker.postponed->fixes.size(), 1u);
    EXPECT_EQ(s.tracker.postponed->fixes[0].start, 0u);
    EXPECT_EQ(s.tracker.postponed->chars.size(), 24u);
    EXPECT_TRUE(s.platform.logged("skipped_slow_span"));
    s.idle(300);
    EXPECT_EQ(s.text(), "Hi ghbdtn " + gap + " мир " + std::string(20, '2'));
}

TEST(PostponedFix, RunGivenUpBeforeThePause) {
    struct Case {
        const char* name;
        void (*act)(SimSession&);
        const char* code;
    };
    const Case cases[] = {
        {"click", [](SimSession& s) { s.click(); }, "skipped_slow_field"},
        {"arrow key", [](SimSession& s) { s.key(EditKey::Left); }, "skipped_slow_field"},
        {"backspace into the fix", [](SimSession& s) { s.key_backspace(); }, "skipped_slow_field"},
        {"control character", [](SimSession& s) { s.key_char(U'\x1b'); }, "skipped_slow_field"},
        {"focus moved without a key", [](SimSession& s) { s.platform.focus(s.platform.add_field()); },
         "skipped_slow_field"},
        // The field's text before the caret was changed by other means.
        {"field edited", [](SimSession& s) { s.platform.type_into_field(U'!'); }, "skipped_slow_mismatch"},
    };
    for (const auto& c : cases) {
        SimSession s(hand_engine());
        slow_session(s);
        postpone(s, "ghbdtn", "привет");
        c.act(s);
        s.run();
        s.idle(300);
        EXPECT_TRUE(s.platform.logged(c.code)) << c.name;
        EXPECT_EQ(s.tracker.skipped_count, 1u) << c.name;
        EXPECT_FALSE(s.tracker.postponed) << c.name;
        EXPECT_FALSE(s.platform.logged("applied_layout_slow")) << c.name;
        EXPECT_EQ(s.platform.field(0).all_text().substr(0, 9), "Hi ghbdtn") << c.name;
        EXPECT_TRUE(s.platform.sends.empty()) << c.name;
        EXPECT_FALSE(s.tracker.last_fix) << c.name;
    }
}

TEST(PostponedFix, WordThatDoesNotEndTheRunDropsIt) {
    SimSession s(hand_engine());
    slow_session(s);
    postpone(s, "ghbdtn", "привет");
    s.type("vbh ");
    // The word plan's word is not what the run ends with (the run lost track of the field).
    const std::string became = postpone_fix(s.tracker, s.engine, s.platform, "ntcn",
                                            WordPlan{"тест", PlanKind::layout, PlanReason::layout}, "", std::nullopt,
                                            U' ', false, "");
    EXPECT_EQ(became, "ntcn");
    EXPECT_TRUE(s.platform.logged("skipped_slow_field"));
    EXPECT_FALSE(s.tracker.postponed);
    EXPECT_FALSE(s.tracker.fix_due_at);
    s.idle(300);
    EXPECT_EQ(s.text(), "Hi ghbdtn vbh ");
}

TEST(PostponedFix, NotAppliedWhileEventsWait) {
    SimSession s(hand_engine());
    slow_session(s);
    postpone(s, "ghbdtn", "привет");
    s.key_char(U'v');  // typed, not yet handled when the pause is over
    s.idle(300);
    EXPECT_EQ(s.text(), "Hi ghbdtn v");
    ASSERT_TRUE(s.tracker.postponed);
    EXPECT_FALSE(s.tracker.fix_due_at);
    s.run();
    EXPECT_TRUE(s.tracker.fix_due_at);
    s.idle(300);
    EXPECT_EQ(s.text(), "Hi привет v");
}

// The whole road, once the word plan converts "ghbdtn".
TEST(PostponedFix, TypedWordFixedAfterThePauseAndUndone) {
    VL_NEEDS_PLAN(shared_engine());
    SimSession s(shared_engine());
    slow_session(s);
    s.type("ghbdtn ");
    EXPECT_EQ(s.text(), "Hi ghbdtn ");
    s.idle(300);
    EXPECT_EQ(s.text(), "Hi привет ");
    EXPECT_TRUE(s.platform.logged("applied_layout_slow"));
    EXPECT_TRUE(s.platform.sends.empty());
    s.platform.now += 1000;
    s.key_backspace();
    s.run();
    EXPECT_EQ(s.text(), "Hi ghbdtn ");
    EXPECT_TRUE(s.platform.logged("undo_layout_1000ms"));
}

TEST(PostponedFix, TypedWordsWithoutAPause) {
    VL_NEEDS_PLAN(shared_engine());
    SimSession s(shared_engine());
    slow_session(s);
    s.type("ghbdtn vbh ");
    s.idle(300);
    EXPECT_EQ(s.text(), "Hi привет мир ");
    EXPECT_EQ(count_logged(s, "applied_layout_slow"), 2u);
}

// Backspacing into a fix that never reached the field: the field still shows the typed
// word, so that is the word the user goes on editing, not the planned one.
TEST(PostponedFix, BackspaceIntoAnUnappliedFixEditsTheTypedWord) {
    VL_NEEDS_PLAN(shared_engine());
    SimSession s(shared_engine());
    slow_session(s);
    s.type("ghbdtn ");
    ASSERT_TRUE(s.tracker.postponed);
    s.key_backspace();
    s.run();
    s.key_backspace();
    s.run();
    EXPECT_FALSE(s.tracker.postponed);
    s.type("y ");
    s.idle(300);
    EXPECT_EQ(s.text(), "Hi ghbdty ");
    // The finished word is the edited typed word; nothing of the planned one is counted.
    const std::string junk = "\u043f\u0440\u0438\u0432\u0435y";
    for (const auto& r : s.platform.edit_records) {
        EXPECT_NE(r.typed, junk) << edit_kind_name(r.kind) << " " << r.typed << " > " << r.became;
        EXPECT_NE(r.became, junk) << edit_kind_name(r.kind) << " " << r.typed << " > " << r.became;
    }
}

}  // namespace
}  // namespace vl
