// Undo by Backspace and the fix_word hotkey over a simulated field.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vl-core/src/text.h"
#include "vl-core/src/tracker.h"
#include "vl-core/src/tracker_steps.h"
#include "vl-core/tests/support/tracker_hand_fixture.h"

namespace vl {
namespace {

using sim::SimEditRecord;
using sim::SimSession;
using test::hand_engine;
using test::shared_engine;

constexpr std::uint64_t kFixedAt = 10'000;

// The state right after a fix: the field shows "Hi " + became + terminator and the
// tracker holds the LastFix, as finish_word leaves them.
void after_fix(SimSession& s, const std::string& typed, const std::string& became, const std::string& terminator,
               PlanKind kind) {
    s.platform.now = kFixedAt - 500;
    s.type("Hi ");
    for (char32_t c : utf8_to_u32(became + terminator)) s.platform.type_into_field(c);
    s.platform.now = kFixedAt;
    s.tracker.last_fix = LastFix{typed, became, terminator, kFixedAt, kind};
    if (terminator != "\n") s.tracker.last_word = LastWord{became, utf8_to_u32(terminator)[0]};
    s.platform.clear_records();
}

// The user presses Backspace `ms` after the fix; the hook turns it into an undo.
void backspace_after(SimSession& s, std::uint64_t ms) {
    s.platform.now = kFixedAt + ms;
    s.key_backspace();
}

TEST(UndoFix, BackspaceSoonAfterALayoutFixRestoresTheTypedWord) {
    SimSession s(hand_engine());
    after_fix(s, "ghbdtn", "привет", " ", PlanKind::layout);
    backspace_after(s, 1000);
    ASSERT_EQ(s.platform.queue.size(), 1u);
    EXPECT_EQ(s.platform.queue.front().tag(), InputEvent::kUndoFix);
    s.run();

    EXPECT_EQ(s.text(), "Hi ghbdtn ");
    ASSERT_EQ(s.platform.sends.size(), 1u);
    EXPECT_EQ(s.platform.sends[0].backspaces, 7u);
    EXPECT_EQ(s.platform.sends[0].text, "ghbdtn ");
    ASSERT_EQ(s.platform.layout_switches.size(), 1u);
    EXPECT_EQ(s.platform.layout_switches[0].layout, "00000409");
    EXPECT_TRUE(s.platform.logged("undo_layout_1000ms"));
    EXPECT_FALSE(s.tracker.last_fix);
    ASSERT_TRUE(s.tracker.undone_pair);
    EXPECT_EQ(s.tracker.undone_pair->typed, "ghbdtn");
    EXPECT_EQ(s.tracker.undone_pair->became, "привет");
    EXPECT_EQ(s.platform.edit_records, (std::vector<SimEditRecord>{{EditKind::undo, "привет", "ghbdtn"}}));
    ASSERT_TRUE(s.tracker.last_word);
    EXPECT_EQ(s.tracker.last_word->text, "ghbdtn");
    EXPECT_EQ(s.tracker.last_word->terminator, U' ');
    EXPECT_TRUE(s.tracker.word.empty());

    // Learned only once the user types on.
    EXPECT_EQ(s.tracker.word_to_learn, std::optional<std::string>("ghbdtn"));
    EXPECT_TRUE(s.platform.learn_words.empty());
    s.type("a");
    EXPECT_EQ(s.platform.learn_words, std::vector<std::string>{"ghbdtn"});
}

TEST(UndoFix, BackspaceAfterTheUndoDropsTheWordToLearn) {
    SimSession s(hand_engine());
    after_fix(s, "ghbdtn", "привет", " ", PlanKind::layout);
    backspace_after(s, 800);
    s.run();
    s.key_backspace();  // an ordinary one now: the LastFix is gone
    s.run();
    s.type("x");
    EXPECT_EQ(s.text(), "Hi ghbdtnx");
    EXPECT_TRUE(s.platform.learn_words.empty());
    EXPECT_FALSE(s.tracker.word_to_learn);
}

TEST(UndoFix, WhatTheUndoLearns) {
    struct Case {
        const char* typed;
        const char* became;
        PlanKind kind;
        std::optional<std::string> learned;
    };
    const Case cases[] = {
        {"teh", "the", PlanKind::typo, "teh"},
        {"hel", "help", PlanKind::typo, std::nullopt},   // the fix only completed the word
        {"Ghbdtn", "Привет", PlanKind::layout, "ghbdtn"},
        {"z ghbdtn", "я привет", PlanKind::layout, std::nullopt},  // a phrase is no word
        {"(ghbdtn)", "(привет)", PlanKind::layout, "ghbdtn"},
    };
    for (const auto& c : cases) {
        SimSession s(hand_engine());
        after_fix(s, c.typed, c.became, " ", c.kind);
        backspace_after(s, 1000);
        s.run();
        EXPECT_EQ(s.text(), std::string("Hi ") + c.typed + " ") << c.typed;
        EXPECT_EQ(s.tracker.word_to_learn, c.learned) << c.typed;
        // Only a layout fix switches the layout back.
        EXPECT_EQ(s.platform.layout_switches.size(), c.kind == PlanKind::layout ? 1u : 0u) << c.typed;
    }
}

TEST(UndoFix, FixEndedByALineFeedKeepsItsLineFeed) {
    SimSession s(hand_engine());
    after_fix(s, "ghbdtn", "привет", "\n", PlanKind::layout);
    backspace_after(s, 1000);
    s.run();
    EXPECT_EQ(s.text(), "Hi ghbdtn\n");
    EXPECT_FALSE(s.tracker.last_word);
}

TEST(UndoFix, PassedOnAsAPlainBackspace) {
    struct Case {
        const char* name;
        std::uint64_t ms;
        bool drop_fix;
        bool move_focus;
        const char* code;
    };
    const Case cases[] = {
        {"late", 6000, false, false, "undo_pass_late"},
        {"no fix", 1000, true, false, "undo_pass_none"},
        {"other field", 1000, false, true, "undo_pass_field"},
    };
    for (const auto& c : cases) {
        SimSession s(hand_engine());
        const std::size_t other = s.platform.add_field();
        after_fix(s, "ghbdtn", "привет", " ", PlanKind::layout);
        backspace_after(s, 1000);  // within the window: the hook queues the undo
        ASSERT_EQ(s.platform.queue.size(), 1u) << c.name;
        s.platform.now = kFixedAt + c.ms;  // ...which the engine handles this late
        if (c.drop_fix) s.tracker.last_fix.reset();
        if (c.move_focus) {
            s.platform.focus(other);
            s.platform.current().text = U"x";
            s.platform.current().caret = 1;
        }
        s.run();
        EXPECT_TRUE(s.platform.logged(c.code)) << c.name;
        ASSERT_EQ(s.platform.sends.size(), 1u) << c.name;
        EXPECT_EQ(s.platform.sends[0].backspaces, 1u) << c.name;
        EXPECT_EQ(s.platform.sends[0].text, "") << c.name;
        EXPECT_TRUE(s.platform.layout_switches.empty()) << c.name;
        EXPECT_FALSE(s.tracker.last_fix) << c.name;
        EXPECT_FALSE(s.tracker.word_to_learn) << c.name;
        if (c.move_focus) {
            EXPECT_EQ(s.platform.field(0).all_text(), "Hi привет ") << c.name;
            EXPECT_EQ(s.platform.field(other).all_text(), "") << c.name;
        } else {
            EXPECT_EQ(s.text(), "Hi привет") << c.name;
        }
    }
}

// The passed Backspace removed the fix's space: the tracker must see it as removed, or a
// later word would be taken as one character longer than the field shows.
TEST(UndoFix, PassedBackspaceKeepsTheTrackerInStepWithTheField) {
    SimSession s(hand_engine());
    after_fix(s, "ghbdtn", "привет", " ", PlanKind::layout);
    backspace_after(s, 4000);
    s.platform.now = kFixedAt + 6000;
    s.run();  // "undo_pass_late": the space is gone
    s.key_backspace();  // and the "т"
    s.type("т");
    EXPECT_EQ(s.text(), "Hi привет");
    EXPECT_EQ(text_with_pending(s.tracker, s.tracker.word), "привет");
}

// Keys typed between the swallowed Backspace and the undo are already in the field after
// the fixed word. Replacing "привет " would erase them first; the plain Backspace would
// delete the last of them. Nothing is typed at all.
TEST(UndoFix, TextTypedAheadOfTheUndoIsNeverErasedAndTheBackspaceComesFirst) {
    // Keys typed after the swallowed Backspace are in the field before the undo is handled:
    // the undo is given up, but the Backspace still deletes what stood before those keys.
    struct Case {
        const char* name;
        std::uint64_t ms;
        const char* code;
    };
    for (const Case c : {Case{"in time", 1000, "undo_pass_ahead"}, Case{"late", 6000, "undo_pass_late"}}) {
        SimSession s(hand_engine());
        after_fix(s, "ghbdtn", "привет", " ", PlanKind::layout);
        backspace_after(s, 1000);
        s.key_char(U'x');  // reaches the field while the undo still waits in the queue
        s.key_char(U'y');
        s.platform.now = kFixedAt + c.ms;
        s.run();
        EXPECT_EQ(s.text(), "Hi приветxy") << c.name;
        ASSERT_EQ(s.platform.sends.size(), 1u) << c.name;
        EXPECT_EQ(s.platform.sends[0].backspaces, 3u) << c.name;
        EXPECT_EQ(s.platform.sends[0].text, "xy") << c.name;
        EXPECT_TRUE(s.platform.logged(c.code)) << c.name;
        EXPECT_FALSE(s.tracker.last_fix) << c.name;
        // The tracker followed the Backspace into the word, then the queued characters.
        EXPECT_EQ(s.tracker.word, "xy") << c.name;
        EXPECT_EQ(text_with_pending(s.tracker, s.tracker.word), "приветxy") << c.name;
    }
}

TEST(UndoFix, OwedBackspaceIsNotPlacedWhereItCannotBeTold) {
    // A queued key may have moved the caret; with the focus elsewhere the keys went to
    // another field: nothing is typed rather than a Backspace in the wrong place.
    {
        SimSession s(hand_engine());
        after_fix(s, "ghbdtn", "привет", " ", PlanKind::layout);
        backspace_after(s, 1000);
        s.key_char(U'x');
        s.key(EditKey::Left);
        s.run();
        EXPECT_EQ(s.text(), "Hi привет x");
        EXPECT_TRUE(s.platform.sends.empty());
        EXPECT_TRUE(s.platform.logged("undo_pass_ahead"));
    }
    {
        SimSession s(hand_engine());
        const std::size_t other = s.platform.add_field();
        after_fix(s, "ghbdtn", "привет", " ", PlanKind::layout);
        backspace_after(s, 1000);
        s.platform.focus(other);
        s.key_char(U'x');
        s.run();
        EXPECT_EQ(s.platform.field(0).all_text(), "Hi привет ");
        EXPECT_EQ(s.platform.field(other).all_text(), "x");
        EXPECT_TRUE(s.platform.sends.empty());
        EXPECT_TRUE(s.platform.logged("undo_pass_field"));
    }
    {
        // A slow field loses keys typed while it is busy: nothing is retyped there.
        SimSession s(hand_engine());
        s.platform.current().slow = true;
        after_fix(s, "ghbdtn", "привет", " ", PlanKind::layout);
        backspace_after(s, 1000);
        s.key_char(U'x');
        s.run();
        EXPECT_EQ(s.text(), "Hi привет x");
        EXPECT_TRUE(s.platform.sends.empty());
        EXPECT_TRUE(s.platform.logged("undo_pass_ahead"));
    }
}

TEST(UndoFix, SlowFieldUndoesThroughEditMessages) {
    SimSession s(hand_engine());
    s.platform.current().slow = true;
    after_fix(s, "ghbdtn", "привет", " ", PlanKind::layout);
    backspace_after(s, 1000);
    s.run();
    EXPECT_EQ(s.text(), "Hi ghbdtn ");
    EXPECT_TRUE(s.platform.sends.empty());
    EXPECT_TRUE(s.platform.logged("undo_layout_1000ms"));
    EXPECT_EQ(s.platform.layout_switches.size(), 1u);
}

TEST(UndoFix, SlowFieldThatRefusesTheEditGetsThePlainBackspace) {
    SimSession s(hand_engine());
    s.platform.current().slow = true;
    after_fix(s, "ghbdtn", "привет", " ", PlanKind::layout);
    s.platform.type_into_field(U'!');  // the field changed by other means
    backspace_after(s, 1000);
    s.run();
    EXPECT_TRUE(s.platform.logged("skipped_slow_mismatch"));
    EXPECT_EQ(s.text(), "Hi привет ");
    ASSERT_EQ(s.platform.sends.size(), 1u);
    EXPECT_EQ(s.platform.sends[0].backspaces, 1u);
    EXPECT_FALSE(s.tracker.last_fix);
    EXPECT_FALSE(s.tracker.undone_pair);
}

TEST(UndoFix, ShortSendTypesNothingMore) {
    SimSession s(hand_engine());
    after_fix(s, "ghbdtn", "привет", " ", PlanKind::layout);
    s.platform.send_budget = 3;
    backspace_after(s, 1000);
    s.run();
    ASSERT_EQ(s.platform.sends.size(), 1u);  // no extra Backspace on top of a broken send
    EXPECT_FALSE(s.tracker.undone_pair);
    EXPECT_FALSE(s.tracker.word_to_learn);
}

// The whole road, once the word plan converts "ghbdtn".
TEST(UndoFix, TypedFixUndoneAndLearned) {
    VL_NEEDS_PLAN(shared_engine());
    SimSession s(shared_engine());
    s.type("Hi ");
    s.platform.now = kFixedAt;
    s.type("ghbdtn ");
    ASSERT_EQ(s.text(), "Hi привет ");
    backspace_after(s, 1000);
    s.run();
    EXPECT_EQ(s.text(), "Hi ghbdtn ");
    EXPECT_TRUE(s.platform.logged("undo_layout_1000ms"));
    EXPECT_EQ(s.platform.layout_switches.back().layout, "00000409");
    s.type("ok ");
    EXPECT_EQ(s.platform.learn_words, std::vector<std::string>{"ghbdtn"});
}

TEST(UndoFix, TypedFixBackspacedLateStaysFixed) {
    VL_NEEDS_PLAN(shared_engine());
    SimSession s(shared_engine());
    s.type("Hi ");
    s.platform.now = kFixedAt;
    s.type("ghbdtn ");
    backspace_after(s, 4900);
    s.platform.now = kFixedAt + 6000;
    s.run();
    EXPECT_TRUE(s.platform.logged("undo_pass_late"));
    EXPECT_EQ(s.text(), "Hi привет");
}

// ---------------------------------------------------------------------------------------
// The fix_word hotkey

TEST(FixWord, ConvertsTheWordAndTheCharactersQueuedAfterIt) {
    SimSession s(hand_engine());
    s.type("Hi ghbd");
    s.push(InputEvent::FixWord{});
    s.key_text("tn");  // typed before the engine reached the hotkey
    s.run();
    EXPECT_EQ(s.text(), "Hi привет");
    ASSERT_EQ(s.platform.sends.size(), 1u);
    EXPECT_EQ(s.platform.sends[0].backspaces, 6u);
    EXPECT_EQ(s.platform.sends[0].text, "привет");
    ASSERT_EQ(s.platform.layout_switches.size(), 1u);
    EXPECT_EQ(s.platform.layout_switches[0].layout, "00000419");
    EXPECT_TRUE(s.platform.logged("manual_word"));
    EXPECT_EQ(s.tracker.word, "привет");
    EXPECT_TRUE(s.tracker.fixed_by_hand);
    EXPECT_EQ(s.tracker.skip_chars, 0u);  // both queued characters were skipped

    // The space ends the word without finishing it again.
    s.type(" ");
    EXPECT_EQ(s.text(), "Hi привет ");
    EXPECT_EQ(s.platform.sends.size(), 1u);
    EXPECT_FALSE(s.tracker.fixed_by_hand);
}

TEST(FixWord, ConvertsBackFromRussian) {
    SimSession s(hand_engine());
    s.type("Hi руддщ");
    s.push(InputEvent::FixWord{});
    s.run();
    EXPECT_EQ(s.text(), "Hi hello");
    EXPECT_EQ(s.platform.layout_switches.back().layout, "00000409");
}

TEST(FixWord, NoWordToConvert) {
    struct Case {
        const char* name;
        const char* typed;
        bool other_field;
        bool field_ok;
    };
    const Case cases[] = {
        {"empty word", "Hi ", false, true},
        {"only digits", "Hi 123", false, true},
        {"focus moved", "Hi ghbd", true, true},
        {"field not to be corrected", "Hi ghbd", false, false},
    };
    for (const auto& c : cases) {
        SimSession s(hand_engine());
        const std::size_t other = s.platform.add_field();
        s.platform.current().ok = c.field_ok;
        s.type(c.typed);
        if (c.other_field) s.platform.focus(other);
        s.push(InputEvent::FixWord{});
        s.run();
        EXPECT_EQ(s.platform.field(0).all_text(), c.typed) << c.name;
        EXPECT_TRUE(s.platform.sends.empty()) << c.name;
        EXPECT_TRUE(s.platform.logged("manual_selection_unavailable")) << c.name;
        EXPECT_FALSE(s.tracker.fixed_by_hand) << c.name;
    }
}

// A queued key or click stands in the typed-ahead text as U+0001 but is no character of
// the field: counting it would erase one character before the word and later skip a
// character the user typed. Anything but plain text ahead leaves the field alone.
TEST(FixWord, QueuedKeysOrClicksAheadLeaveTheFieldAlone) {
    struct Case {
        const char* name;
        std::vector<InputEvent> ahead;
    };
    const Case cases[] = {
        {"click", {InputEvent::Click{}, InputEvent::Char{U't'}}},
        {"key", {InputEvent::Key{EditKey::End}, InputEvent::Char{U't'}}},
        {"reset", {InputEvent::Char{U't'}, InputEvent::Reset{}}},
        {"tab", {InputEvent::Key{EditKey::Tab}, InputEvent::Char{9}}},
    };
    for (const auto& c : cases) {
        SimSession s(hand_engine());
        s.type("Hi ghbd");
        s.push(InputEvent::FixWord{});
        for (const auto& e : c.ahead) {
            if (const auto* ch = e.get<InputEvent::Char>()) s.platform.type_into_field(ch->c);
            s.push(e);
        }
        const std::string before = s.text();
        s.step();  // the hotkey
        EXPECT_TRUE(s.platform.logged("manual_selection_unavailable")) << c.name;
        EXPECT_TRUE(s.platform.sends.empty()) << c.name;
        EXPECT_EQ(s.text(), before) << c.name;
        EXPECT_EQ(s.tracker.skip_chars, 0u) << c.name;
        EXPECT_FALSE(s.tracker.fixed_by_hand) << c.name;
    }
}

// A fix that retyped queued characters leaves their events to be skipped; when the hotkey
// comes between them, those characters are part of the word already and must not be
// counted again, or the replacement erases as many characters before the word.
TEST(FixWord, CharactersAlreadyRetypedAreNotCountedTwice) {
    SimSession s(hand_engine());
    s.type("Hi ghbd");
    s.push(InputEvent::FixWord{});
    s.key_char(U't');
    s.push(InputEvent::FixWord{});  // pressed again between the two queued characters
    s.key_char(U'n');
    s.run();
    EXPECT_EQ(s.text(), "Hi ghbdtn");
    EXPECT_EQ(s.tracker.word, "ghbdtn");
    EXPECT_EQ(s.tracker.skip_chars, 0u);
    ASSERT_EQ(s.platform.sends.size(), 2u);
    EXPECT_EQ(s.platform.sends[1].backspaces, 6u);
}

TEST(FixWord, AfterAFixThatRetypedTheCharactersAhead) {
    VL_NEEDS_PLAN(shared_engine());
    SimSession s(shared_engine());
    s.type("Hi ghbdtn");
    s.key_char(U' ');  // fixed with "r" and "n" still queued behind it
    s.key_char(U'r');
    s.push(InputEvent::FixWord{});
    s.key_char(U'n');
    s.run();
    EXPECT_EQ(s.text(), "Hi привет кт");
    EXPECT_EQ(s.tracker.word, "кт");
    EXPECT_EQ(s.tracker.skip_chars, 0u);
}

TEST(FixWord, SlowFieldAppliesThePostponedFixesFirst) {
    SimSession s(hand_engine());
    s.platform.current().slow = true;
    s.type("Hi ghbdtn ");
    // What the word plan makes of "ghbdtn" in a slow field, without waiting for it.
    postpone_fix(s.tracker, s.engine, s.platform, "ghbdtn", WordPlan{"привет", PlanKind::layout, PlanReason::layout},
                 "", std::nullopt, U' ', false, ">привет layout");
    s.type("vbh");
    ASSERT_TRUE(s.tracker.postponed);
    s.push(InputEvent::FixWord{});
    s.run();
    EXPECT_EQ(s.text(), "Hi привет мир");
    EXPECT_TRUE(s.platform.logged("applied_layout_slow"));
    EXPECT_TRUE(s.platform.logged("manual_word"));
    EXPECT_FALSE(s.tracker.postponed);
    EXPECT_TRUE(s.platform.sends.empty());  // both through Edit messages
}

}  // namespace
}  // namespace vl
