// The tracker over a simulated field: typing, finishing words, fixes and their records.
#include <gtest/gtest.h>

#include <algorithm>

#include "vl-core/src/proofread_state.h"
#include "vl-core/src/text.h"
#include "vl-core/src/tracker.h"
#include "vl-core/src/tracker_steps.h"
#include "vl-core/tests/support/plan_fixture.h"
#include "vl-core/tests/support/tracker_fixture.h"

namespace vl {
namespace {

using sim::SimEditRecord;
using sim::SimSession;
using test::shared_engine;

std::vector<SimEditRecord> records_of(const SimSession& s, EditKind kind) {
    std::vector<SimEditRecord> out;
    for (const auto& r : s.platform.edit_records)
        if (r.kind == kind) out.push_back(r);
    return out;
}

TEST(TrackerTyping, PlainWordsAreFinishedButNotTouched) {
    SimSession s(shared_engine());
    s.type("hello world ");
    EXPECT_EQ(s.text(), "hello world ");
    EXPECT_TRUE(s.platform.sends.empty());
    EXPECT_EQ(s.tracker.sentence_words, 2u);
    EXPECT_EQ(records_of(s, EditKind::word),
              (std::vector<SimEditRecord>{{EditKind::word, "hello", "hello"}, {EditKind::word, "world", "world"}}));
    ASSERT_TRUE(s.tracker.last_word);
    EXPECT_EQ(s.tracker.last_word->text, "world");
    // The very first letter read the (empty) field and found a sentence start.
    EXPECT_TRUE(s.platform.logged("start_from_field"));
}

TEST(TrackerTyping, WordsWithoutLettersLeaveNoRecord) {
    SimSession s(shared_engine());
    s.type("2024 -- ");
    EXPECT_TRUE(s.platform.edit_records.empty());
}

TEST(TrackerTyping, SentenceStartAfterMarks) {
    struct Case {
        const char* text;
        bool starts;
    };
    const Case cases[] = {
        {"Mr. ", false},       // listed abbreviation
        {"see Dr. ", false},   // also mid-sentence
        {"the end. ", true},
        {"so what? ", true},
        {"x\n12. ", true},     // a list number at a line start
        {"at 12. ", false},    // the same inside a line
        {"wait. ", true},
        {"J. ", false},        // an initial
    };
    for (const auto& c : cases) {
        SimSession s(shared_engine());
        s.type(c.text);
        s.type("w");
        EXPECT_EQ(s.tracker.word_starts_sentence, c.starts) << c.text;
    }
}

// Keys that are letters or marks on the other layout stay with the word until the next
// character says which they are; hyphenated words go whole; addresses and paths stay.
const Engine& running_capital_engine() {
    static const Engine engine = [] {
        Engine e = test::running_text_engine();
        CorrectionOptions options;
        options.capital = true;
        set_options(e, pack_options(options));
        return e;
    }();
    return engine;
}

TEST(TrackerTyping, RunningTextWithKeysOfTheOtherLayout) {
    VL_NEEDS_PLAN(running_capital_engine());
    struct Case {
        const char* typed;
        const char* field;
        bool slow = false;
    };
    const Case cases[] = {
        {"Z k.,k. ", "Я люблю "},
        // A "." that became ю and a "?" that became a comma end no sentence.
        {"ltkf. vbh ", "Делаю мир "},
        {"Ghbdtn? vbh ", "Привет, мир "},
        {"ltkf. vbh ", "Делаю мир ", true},
        // A dot or "?" that stays ends the sentence as before.
        {"The end. ok ", "The end. Ok "},
        {"ok? ok ", "Ok? Ok "},
        {"ghbdtn. ok ", "Привет. Ok "},
        {"Rnj-nj ghbdtn ", "Кто-то привет "},
        {"The well-known dog ", "The well-known dog "},
        {"See /usr/lib/tcp.c, now ", "See /usr/lib/tcp.c, now "},
        {"Mail me@mail.com now ", "Mail me@mail.com now "},
        {"At 10:30 ok ", "At 10:30 ok "},
        // A shifted key before a word is its capital on the Russian layout, the backquote
        // key its ё; in English text they stay the marks they are.
        {"z crfpfk \"njn ", "Я сказал Этот "},
        {"z crfpfk \"njn vbh ", "Я сказал Этот мир ", true},
        {"\"njn ghbdtn ", "Этот привет "},
        {"vbh t` ", "Мир её "},
        {"vbh to`? vbh ", "Мир ещё, мир "},
        {"The dog said \"you ", "The dog said \"you "},
        {"The `dog` said ", "The `dog` said "},
    };
    for (const Case& c : cases) {
        SimSession s(running_capital_engine());
        s.platform.current().slow = c.slow;
        s.type(c.typed);
        s.idle(500);
        EXPECT_EQ(s.text(), c.field) << c.typed << (c.slow ? " (slow field)" : "");
    }
}

// Words typed ahead of a fix are retyped with it and planned as if just typed; marks and
// paths among them stay.
TEST(TrackerTyping, WordsTypedAheadOfAFixArePlannedToo) {
    VL_NEEDS_PLAN(running_capital_engine());
    const std::pair<const char*, const char*> cases[] = {
        {"ghbdtn ghbdtn ", "Привет привет "},
        {"ghbdtn ?vbh /usr/vbh ok? vbh", "Привет ?мир /usr/vbh ok? vbh"},
    };
    for (const auto& [typed, field] : cases) {
        SimSession s(running_capital_engine());
        s.key_text(typed);
        s.run();
        EXPECT_EQ(s.text(), field) << typed;
    }
}

TEST(TrackerTyping, BackspaceTakesBackTheKeptKey) {
    VL_NEEDS_PLAN(running_capital_engine());
    SimSession s(running_capital_engine());
    s.type("ltkf.");
    s.key_backspace();
    s.run();
    s.type(" ");
    EXPECT_EQ(s.text(), "Дела ");
}

TEST(TrackerTyping, FortyOneLettersDropTheWord) {
    SimSession s(shared_engine());
    s.type(std::string(41, 'a') + "bc ok ");
    ASSERT_EQ(s.platform.edit_records.size(), 1u);
    EXPECT_EQ(s.platform.edit_records[0].typed, "ok");

    SimSession forty(shared_engine());
    forty.type(std::string(40, 'a') + " ");
    ASSERT_EQ(forty.platform.edit_records.size(), 1u);
    EXPECT_EQ(forty.platform.edit_records[0].typed, std::string(40, 'a'));
}

TEST(TrackerTyping, ModifierHeldCharacterForgetsTheContext) {
    SimSession s(shared_engine());
    s.type("hel");
    s.platform.modifiers = true;
    s.type("l");
    s.platform.modifiers = false;
    EXPECT_TRUE(s.tracker.word.empty());
    EXPECT_TRUE(s.tracker.adopt_pending);
    EXPECT_FALSE(s.tracker.at_sentence_start);
    // "o" continues the field's "hell", which the tracker no longer knows: left alone; the
    // next word is its own again.
    s.type("o ok ");
    ASSERT_EQ(s.platform.edit_records.size(), 1u);
    EXPECT_EQ(s.platform.edit_records[0].typed, "ok");
}

TEST(TrackerTyping, SkippedCharactersOnlyUpdateLastChar) {
    SimSession s(shared_engine());
    s.type("ab");
    s.tracker.skip_chars = 2;
    s.tracker.word_to_learn = "word";
    s.type("cd");
    EXPECT_EQ(s.tracker.word, "ab");
    EXPECT_EQ(s.tracker.last_char, U'd');
    EXPECT_EQ(s.platform.learn_words, std::vector<std::string>{"word"});
    s.type("e");
    EXPECT_EQ(s.tracker.word, "abe");
}

TEST(TrackerTyping, EnterLetThroughRecordsButDoesNotFix) {
    SimSession s(shared_engine());
    s.type("hello\n");
    EXPECT_EQ(s.text(), "hello\n");
    EXPECT_EQ(records_of(s, EditKind::word), (std::vector<SimEditRecord>{{EditKind::word, "hello", "hello"}}));
    EXPECT_TRUE(s.platform.sends.empty());
    EXPECT_TRUE(s.tracker.at_sentence_start);
    EXPECT_TRUE(s.tracker.at_line_start);
    EXPECT_EQ(s.tracker.last_char, U'\n');
    EXPECT_FALSE(s.tracker.last_word);  // a line break cannot be backspaced into
}

// ---------------------------------------------------------------------------------------
// Backspace into a finished word and the undo regret

TEST(TrackerBackspace, ReopensTheLastWord) {
    SimSession s(shared_engine());
    s.type("привет ");
    s.key_backspace();
    s.run();
    ASSERT_TRUE(s.tracker.re_edited_word);
    EXPECT_EQ(s.tracker.re_edited_word->kept, 6u);
    s.key_backspace();
    s.run();
    EXPECT_EQ(s.tracker.re_edited_word->kept, 5u);
    s.platform.edit_records.clear();
    s.type("и ");
    EXPECT_EQ(s.text(), "привеи ");
    EXPECT_EQ(records_of(s, EditKind::own), (std::vector<SimEditRecord>{{EditKind::own, "привет", "привеи"}}));
    EXPECT_EQ(records_of(s, EditKind::word), (std::vector<SimEditRecord>{{EditKind::word, "привеи", "привеи"}}));
    EXPECT_FALSE(s.tracker.re_edited_word);
}

TEST(TrackerBackspace, WithinTheWordRestoresTheSentenceStart) {
    SimSession s(shared_engine());
    s.type("ab");
    EXPECT_TRUE(s.tracker.word_starts_sentence);
    EXPECT_FALSE(s.tracker.at_sentence_start);
    s.key_backspace();
    s.key_backspace();
    s.run();
    EXPECT_TRUE(s.tracker.word.empty());
    EXPECT_TRUE(s.tracker.at_sentence_start);
}

// The state an undo leaves: the field shows the typed word again and remembers the pair.
void after_undo(SimSession& s) {
    s.platform.current().text = U"ghbdtn ";
    s.platform.current().caret = 7;
    s.tracker.field_identity = s.platform.judge_focus().identity;
    s.tracker.field_ok = true;
    s.tracker.adopt_pending = false;
    s.tracker.undone_pair = UndonePair{"ghbdtn", "привет"};
    s.tracker.last_word = LastWord{"ghbdtn", U' '};
    s.tracker.last_fix.reset();
    s.platform.edit_records.clear();
}

TEST(TrackerBackspace, RetypingAnUndoneFixIsARegret) {
    SimSession s(shared_engine());
    after_undo(s);
    for (int i = 0; i < 7; ++i) s.key_backspace();  // the terminator, then six letters
    s.type("привет ");
    EXPECT_EQ(s.text(), "привет ");
    EXPECT_EQ(records_of(s, EditKind::own), (std::vector<SimEditRecord>{{EditKind::own, "ghbdtn", "привет"}}));
    EXPECT_TRUE(s.platform.logged("undo_regret"));
}

TEST(TrackerBackspace, OneBackspaceTooManyDropsTheReopenedWord) {
    SimSession s(shared_engine());
    after_undo(s);
    for (int i = 0; i < 8; ++i) s.key_backspace();
    s.type("привет ");
    EXPECT_TRUE(records_of(s, EditKind::own).empty());
    EXPECT_FALSE(s.platform.logged("undo_regret"));
}

TEST(TrackerBackspace, ReopenedWordTypedBackUnchangedIsNoEdit) {
    SimSession s(shared_engine());
    s.type("hello ");
    s.key_backspace();
    s.key_backspace();
    s.type("o ");
    EXPECT_TRUE(records_of(s, EditKind::own).empty());
}

TEST(TrackerBackspace, RecentFixIsLeftToTheRuntime) {
    SimSession s(shared_engine());
    s.type("hello ");
    s.tracker.last_fix = LastFix{"hello", "hello", " ", s.platform.now, PlanKind::typo};
    s.platform.now += 3000;
    handle_event(s.engine, s.tracker, s.platform, InputEvent::Key{EditKey::Backspace});
    EXPECT_FALSE(s.tracker.re_edited_word);
    EXPECT_TRUE(s.tracker.last_word);
    s.platform.now += 2001;  // now past the undo window
    handle_event(s.engine, s.tracker, s.platform, InputEvent::Key{EditKey::Backspace});
    EXPECT_TRUE(s.tracker.re_edited_word);
}

// Each character as its own key, "\b" as Backspace, each handled before the next.
void type_keys(SimSession& s, const char* keys) {
    for (char32_t ch : code_points(keys)) {
        if (ch == U'\b')
            s.key_backspace();
        else
            s.key_text(to_utf8(ch));
        s.run();
    }
}

// The shifted key before a word goes with that word only while it stands there: a
// Backspace that takes it away, or a word typed elsewhere, leaves the word on its own.
TEST(TrackerTyping, TheLeadKeyGoesOnlyWithTheWordRightAfterIt) {
    VL_NEEDS_PLAN(running_capital_engine());
    const std::pair<const char*, const char*> cases[] = {
        {"vbh \"nj ", "Мир Это "},
        {"vbh \"\bnj ", "Мир то "},
        {"vbh \"n\b\bnj ", "Мир то "},
        {"vbh \" nj ", "Мир \" то "},
    };
    for (const auto& [typed, field] : cases) {
        SimSession s(running_capital_engine());
        type_keys(s, typed);
        EXPECT_EQ(s.text(), field) << typed;
    }
    // A click between them: the caret may stand anywhere now.
    SimSession s(running_capital_engine());
    type_keys(s, "vbh \"");
    s.click();
    s.run();
    type_keys(s, "nj ");
    EXPECT_EQ(s.text(), "Мир \"то ");
}

// Backspace over what began a sentence start (the mark, the space after it, a line
// break) takes the start away again: the next letter, also inside the word being typed
// again, gets no capital. With the text before the caret known (the field read, or the
// tracked text of proofreading) the start is worked out again from it; unknown, it is
// simply dropped. "\b" is Backspace.
TEST(TrackerBackspace, OverASentenceEndTakesTheStartAway) {
    static const Engine engine = test::tracker_engine(/*capital=*/true);
    struct Case {
        const char* typed;
        const char* known;    // the field afterwards with the text before the caret known
        const char* unknown;  // with neither the field nor the tracked text to tell
    };
    const Case cases[] = {
        {"i went home today. \b\b\b\bay. ", "I went home today. ", "I went home today. "},
        {"Hello there. \b\b\bre we go ", "Hello therre we go ", "Hello therre we go "},
        {"Ok. \b\b k ", "Ok k ", "Ok k "},
        {"я пошол домой сегодня. \b\b\b\b\b\b\b\b\bзавтра. ", "Я пошол домой завтра. ",
         "Я пошол домой завтра. "},
        {"so what? \b\b yes ", "So what yes ", "So what yes "},
        {"wow! \b\b now ", "Wow now ", "Wow now "},
        {"one\n\b two ", "one two ", "one two "},
        // Still a sentence start after the Backspace: known, it stays.
        {"the end.  \bnext ", "The end. Next ", "The end. next "},
        {"the end. x\bnext ", "The end. Next ", "The end. Next "},
    };
    enum Mode { field_read, tracked_text, nothing_known };
    for (const Case& c : cases) {
        for (Mode mode : {field_read, tracked_text, nothing_known}) {
            SCOPED_TRACE(std::string(c.typed) + " mode " + std::to_string(mode));
            SimSession s(engine);
            s.platform.current().readable = mode == field_read;
            if (mode == tracked_text) set_proofreading_enabled(s.tracker.proofread, s.platform, true);
            type_keys(s, c.typed);
            EXPECT_EQ(s.text(), mode == nothing_known ? c.unknown : c.known);
        }
    }
}

// Backspacing over a sentence end into the word before it: that word's record went with
// the space after the mark, so the letters before the caret are taken from the known text
// and the word typed on is judged whole ("ther" + "re"). Unknown text reopens nothing.
TEST(TrackerBackspace, BackIntoTheWordBeforeAMarkJudgesItWhole) {
    static const Engine engine = test::tracker_engine(/*capital=*/true);
    struct Case {
        const char* typed;
        const char* reopened;  // none: nullptr
    };
    const Case cases[] = {
        {"Hello there. \b\b\b", "ther"},
        {"Hello there. \b\b", "there"},
        {"Hello there. \b", nullptr},       // the caret stands after the mark
        {"so what? \b\b\b\b", "wh"},
        {"one\n\b", "one"},
        {"the end.  \b", nullptr},          // after a space
    };
    for (const Case& c : cases) {
        for (bool readable : {true, false}) {
            SCOPED_TRACE(std::string(c.typed) + (readable ? " read" : " unread"));
            SimSession s(engine);
            s.platform.current().readable = readable;
            type_keys(s, c.typed);
            if (!readable || !c.reopened) {
                EXPECT_FALSE(s.tracker.re_edited_word);
                continue;
            }
            ASSERT_TRUE(s.tracker.re_edited_word);
            EXPECT_EQ(text_with_pending(s.tracker, "re"), std::string(c.reopened) + "re");
        }
    }
}

// ---------------------------------------------------------------------------------------
// Keys, clicks and fields

TEST(TrackerContext, ArrowKeyMakesTheNextLetterReadTheField) {
    SimSession s(shared_engine());
    s.type("the end of");
    s.key(EditKey::Left);
    s.run();
    EXPECT_TRUE(s.tracker.adopt_pending);
    s.platform.correction_log.clear();
    s.type("x");
    EXPECT_TRUE(s.platform.logged("inside_from_field"));
    EXPECT_FALSE(s.tracker.word_starts_sentence);
}

TEST(TrackerContext, FieldTextDecidesTheSentenceStart) {
    struct Case {
        const char* before;
        const char* code;
        bool starts;
    };
    const Case cases[] = {
        {"Done. ", "start_from_field", true},
        {"the end of ", "inside_from_field", false},
        {"", "start_from_field", true},
    };
    for (const auto& c : cases) {
        SimSession s(shared_engine());
        s.platform.current().text = utf8_to_u32(c.before);
        s.platform.current().caret = s.platform.current().text.size();
        s.click();
        s.type("h");
        EXPECT_TRUE(s.platform.logged(c.code)) << c.before;
        EXPECT_EQ(s.tracker.word_starts_sentence, c.starts) << c.before;
    }
}

TEST(TrackerContext, FieldAlreadyShowingTheTypedLettersIsCut) {
    // The field shows the letter and two more queued ones before the tracker sees them.
    SimSession s(shared_engine());
    s.platform.current().text = U"Done. ";
    s.platform.current().caret = 6;
    s.key_text("abc");  // all three reach the field; their events wait
    s.run();
    EXPECT_TRUE(s.platform.logged("start_from_field"));
    EXPECT_TRUE(s.tracker.word_starts_sentence);

    // Not shown yet: nothing matches and the whole text is used.
    SimSession t(shared_engine());
    t.platform.current().text = U"Done. ";
    t.platform.current().caret = 6;
    t.push(InputEvent::Char{U'a'});
    t.run();
    EXPECT_TRUE(t.platform.logged("start_from_field"));
}

TEST(TrackerContext, ClickAfterEnterKeepsTheLineStart) {
    SimSession s(shared_engine());
    s.type("hello\n");
    s.click();
    s.run();
    EXPECT_FALSE(s.tracker.adopt_pending);
    EXPECT_TRUE(s.tracker.at_sentence_start);
    const auto reads = s.platform.correction_log.size();
    s.type("w");
    EXPECT_EQ(s.platform.correction_log.size(), reads);  // the field was not read
    EXPECT_TRUE(s.tracker.word_starts_sentence);

    SimSession t(shared_engine());
    t.type("hello ");
    t.click();
    t.run();
    EXPECT_TRUE(t.tracker.adopt_pending);
    EXPECT_FALSE(t.tracker.at_sentence_start);
}

TEST(TrackerContext, FocusChangeInsideAWordStartsANewWord) {
    SimSession s(shared_engine());
    std::size_t b = s.platform.add_field();
    s.type("hel");
    s.platform.focus(b);
    s.type("lo ");
    ASSERT_EQ(s.platform.edit_records.size(), 1u);
    EXPECT_EQ(s.platform.edit_records[0].typed, "lo");
    EXPECT_EQ(s.tracker.field_identity, "0x200|0x201");
}

TEST(TrackerContext, EachFieldRemembersItsSentenceState) {
    SimSession s(shared_engine());
    std::size_t a = 0, b = s.platform.add_field();
    s.type("Hello. ");
    s.platform.focus(b);
    s.type("one");
    EXPECT_TRUE(s.tracker.word_starts_sentence);  // a new field counts as a sentence start
    s.type(" two ");
    s.platform.focus(a);
    s.type("x");
    EXPECT_TRUE(s.tracker.word_starts_sentence);  // taken back from A's memory
    EXPECT_EQ(s.tracker.field_sentence_starts.at("0x200|0x201"), false);
}

TEST(TrackerContext, FieldMemoryStartsAgainAtSixtyFourFields) {
    SimSession s(shared_engine());
    // The first change stores the tracker's initial (empty) identity; the memory is full
    // after 64 changes, so the 65th empties it before storing the field just left.
    for (int i = 0; i < 65; ++i) {
        s.platform.focus(s.platform.add_field());
        s.type("w ");
    }
    EXPECT_EQ(s.tracker.field_sentence_starts.size(), 1u);
}

TEST(TrackerContext, ResetDropsWordAndPostponedRun) {
    SimSession s(shared_engine());
    s.type("hel");
    s.tracker.postponed = PostponedRun{{U'a'}, {PostponedFix{"a", "b", " ", 0, false, PlanKind::typo}}};
    s.tracker.fix_due_at = 5;
    s.push(InputEvent::Reset{});
    s.run();
    EXPECT_TRUE(s.tracker.word.empty());
    EXPECT_FALSE(s.tracker.postponed);
    EXPECT_FALSE(s.tracker.fix_due_at);
    EXPECT_EQ(s.tracker.skipped_count, 1u);
    EXPECT_TRUE(s.platform.logged("skipped_slow_field"));
    EXPECT_TRUE(s.tracker.adopt_pending);
}

TEST(TrackerContext, BreakKeysTheTrackerTookAreNeverLost) {
    // Until the line-break step is complete, a taken Enter is still typed.
    SimSession s(shared_engine());
    s.type("hello");
    s.push(InputEvent::BreakEnter{});
    s.run();
    EXPECT_EQ(s.text(), "hello\n");
}

// ---------------------------------------------------------------------------------------
// Applying fixes (need the real word plan)

TEST(TrackerFix, WrongLayoutWordIsRetyped) {
    VL_NEEDS_PLAN(shared_engine());
    SimSession s(shared_engine());
    s.platform.now = 1234;
    s.type("ghbdtn ");
    EXPECT_EQ(s.text(), "привет ");
    ASSERT_EQ(s.platform.sends.size(), 1u);
    EXPECT_EQ(s.platform.sends[0].backspaces, 7u);
    EXPECT_EQ(s.platform.sends[0].text, "привет ");
    ASSERT_EQ(s.platform.layout_switches.size(), 1u);
    EXPECT_EQ(s.platform.layout_switches[0].layout, "00000419");
    EXPECT_TRUE(s.platform.logged("applied_layout"));
    ASSERT_TRUE(s.tracker.last_fix);
    EXPECT_EQ(s.tracker.last_fix->typed, "ghbdtn");
    EXPECT_EQ(s.tracker.last_fix->became, "привет");
    EXPECT_EQ(s.tracker.last_fix->terminator, " ");
    EXPECT_EQ(s.tracker.last_fix->applied_at, 1234u);
    EXPECT_EQ(s.tracker.last_fix->kind, PlanKind::layout);
    EXPECT_EQ(s.tracker.applied_count, 1u);
    EXPECT_EQ(s.tracker.previous_language, "ru");
    EXPECT_EQ(s.platform.edit_records,
              (std::vector<SimEditRecord>{{EditKind::dict, "ghbdtn", "привет"}, {EditKind::word, "привет", "привет"}}));
    // The next character drops the LastFix.
    s.type("v");
    EXPECT_FALSE(s.tracker.last_fix);
}

TEST(TrackerFix, OneLetterWordIsConvertedWithTheNextWord) {
    VL_NEEDS_PLAN(shared_engine());
    SimSession s(shared_engine());
    s.type("z ghbdtn ");
    EXPECT_EQ(s.text(), "я привет ");
    ASSERT_EQ(s.platform.sends.size(), 1u);
    EXPECT_EQ(s.platform.sends[0].backspaces, 9u);
    EXPECT_TRUE(s.platform.logged("applied_layout_letter"));
    ASSERT_TRUE(s.tracker.last_fix);
    EXPECT_EQ(s.tracker.last_fix->typed, "z ghbdtn");
    EXPECT_EQ(s.tracker.last_fix->became, "я привет");
    EXPECT_EQ(s.tracker.last_fix->kind, PlanKind::layout);
    EXPECT_TRUE(s.tracker.last_layout_fixed);
    EXPECT_EQ(s.platform.layout_switches.back().layout, "00000419");
}

TEST(TrackerFix, TypedAheadTextIsRetypedAndSkipped) {
    VL_NEEDS_PLAN(shared_engine());
    SimSession s(shared_engine());
    s.type("ghbdtn");
    s.key_text(" ab");  // "ab" reaches the field before the space is handled
    s.run();
    EXPECT_EQ(s.text(), "привет ab");
    ASSERT_EQ(s.platform.sends.size(), 1u);
    EXPECT_EQ(s.platform.sends[0].backspaces, 9u);
    EXPECT_EQ(s.platform.sends[0].text, "привет ab");
    EXPECT_EQ(s.tracker.word, "ab");
    EXPECT_EQ(s.tracker.skip_chars, 0u);
    EXPECT_FALSE(s.tracker.last_fix);  // an undo could not tell the ahead text apart
    s.type("c ");
    EXPECT_EQ(s.platform.edit_records.back().typed, "abc");
}

TEST(TrackerFix, InputAheadThatIsNotPlainRefusesTheFix) {
    VL_NEEDS_PLAN(shared_engine());
    struct Case {
        const char* name;
        std::vector<InputEvent> ahead;
        const char* field_gets;
    };
    const Case cases[] = {
        {"tab", {InputEvent::Key{EditKey::Tab}, InputEvent::Char{9}}, "\t"},
        {"queued key", {InputEvent::Key{EditKey::Left}}, ""},
        {"click", {InputEvent::Click{}}, ""},
        {"plus sign", {InputEvent::Char{U'+'}}, "+"},
    };
    for (const auto& c : cases) {
        SimSession s(shared_engine());
        s.type("ghbdtn");
        s.key_char(U' ');
        for (const auto& e : c.ahead) s.push(e);
        for (char32_t ch : utf8_to_u32(c.field_gets)) s.platform.type_into_field(ch);
        s.step();  // the space
        EXPECT_TRUE(s.platform.sends.empty()) << c.name;
        EXPECT_TRUE(s.platform.logged("skipped_input_ahead")) << c.name;
        EXPECT_EQ(s.text(), std::string("ghbdtn ") + c.field_gets) << c.name;
        EXPECT_EQ(s.tracker.skipped_count, 1u) << c.name;
        EXPECT_FALSE(s.tracker.last_fix) << c.name;
    }
}

TEST(TrackerFix, FocusMovedBeforeTheWordEndsSkipsTheFix) {
    VL_NEEDS_PLAN(shared_engine());
    SimSession s(shared_engine());
    std::size_t other = s.platform.add_field();
    s.type("ghbdtn");
    s.key_char(U' ');
    s.platform.focus(other);  // a window took the focus without a key or click
    const auto calls = s.platform.typed_ahead_calls;
    s.run();
    EXPECT_EQ(s.platform.field(0).all_text(), "ghbdtn ");
    EXPECT_TRUE(s.platform.field(other).text.empty());
    EXPECT_TRUE(s.platform.sends.empty());
    EXPECT_TRUE(s.platform.logged("skipped_context_changed"));
    EXPECT_EQ(s.platform.typed_ahead_calls, calls);
    // Only the word record: the fix never happened.
    EXPECT_EQ(s.platform.edit_records, (std::vector<SimEditRecord>{{EditKind::word, "ghbdtn", "ghbdtn"}}));
}

TEST(TrackerFix, ShortSendRecordsNoLastFix) {
    VL_NEEDS_PLAN(shared_engine());
    SimSession s(shared_engine());
    s.type("ghbdtn");
    s.platform.send_budget = 9;  // 7 Backspaces and 2 of the 7 characters
    s.type(" ");
    EXPECT_EQ(s.text(), "пр");
    EXPECT_TRUE(s.platform.logged("send_partial_9_of_14"));
    EXPECT_FALSE(s.tracker.last_fix);  // an undo would erase text that never reached the field
    // A Backspace now is an ordinary one, not an undo.
    s.platform.send_budget.reset();
    s.platform.now += 500;
    s.key_backspace();
    s.run();
    EXPECT_EQ(s.text(), "п");
}

TEST(TrackerFix, CapitalIsRetypedButNotRemembered) {
    static const Engine engine = test::tracker_engine(/*capital=*/true);
    VL_NEEDS_PLAN(engine);
    SimSession s(engine);
    set_proofreading_enabled(s.tracker.proofread, s.platform, true);  // to see whether the pair is remembered
    s.type("привет ");
    EXPECT_EQ(s.text(), "Привет ");
    ASSERT_EQ(s.platform.sends.size(), 1u);
    EXPECT_EQ(s.platform.sends[0].backspaces, 7u);
    EXPECT_TRUE(s.platform.logged("applied_cap"));
    EXPECT_EQ(s.tracker.applied_count, 1u);
    EXPECT_FALSE(s.tracker.last_fix);
    EXPECT_TRUE(s.platform.layout_switches.empty());
    EXPECT_TRUE(s.tracker.proofread.recent_pairs.empty());
    EXPECT_EQ(s.platform.edit_records, (std::vector<SimEditRecord>{{EditKind::word, "Привет", "Привет"}}));
}

TEST(TrackerFix, NoPlanMeansNoFocusQueryAndNoHold) {
    SimSession s(shared_engine());
    s.type("hello");
    const auto calls = s.platform.typed_ahead_calls;
    s.type(" ");
    EXPECT_EQ(s.platform.typed_ahead_calls, calls);
    EXPECT_TRUE(s.platform.sends.empty());
}

TEST(TrackerFix, ReplaceInFieldReportsFailures) {
    SimSession s(shared_engine());
    s.type("abc");
    EXPECT_TRUE(replace_in_field(s.tracker, s.platform, "abc", "xyz", "xyz"));
    EXPECT_EQ(s.text(), "xyz");
    EXPECT_EQ(s.platform.layout_switches.back().layout, "00000409");

    s.platform.send_budget = 1;
    EXPECT_FALSE(replace_in_field(s.tracker, s.platform, "xyz", "abc", "abc"));
    EXPECT_EQ(s.platform.layout_switches.size(), 1u);

    // A slow field goes through Edit messages and never falls back to keys.
    SimSession slow(shared_engine());
    slow.platform.current().slow = true;
    slow.type("abc");
    EXPECT_FALSE(replace_in_field(slow.tracker, slow.platform, "zzz", "x", ""));
    EXPECT_TRUE(slow.platform.logged("skipped_slow_mismatch"));
    EXPECT_EQ(slow.tracker.skipped_count, 1u);
    EXPECT_TRUE(slow.platform.sends.empty());
    EXPECT_TRUE(replace_in_field(slow.tracker, slow.platform, "bc", "xy", ""));
    EXPECT_EQ(slow.text(), "axy");
}

// ---------------------------------------------------------------------------------------
// Word-status window

TEST(TrackerWordStatus, MarkedWordIsWrittenWithItsNeighbours) {
    SimSession s(shared_engine());
    s.tracker.diagnostics = true;
    s.platform.diagnostics = true;
    auto word = [&](const char* w, const char* marker = "", char32_t term = U' ') {
        log_word_status(s.tracker, s.engine, s.platform, w, term, marker);
    };
    for (const char* w : {"w1", "w2", "w3", "w4", "w5", "w6", "w7", "w8", "w9"}) word(w);
    EXPECT_TRUE(s.platform.diagnostics_log.empty());
    EXPECT_EQ(s.tracker.word_status_window.size(), 8u);
    word("фывап", "?");
    word("a");
    word("b");
    EXPECT_TRUE(s.platform.diagnostics_log.empty());
    word("c");
    ASSERT_EQ(s.platform.diagnostics_log.size(), 1u);
    EXPECT_EQ(s.platform.diagnostics_log[0], "w2 w3 w4 w5 w6 w7 w8 w9 фывап{?} a b c");
    EXPECT_TRUE(s.tracker.word_status_window.empty());

    word("x", ">y typo");
    word("end", "", U'\n');
    ASSERT_EQ(s.platform.diagnostics_log.size(), 2u);
    EXPECT_EQ(s.platform.diagnostics_log[1], "x{>y typo} end \u23CE");
}

// ---------------------------------------------------------------------------------------
// The simulated runtime behaves as the Windows one where the tracker relies on it

TEST(TrackerSim, TypedAheadShowsWaitingKeysAsMarks) {
    SimSession s(shared_engine());
    s.push(InputEvent::Char{U'a'});
    s.push(InputEvent::Key{EditKey::Left});
    s.push(InputEvent::Char{U'\u0436'});
    s.push(InputEvent::Click{});
    s.push(InputEvent::UndoFix{});
    s.push(InputEvent::Reset{});
    s.push(InputEvent::CtrlZ{});
    EXPECT_EQ(s.platform.typed_ahead(), "a\x01\u0436\x01\x01");
    EXPECT_TRUE(s.platform.input_held);
}

TEST(TrackerSim, TypeReplacementSendsBackspacesThenText) {
    SimSession s(shared_engine());
    s.platform.current().text = U"abcd";
    s.platform.current().caret = 3;
    const SendResult r = s.platform.type_replacement(2, "x\ty\u2028z\r\x01", true);
    EXPECT_EQ(s.text(), "ax\ty\nz\nd");  // U+2028 as Shift+Enter, CR and U+0001 left out
    EXPECT_EQ(r.built, 2u + 5u + 1u);
    EXPECT_TRUE(r.complete());
    EXPECT_TRUE(s.platform.input_held);
}

TEST(TrackerSim, WindowClassDecidesTheFieldKind) {
    struct Case {
        const char* cls;
        bool slow;
        bool edit;
    };
    const Case cases[] = {
        {"RichEditD2DPT", true, true},
        {"RICHEDITD2DPTX", true, true},
        {"RichEditD2D", false, true},
        {"RICHEDIT50W", false, true},
        {"Edit", false, true},
        {"Edit2", false, false},
        {"Chrome_RenderWidgetHostHWND", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_slow_control_class(c.cls), c.slow) << c.cls;
        EXPECT_EQ(is_edit_control_class(c.cls), c.edit) << c.cls;
        SimSession s(shared_engine());
        s.platform.current().class_name = c.cls;
        s.platform.judge_focus();
        EXPECT_EQ(s.platform.focused_field().slow, c.slow) << c.cls;
    }
}

TEST(TrackerSim, JudgementIsKeptForTwoSecondsInTheSameField) {
    SimSession s(shared_engine());
    s.platform.now = 5000;
    EXPECT_EQ(s.platform.judge_focus().identity, "0x100|0x101");
    s.platform.now = 6999;
    s.platform.judge_focus();
    EXPECT_EQ(s.platform.judge_count, 1u);
    s.platform.now = 4000;  // a clock reading earlier than the judgement keeps it too
    s.platform.judge_focus();
    EXPECT_EQ(s.platform.judge_count, 1u);
    s.platform.now = 7000;
    s.platform.judge_focus();
    EXPECT_EQ(s.platform.judge_count, 2u);
    s.platform.focus(s.platform.add_field());
    EXPECT_EQ(s.platform.judge_focus().identity, "0x200|0x201");
    EXPECT_EQ(s.platform.judge_count, 3u);
}

TEST(TrackerSim, TypedTextStaysOutOfTheEventLogOfPrivateFields) {
    for (bool plain : {true, false}) {
        SimSession s(shared_engine());
        s.platform.diagnostics = true;
        s.platform.current().plain = plain;
        s.type("ab");
        std::vector<std::string> chars;
        for (const auto& [name, data] : s.platform.events)
            if (name == "ch") chars.push_back(data);
        // The first character is logged before the field was ever judged: not plain yet.
        const std::vector<std::string> expected = plain ? std::vector<std::string>{"", "b"}
                                                        : std::vector<std::string>{"", ""};
        EXPECT_EQ(chars, expected) << plain;
    }
}

TEST(TrackerSim, CommandModifierBackspaceAndTabPassAsTheHookLetsThem) {
    SimSession s(shared_engine());
    s.type("hello wor");
    s.platform.modifiers = true;
    s.key_backspace();  // Ctrl+Backspace: a Reset, never an undo
    s.key_tab();        // Ctrl+Tab: let through without asking the tracker
    s.platform.modifiers = false;
    s.run();
    EXPECT_EQ(s.text(), "hello wo\t");
    EXPECT_TRUE(s.tracker.word.empty());
    EXPECT_TRUE(s.tracker.adopt_pending);
    EXPECT_FALSE(s.platform.logged("tab_pass_mods"));
}

}  // namespace
}  // namespace vl
