// The tracker never erases or reorders what the user typed: a remembered one-letter
// word, text typed ahead of an event, a key the tracker took, fix_word and slow fields.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vl-core/src/text.h"
#include "vl-core/src/tracker.h"
#include "vl-core/tests/support/tracker_fixture.h"

namespace vl {
namespace {

using sim::SimEditRecord;
using sim::SimSession;
using test::shared_engine;

const Engine& capital_engine() {
    static const Engine engine = test::tracker_engine(/*capital=*/true);
    return engine;
}

// Keys of a scenario: text is typed and handled key by key; '\x06' is the fix_word hotkey.
void type_with_fix_word(SimSession& s, std::string_view text) {
    for (char32_t c : code_points(text)) {
        if (c == U'\x06')
            s.push(InputEvent::FixWord{});
        else
            s.key_text(to_utf8(c));
        s.run();
    }
}

// ---------------------------------------------------------------------------------------
// The one-letter word is converted with the next word only when it stands right before
// it, one space apart.

TEST(TrackerOneLetter, ConvertedOnlyRightBeforeTheNextWord) {
    VL_NEEDS_PLAN(shared_engine());
    struct Case {
        std::string typed;
        std::string field;
    };
    const std::string long_word(41, 'q');
    const Case cases[] = {
        {"z ghbdtn ", "я привет "},                     // the one place it belongs
        {"z  ghbdtn ", "z  привет "},                   // a second space
        {"z . ghbdtn ", "z . привет "},                 // a mark that ends no word
        {"z ! ghbdtn ", "z ! привет "},
        {"z ghbdtn\nvbh ", "я привет\nмир "},           // Enter taken to fix the word, and the letter
        {"Ok z vbh\nghbdtn ", "Ok я мир\nпривет "},     // as at a space
        {"z " + long_word + " ghbdtn ", "z " + long_word + " привет "},  // a word too long
        {"z ghbdtn\x06 vbh ", "z привет мир "},         // fix_word on the word after it
        {"Ok z ghbd\x06tn vbh ", "Ok z привtn мир "},   // fix_word, then more letters
    };
    for (const auto& c : cases) {
        SimSession s(shared_engine());
        type_with_fix_word(s, c.typed);
        EXPECT_EQ(s.text(), c.field) << c.typed;
    }
}

// A list number typed with the Russian dot key ("1/") becomes "1." with the word after it,
// only when that word goes to Russian; fractions, years and numbers mid-sentence stay.
TEST(TrackerListNumber, DotOnlyBeforeAWordConvertedToRussian) {
    VL_NEEDS_PLAN(shared_engine());
    struct Case {
        std::string typed;
        std::string field;
    };
    const Case cases[] = {
        {"1/ ghbdtn ", "1. привет "},
        {"Ok\n12/ ghbdtn vbh ", "Ok\n12. привет мир "},
        {"Ok. 3/ ghbdtn ", "Ok. 3. привет "},
        {"1/2 ghbdtn ", "1/2 привет "},              // a fraction
        {"24/7 ghbdtn ", "24/7 привет "},
        {"1/ 2 ghbdtn ", "1/ 2 привет "},            // a number between
        {"1/  ghbdtn ", "1/  привет "},              // a second space
        {"2024/ ghbdtn ", "2024/ привет "},          // no list number
        {"Ok 1/ ghbdtn ", "Ok 1/ привет "},          // inside a sentence
        {"1/ hello ", "1/ hello "},                  // the word stays English
        {"1/ привет ", "1/ привет "},                // typed on its own layout
        {"1/ ghbdtn\n", "1. привет\n"},             // at Enter as at a space
    };
    for (const auto& c : cases) {
        SimSession s(shared_engine());
        type_with_fix_word(s, c.typed);
        EXPECT_EQ(s.text(), c.field) << c.typed;
    }

    // A slow field gets the same fix after the pause.
    SimSession t(capital_engine());
    t.platform.current().slow = true;
    t.type("1/ ghbdtn ");
    t.idle(400);
    EXPECT_EQ(t.text(), "1. привет ");
}

TEST(TrackerOneLetter, KeepsItsCapitalInASlowField) {
    VL_NEEDS_PLAN(capital_engine());
    SimSession s(capital_engine());
    s.platform.current().slow = true;
    s.type("z ghbdtn ");
    EXPECT_EQ(s.text(), "z ghbdtn ");  // nothing typed until the pause
    s.idle(400);
    EXPECT_EQ(s.text(), "Я привет ");
    EXPECT_TRUE(s.platform.logged("applied_layout_letter_slow"));

    // The letter's own fix already made before the word: the field shows it fixed.
    SimSession t(capital_engine());
    t.platform.current().slow = true;
    t.type("z ");
    t.idle(400);
    EXPECT_EQ(t.text(), "Z ");
    t.type("ghbdtn ");
    t.idle(400);
    EXPECT_EQ(t.text(), "Я привет ");
}

// ---------------------------------------------------------------------------------------
// Text typed ahead of a fix: characters that reached the field before the tracker saw them.

TEST(TrackerTypedAhead, BackspaceAfterwardsGoesIntoThatText) {
    VL_NEEDS_PLAN(shared_engine());
    SimSession s(shared_engine());
    s.type("Ok ghbdtn");
    s.key_text("   ");  // the terminator and two spaces typed before it is handled
    s.run();
    EXPECT_EQ(s.text(), "Ok привет   ");
    EXPECT_FALSE(s.tracker.last_word);  // the fixed word no longer ends at the caret
    s.key_backspace();
    s.run();
    EXPECT_FALSE(s.tracker.re_edited_word);
    s.type("rjn ");
    EXPECT_EQ(s.text(), "Ok привет  кот ");
}

TEST(TrackerTypedAhead, WordItEndsInIsTheCurrentWord) {
    VL_NEEDS_PLAN(shared_engine());
    SimSession s(shared_engine());
    s.type("Hi ghbdtn");
    s.key_text(" ok rj");
    s.run();
    EXPECT_EQ(s.text(), "Hi привет ok rj");
    EXPECT_EQ(s.tracker.word, "rj");
    EXPECT_FALSE(s.tracker.word_starts_sentence);
    s.type("n ");
    EXPECT_EQ(s.text(), "Hi привет ok кот ");
}

TEST(TrackerTypedAhead, SentenceEndBeforeItIsKept) {
    VL_NEEDS_PLAN(capital_engine());
    struct Case {
        const char* ahead;  // after "Hi ghbdtn", the first character is the terminator
        const char* then;
        const char* field;
    };
    const Case cases[] = {
        {". ", "rjn ", "Hi привет. Кот "},
        {". rj", "n ", "Hi привет. Кот "},
        {" ok. ", "rjn ", "Hi привет ok. Кот "},
        {" ok.", " rjn ", "Hi привет ok. Кот "},
        {" mr. ", "rjn ", "Hi привет mr. кот "},  // an abbreviation ends no sentence
        {" ok ", "rjn ", "Hi привет ok кот "},
    };
    for (const auto& c : cases) {
        SimSession s(capital_engine());
        s.type("Hi ghbdtn");
        s.key_text(c.ahead);
        s.run();
        s.type(c.then);
        EXPECT_EQ(s.text(), c.field) << c.ahead;
    }
}

// ---------------------------------------------------------------------------------------
// A key the tracker took (Enter, Tab, Shift+Enter) with keys typed after it already in
// the field: the key goes before them.

TEST(TrackerBreak, KeysTypedAfterATakenKeyStayAfterIt) {
    VL_NEEDS_PLAN(shared_engine());
    struct Case {
        const char* name;
        const char* word;
        InputEvent key;
        const char* field;  // after "rjn " is typed on
    };
    const Case cases[] = {
        {"enter fixes", "Hi ghbdtn", InputEvent::BreakEnter{}, "Hi привет\nкот "},
        {"enter passes", "Hi hello", InputEvent::BreakEnter{}, "Hi hello\nкот "},
        {"shift enter", "Hi ghbdtn", InputEvent::BreakChar{U'\u2028'}, "Hi привет\nкот "},
        // A Tab forgets the context: the word it typed ahead is no longer fixed.
        {"tab", "Hi ghbdtn", InputEvent::BreakChar{9}, "Hi привет\trjn "},
    };
    for (const auto& c : cases) {
        SimSession s(shared_engine());
        s.type(c.word);
        s.push(c.key);
        s.key_text("r");  // reaches the field before the key is handled
        s.run();
        EXPECT_EQ(s.tracker.skip_chars, 0u) << c.name;
        EXPECT_EQ(s.tracker.word, "r") << c.name;
        s.type("jn ");
        EXPECT_EQ(s.text(), c.field) << c.name;
    }
}

TEST(TrackerBreak, RetypedKeysStillToComeAreNotLost) {
    VL_NEEDS_PLAN(shared_engine());
    // The hook took Enter while the space before it still waited; "ok" followed. The space
    // retypes "ok" with its fix, and those two characters belong after the Enter.
    SimSession s(shared_engine());
    s.type("Hi ghbdtn");
    s.key_char(U' ');
    s.push(InputEvent::BreakEnter{});
    s.key_text("ok");
    s.run();
    EXPECT_EQ(s.text(), "Hi привет \nok");
    EXPECT_EQ(s.tracker.word, "ok");
    EXPECT_EQ(s.tracker.skip_chars, 0u);
    s.type(" rjn ");
    EXPECT_EQ(s.text(), "Hi привет \nok кот ");
}

TEST(TrackerBreak, QueuedKeyLeavesOnlyTheKeyToType) {
    VL_NEEDS_PLAN(shared_engine());
    SimSession s(shared_engine());
    s.type("Hi ghbdtn");
    s.push(InputEvent::BreakEnter{});
    s.key_text("x");
    s.key(EditKey::End);
    s.run();
    EXPECT_EQ(s.text(), "Hi ghbdtnx\n");  // nothing erased; the caret may have moved
    EXPECT_TRUE(s.platform.logged("enter_pass_layout"));
}

TEST(TrackerBreak, LongWordDoesNotOutliveTheLine) {
    VL_NEEDS_PLAN(shared_engine());
    for (const char* line_break : {"\n", "\r"}) {
        SimSession s(shared_engine());
        s.type(std::string(41, 'q'));
        if (line_break[0] == '\n') {
            s.type("\n");
        } else {
            s.key_char(U'\r');  // a line break typed as a character
            s.run();
        }
        s.type("ghbdtn ");
        EXPECT_TRUE(s.platform.logged("applied_layout")) << int(line_break[0]);
        EXPECT_TRUE(s.text().ends_with("привет ")) << int(line_break[0]);
    }
}

// ---------------------------------------------------------------------------------------
// fix_word with keys typed after the hotkey

TEST(TrackerFixWord, ConvertsTheLettersAfterItButNotTheMarks) {
    VL_NEEDS_PLAN(shared_engine());
    SimSession s(shared_engine());
    s.type("Hi ghbd");
    s.push(InputEvent::FixWord{});
    s.key_text("tn. ok");
    s.run();
    EXPECT_EQ(s.text(), "Hi привет. ok");
    EXPECT_TRUE(s.platform.logged("manual_word"));
    EXPECT_EQ(s.tracker.word, "ok");  // the characters after the word were handled as typed
    s.type(" ");
    EXPECT_EQ(s.text(), "Hi привет. ok ");
}

// ---------------------------------------------------------------------------------------
// A Backspace into a slow-field fix that never reached the field

TEST(TrackerSlow, BackspaceIntoAnUnappliedLetterFixEditsTheTypedWord) {
    VL_NEEDS_PLAN(shared_engine());
    SimSession s(shared_engine());
    s.platform.current().slow = true;
    s.type("Ok z ghbdtn ");
    s.key_backspace();
    s.run();
    EXPECT_FALSE(s.tracker.postponed);
    s.platform.edit_records.clear();
    s.type("v ");
    s.idle(400);
    // The word the user edited is the typed one, and as typed it is a wrong-layout word.
    EXPECT_EQ(s.text(), "Ok z приветм ");
    ASSERT_FALSE(s.platform.edit_records.empty());
    EXPECT_EQ(s.platform.edit_records.front(), (SimEditRecord{EditKind::own, "ghbdtn", "ghbdtnv"}));
    for (const auto& r : s.platform.edit_records) EXPECT_NE(r.typed, "приветv");
}

}  // namespace
}  // namespace vl
