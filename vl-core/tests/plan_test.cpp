#include "vl-core/src/plan.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "vl-core/sim/sim_platform.h"
#include "vl-core/src/engine.h"
#include "vl-core/tests/support/dict_fixture.h"
#include "vl-core/tests/support/plan_fixture.h"

namespace vl {
namespace {

constexpr std::uint32_t kAllOn = 0x01010101;
constexpr std::uint32_t kAllOff = 0x01000000;  // level medium, every switch off
constexpr std::uint32_t kNoTypos = 0x01010001;
constexpr std::uint32_t kNoCapital = 0x01000101;

Engine engine_with(std::uint32_t options) {
    Engine e = test::dictionary_engine();
    e.learned_fixes.emplace("teh", "the");
    e.personal_words.insert("кошка");
    set_options(e, options);
    return e;
}

const Engine& default_engine() {
    static const Engine e = engine_with(kAllOn);
    return e;
}

struct PlanCase {
    const char* word;
    bool start;
    const char* previous;
    const char* text;
    PlanKind kind;
    PlanReason reason;
};

void expect_plans(const Engine& e, const std::vector<PlanCase>& cases) {
    for (const PlanCase& c : cases) {
        const WordPlan p = plan_word(e, c.word, c.start, c.previous);
        EXPECT_EQ(p.text, c.text) << c.word << (c.start ? " at a sentence start" : "");
        EXPECT_EQ(plan_kind_name(p.kind), plan_kind_name(c.kind)) << c.word;
        EXPECT_EQ(plan_reason_name(p.reason), plan_reason_name(c.reason)) << c.word;
    }
}

using K = PlanKind;
using R = PlanReason;

TEST(PlanWord, Decisions) {
    expect_plans(default_engine(), {
        // Wrong layout, both ways; the capital rides on the conversion at a sentence start.
        {"ghbdtn", false, "", "привет", K::layout, R::layout},
        {"ghbdtn", true, "", "Привет", K::layout, R::layout},
        {"руддщ", false, "", "hello", K::layout, R::layout},
        {"Ghbвет", false, "", "Привет", K::layout, R::layout},
        // Brackets are no keys of the map and stay; the comma key is б on the Russian layout.
        {"(ghbdtn),", false, "", "(привет)б", K::layout, R::layout},
        // Converted, then typo-fixed: приветт -> привет.
        {"ghbdtnn", false, "", "привет", K::layout, R::typo},
        // Words in capitals and inner capitals are never converted.
        {"HELLO", false, "", "HELLO", K::none, R::name},
        {"HELLO", true, "", "HELLO", K::none, R::known},
        {"ПРИВЕТ", false, "", "ПРИВЕТ", K::none, R::name},
        {"McDonald", false, "", "McDonald", K::none, R::name},
        // A technical word typed correctly stays; typed on the Russian layout it converts.
        {"kubernetes", false, "", "kubernetes", K::none, R::known},
        {"лгиуктуеуы", false, "ru", "kubernetes", K::layout, R::layout},
        // Learned pairs, with the capital of the typed word or of the sentence start.
        {"teh,", false, "", "the,", K::typo, R::learned},
        {"Teh", false, "", "The", K::typo, R::learned},
        {"teh", true, "", "The", K::typo, R::learned},
        // Stuck Shift.
        {"HEllo", false, "", "Hello", K::typo, R::stuck_shift},
        {"CDs", false, "", "CDs", K::none, R::name},
        {"HEllp", false, "", "HEllp", K::none, R::name},  // Hellp is unknown: no typo fix either
        // A capital inside a sentence is a name; at a sentence start the word is fixed.
        {"Hellp", false, "", "Hellp", K::none, R::name},
        {"Hellp", true, "", "Hello", K::typo, R::typo},
        {"hellp", false, "", "hello", K::typo, R::typo},
        // Sentence-start capital.
        {"hello", true, "", "Hello", K::cap, R::cap},
        {"Hello", true, "", "Hello", K::none, R::known},
        {"hello", false, "", "hello", K::none, R::known},
        {"zzqx", false, "", "zzqx", K::none, R::unknown},
        // Digits and user words are never touched.
        {"2024", true, "", "2024", K::none, R::digit},
        {"win10", false, "", "win10", K::none, R::digit},
        {"кошками", false, "", "кошками", K::none, R::personal},
        // A repeated letter blocks the layout (nnnn would read as тттт).
        {"nnnn", false, "", "nnnn", K::none, R::repeat},
        // Two runs of letters: only the layout decision applies.
        {"don't", false, "", "don't", K::none, R::unknown},
        {"hi-fi", false, "", "hi-fi", K::none, R::unknown},
        {"teh-teh", false, "", "teh-teh", K::none, R::unknown},
        {"", true, "", "", K::none, R::unknown},
        {"...", true, "", "...", K::none, R::unknown},
    });
}

// The keys , . ; ' [ ] are the letters б ю ж э х ъ on the Russian layout: the punctuation
// next to a word typed on the wrong layout is part of the typed letters, and the other
// reading is judged by its own letters.
TEST(PlanWord, PunctuationKeysAtTheWordEdges) {
    expect_plans(default_engine(), {
        {"нщгб", false, "", "you,", K::layout, R::layout},
        {"акшутвю", false, "", "friend.", K::layout, R::layout},
        {"ьуб", false, "", "me,", K::layout, R::layout},
        {"Ерфтл", true, "", "Thank", K::layout, R::layout},
        {",eltn/", false, "", "будет.", K::layout, R::layout},
        {",eltn/", true, "", "Будет.", K::layout, R::layout},
        {";bk/", false, "", "жил.", K::layout, R::layout},
        // Converted through the typo weighing, then typo-fixed: будетт -> будет.
        {",eltnn/", false, "", "будет.", K::layout, R::typo},
        // A known Russian word stays unless the word before it was English.
        {"шею", false, "ru", "шею", K::none, R::known},
        {"шею", true, "", "Шею", K::cap, R::cap},
        {"шею", false, "", "шею", K::none, R::known},
        {"шею", false, "en", "it.", K::layout, R::layout},
        // English typed correctly next to punctuation stays.
        {"hello,", false, "", "hello,", K::none, R::known},
        {"you.", false, "ru", "you.", K::none, R::known},
        {"friend;", false, "", "friend;", K::none, R::known},
        // An apostrophe is the key of э.
        {"шеэы", false, "", "it's", K::layout, R::layout},
        {"it's", false, "", "it's", K::none, R::unknown},  // two runs of letters, as don't
    });
}

const Engine& running_engine() {
    static const Engine e = [] {
        Engine x = test::running_text_engine();
        set_options(x, kAllOn);
        return x;
    }();
    return e;
}

TEST(PlanWord, KeysThatAreLettersOrMarksOnTheOtherLayout) {
    expect_plans(running_engine(), {
        // "." is the ю key: a Latin word holding it converts when that reading is a word.
        {"k.,k.", false, "", "люблю", K::layout, R::layout},
        {"ltkf.", false, "", "делаю", K::layout, R::layout},
        {"k.lb", false, "", "люди", K::layout, R::layout},
        // Otherwise the dot is the sentence mark after the word before it.
        {"ghbdtn.", false, "", "привет.", K::layout, R::layout},
        {"end.", false, "", "end.", K::none, R::known},
        {"end.", true, "", "End.", K::cap, R::cap},
        // A dot inside keeps the whole token as typed: no half judged on its own.
        {"e.g.", false, "", "e.g.", K::none, R::unknown},
        {"tcp.c,", false, "", "tcp.c,", K::none, R::unknown},
        {"mail.com", false, "", "mail.com", K::none, R::unknown},
        {"config.ini", false, "", "config.ini", K::none, R::unknown},
        // "?" is the comma key and "^" the colon key of the Russian layout.
        {"Ghbdtn?", false, "", "Привет,", K::layout, R::layout},
        {"crfpfk^", false, "", "сказал:", K::layout, R::layout},
        {"ok?", false, "", "ok?", K::none, R::known},
        {"ok?", true, "", "Ok?", K::cap, R::cap},
        // "^" "$" "&" "@" after a word that stays end no word: nothing changes.
        {"cmoe^", false, "", "cmoe^", K::none, R::unknown},
        // The Russian capitals Э Б Ю are the quote and angle-bracket keys: the English
        // letter core decides, its capitals included.
        {"ЭНщг", false, "", "\"You", K::layout, R::layout},
        {"вщпЭ", false, "", "dog\"", K::layout, R::layout},
        {"БошьЮ", false, "", "<jim>", K::layout, R::layout},
        {"ЭФтвкуцэы", false, "", "\"Andrew's", K::layout, R::layout},
        // The other way, a shifted key before the letters is the capital of the Russian
        // layout, and the backquote key ё, when the whole is a known word.
        {"\"njn", false, "", "Этот", K::layout, R::layout},
        {"{jhjij", false, "", "Хорошо", K::layout, R::layout},
        {"dc`", false, "", "всё", K::layout, R::layout},
        {"x`nrjcnm", false, "", "чёткость", K::layout, R::layout},
        {"t`?", false, "", "её,", K::layout, R::layout},
        // English letters keep their quote, and "to`" is ещё only inside Russian text.
        {"\"you", false, "", "\"you", K::none, R::known},
        {"to`", false, "ru", "ещё", K::layout, R::layout},
        {"to`", false, "en", "to`", K::none, R::known},
        {"`dog`", false, "", "`dog`", K::none, R::known},
        // Possessives and contractions are known through their stem.
        {"вщпэы", false, "", "dog's", K::layout, R::layout},
        {"вшвтэе", false, "", "didn't", K::layout, R::layout},
        // Э is also a Russian letter.
        {"Это", false, "", "Это", K::none, R::name},
        // Hyphenated words convert whole or stay whole.
        {"Rnj-nj", false, "", "Кто-то", K::layout, R::layout},
        {"xnj-yb,elm", false, "", "что-нибудь", K::layout, R::layout},
        {"gj-heccrb", false, "", "по-русски", K::layout, R::layout},
        {"по-русски", false, "", "по-русски", K::none, R::unknown},
        {"well-known", false, "", "well-known", K::none, R::unknown},
        {"\"nj-nj", false, "", "Это-то", K::layout, R::layout},
        {"\"rnj-nj", false, "", "\"кто-то", K::layout, R::layout},
        {"ghbdtn-world", false, "", "ghbdtn-world", K::none, R::unknown},
    });
}

TEST(WouldCorrect, KeysThatAreLettersOrMarks) {
    const Engine& e = running_engine();
    EXPECT_TRUE(would_correct(e, "ltkf.", ""));
    EXPECT_TRUE(would_correct(e, "Rnj-nj", ""));
    EXPECT_TRUE(would_correct(e, "ЭНщг", ""));
    EXPECT_FALSE(would_correct(e, "tcp.c,", ""));
    EXPECT_FALSE(would_correct(e, "well-known", ""));
    EXPECT_FALSE(would_correct(e, "cmoe^", ""));
}

// Typed through the tracker, the converted words keep the comma and the full stop.
TEST(PlanWord, SentenceTypedOnTheRussianLayoutComesBack) {
    sim::SimSession s(default_engine());
    s.type("Ерфтл нщгб ьн акшутвю ");
    EXPECT_EQ(s.text(), "Thank you, my friend. ");
    sim::SimSession r(default_engine());
    r.type("ghbdtn ;bk/ ");
    EXPECT_EQ(r.text(), "Привет жил. ");
}

TEST(PlanWord, Switches) {
    const Engine off = engine_with(kAllOff);
    expect_plans(off, {
        {"ghbdtn", true, "", "ghbdtn", K::none, R::off},
        {"hello", true, "", "hello", K::none, R::off},
        {"teh", false, "", "teh", K::none, R::off},
        {"2024", false, "", "2024", K::none, R::digit},
        {"кошками", false, "", "кошками", K::none, R::personal},
    });
    const Engine no_typos = engine_with(kNoTypos);
    expect_plans(no_typos, {
        {"teh", false, "", "teh", K::none, R::unknown},  // learned pairs need the typo switch
        {"HEllo", false, "", "HEllo", K::none, R::name},
        {"hellp", false, "", "hellp", K::none, R::unknown},
        {"ghbdtn", false, "", "привет", K::layout, R::layout},
        {"hello", true, "", "Hello", K::cap, R::cap},
    });
    const Engine no_capital = engine_with(kNoCapital);
    expect_plans(no_capital, {
        {"hello", true, "", "hello", K::none, R::known},
        {"teh", true, "", "the", K::typo, R::learned},
        {"Teh", true, "", "The", K::typo, R::learned},
        {"ghbdtn", true, "", "привет", K::layout, R::layout},
        {"Ghbdtn", false, "", "Привет", K::layout, R::layout},
    });
}

TEST(PlanWord, VowelHeuristicOnTinyRankLists) {
    const Engine e = test::heuristic_engine();
    expect_plans(e, {
        {"bkb", false, "", "или", K::layout, R::layout},
        {"ьн", false, "", "my", K::layout, R::layout},
        {"ghbdtn", false, "", "привет", K::layout, R::layout},
        {"rrf", false, "", "кка", K::layout, R::layout},
        {"rrrf", false, "", "rrrf", K::none, R::repeat},
        {"hello", false, "", "hello", K::none, R::known},
    });
}

TEST(WouldCorrect, FastAnswerBeforeEnter) {
    struct Case {
        const char* word;
        bool yes;
    };
    const std::vector<Case> cases = {
        {"2024", false},
        {"", false},
        {"...", false},
        {"кошками", false},  // personal
        {"ghbdtn", true},
        {"Ghbвет", true},
        {"hello", false},
        {"hellp", true},     // an English word missing from the word list
        {"Moscow", true},    // names are not told apart here
        {"хм", false},       // two letters the layout tests leave alone
        {"собакм", true},    // Cyrillic, known nowhere
        {"тттт", false},     // only in the rank list: whether it splits
        {"HEllp", true},     // stuck Shift, whatever the fixed form
        {"teh", true},
    };
    for (const Case& c : cases) EXPECT_EQ(would_correct(default_engine(), c.word, ""), c.yes) << c.word;

    const Engine no_typos = engine_with(kNoTypos);
    EXPECT_TRUE(would_correct(no_typos, "ghbdtn", ""));
    EXPECT_FALSE(would_correct(no_typos, "hellp", ""));
    EXPECT_FALSE(would_correct(no_typos, "teh", ""));

    // Without dictionaries only a learned pair counts.
    Engine bare = test::DictFixture{}.load();
    bare.learned_fixes.emplace("teh", "the");
    EXPECT_TRUE(would_correct(bare, "Teh", ""));
    EXPECT_FALSE(would_correct(bare, "hellp", ""));
    EXPECT_FALSE(would_correct(bare, "HEllp", ""));
}

TEST(WordStatus, KnownRankedOrUnknown) {
    struct Case {
        const char* word;
        const char* status;
    };
    const std::vector<Case> cases = {
        {"я", ""},        // one character
        {"abc1", ""},     // a digit
        {"Hello,", ""},   // word list
        {"кошками", ""},  // personal
        {"тттт", "~"},    // Russian rank list only
        {"ns", "~"},      // English rank list only
        {"zzqx", "?"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(word_status(default_engine(), c.word), c.status) << c.word;
}

TEST(WordLanguage, FromKnownWordsOfOneScript) {
    struct Case {
        const char* word;
        const char* previous;
        const char* language;
    };
    const std::vector<Case> cases = {
        {"привет", "", "ru"},  {"Привет,", "en", "ru"}, {"hello", "ru", "en"}, {"(The)", "", "en"},
        {"don't", "ru", "ru"}, {"Xyzzy", "en", "en"},   {"ghbdtn", "", ""},    {"", "ru", "ru"},
        {"2024", "en", "en"},  {"ghbвет", "en", "en"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(word_language(default_engine(), c.word, c.previous), c.language) << c.word;
}

TEST(LayoutLetterFix, OneLetterWordBeforeTheFixedWord) {
    const WordPlan russian{"привет", PlanKind::layout, PlanReason::layout};
    const WordPlan english{"hello", PlanKind::layout, PlanReason::layout};
    const WordPlan kept_english{"hello", PlanKind::none, PlanReason::known};
    auto letter = [](const char* text, bool start = false, bool after = false) {
        return std::optional<SingleLetter>(SingleLetter{text, 32, start, after, {}});
    };
    struct Case {
        std::optional<SingleLetter> letter;
        WordPlan plan;
        const char* fixed;
    };
    const std::vector<Case> cases = {
        {letter("z"), russian, "я"},
        {letter("f"), russian, "а"},
        {letter("d"), russian, "в"},
        {letter("t"), russian, ""},  // е is no one-letter word
        {letter("ш"), english, "I"},
        {letter("Ф"), english, "A"},
        {letter("ф"), english, "a"},
        {letter("ы"), english, ""},
        {letter("z"), english, ""},   // already in the plan's script
        {letter("я"), russian, ""},
        {letter("ш"), kept_english, ""},
        {letter("ш", true), kept_english, "I"},
        {letter("ш", false, true), kept_english, "I"},
        {letter("zz"), russian, ""},
        {std::nullopt, russian, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(layout_letter_fix(default_engine(), c.letter, c.plan), c.fixed)
            << (c.letter ? c.letter->text : "none") << " before " << c.plan.text;
}

TEST(TokenHelpers, SplitAffixes) {
    struct Case {
        const char* token;
        std::optional<std::vector<std::string>> parts;
    };
    const std::vector<Case> cases = {
        {"(ghbdtn),", std::vector<std::string>{"(", "ghbdtn", "),"}},
        {"привет", std::vector<std::string>{"", "привет", ""}},
        {"«Да»", std::vector<std::string>{"«", "Да", "»"}},
        {"don't", std::nullopt},
        {"hi-fi", std::nullopt},
        {"...", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<Affixes> a = split_affixes(c.token);
        ASSERT_EQ(a.has_value(), c.parts.has_value()) << c.token;
        if (a) {
            EXPECT_EQ(std::vector<std::string>({std::string(a->lead), std::string(a->core), std::string(a->tail)}),
                      *c.parts);
        }
    }
}

TEST(TokenHelpers, TripleLettersAndUpperLetters) {
    EXPECT_TRUE(has_triple_letter("sooo"));
    EXPECT_TRUE(has_triple_letter("SOoo"));
    EXPECT_TRUE(has_triple_letter("ёЁё"));
    EXPECT_FALSE(has_triple_letter("!!!"));
    EXPECT_FALSE(has_triple_letter("...a"));
    EXPECT_FALSE(has_triple_letter("aa"));
    EXPECT_FALSE(has_triple_letter("a.aa"));
    EXPECT_FALSE(has_triple_letter("111"));

    EXPECT_TRUE(is_upper_letter(U'A'));
    EXPECT_TRUE(is_upper_letter(U'Ё'));
    EXPECT_TRUE(is_upper_letter(U'É'));
    EXPECT_FALSE(is_upper_letter(U'a'));
    EXPECT_FALSE(is_upper_letter(U'1'));
    EXPECT_FALSE(is_upper_letter(U'.'));
    EXPECT_FALSE(is_upper_letter(U'\u01C5'));  // title case: its upper case differs
    EXPECT_FALSE(is_upper_letter(U'\u4E00'));  // no case at all
}

TEST(PlanNames, KindAndReasonTexts) {
    EXPECT_EQ(plan_kind_name(PlanKind::none), "none");
    EXPECT_EQ(plan_kind_name(PlanKind::layout), "layout");
    EXPECT_EQ(plan_kind_name(PlanKind::typo), "typo");
    EXPECT_EQ(plan_kind_name(PlanKind::cap), "cap");
    const std::vector<std::string> reasons = {"known", "unknown", "digit", "personal", "learned", "layout",
                                              "typo",  "stuck_shift", "cap", "name", "off", "repeat"};
    for (std::size_t i = 0; i < reasons.size(); ++i)
        EXPECT_EQ(plan_reason_name(static_cast<PlanReason>(i)), reasons[i]);
}

}  // namespace
}  // namespace vl
