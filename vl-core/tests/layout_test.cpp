#include "vl-core/src/layout.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "vl-core/src/engine.h"
#include "vl-core/tests/support/dict_fixture.h"
#include "vl-core/tests/support/plan_fixture.h"

namespace vl {
namespace {

using test::DictFixture;

const Engine& dict_engine() {
    static const Engine e = test::dictionary_engine();
    return e;
}

const Engine& vowel_engine() {
    static const Engine e = test::heuristic_engine();
    return e;
}

struct LayoutCase {
    const char* word;
    const char* previous;
    bool convert;
};

// The fixture's ranks: English the 1, it 10, hello 100, note 200, vbh 400, rfr 500,
// ns 700 (rank list only), ox (word list only, position 4999); Russian и 1, не 3, как 5,
// ты 20, или 30, привет 300, тщеу 310, мир 400, яд 3100; ru_prefixes hold "ер" and "еру".
TEST(DecideLayout, DictionaryMode) {
    const std::vector<LayoutCase> cases = {
        // Russian typed on the English layout, not an English word: the Russian reading decides.
        {"ghbdtn", "", true},
        {"ghbdtn", "en", true},
        {"Ghbdtn", "", true},
        {"yt", "", true},    // не: two letters, a very common word
        {"zl", "", false},   // яд: two letters, rank 3100
        // Only in the English rank list: converts to a very common Russian word only.
        {"ns", "", true},    // ты
        {"vs", "", false},   // мы is no Russian word here
        // English typed on the Russian layout.
        {"руддщ", "", true},
        {"руддщ", "ru", true},
        {"ше", "", true},    // it, rank 10
        {"щч", "", false},   // ox, rank 5000
        {"еру", "", true},   // the
        {"еру", "ru", false},  // after a Russian word it may be the start of ерунда
        {"лгиуктуеуы", "ru", true},  // a technical word converts even after a Russian word
        {"kubernetes", "", false},   // and is never converted when typed correctly
        // Punctuation keys at the edges are letters of the other layout: the other
        // reading's own letters are looked up (you, friend, будет, жил).
        {"нщгб", "", true},
        {"нщгб", "ru", true},
        {"акшутвю", "", true},
        {",eltn/", "", true},
        {";bk/", "ru", true},
        {"hello,", "", false},
        {"шею", "", false},  // a known Russian word: the rank rules decide
        {"шею", "en", true},
        // Both readings known: ranks and the previous word decide.
        {"hello", "", false},
        {"rfr", "", true},    // как is far more common (gap 1.53)
        {"rfr", "en", false},
        {"rfr", "ru", true},
        {"vbh", "", false},   // мир, the same rank: gap 0
        {"vbh", "ru", true},
        {"vbh", "en", false},
        {"тщеу", "", false},  // note: a known Russian word converts only after an English word
        {"тщеу", "ru", false},
        {"тщеу", "en", true},
        // Never converted.
        {"HELLO", "", false},
        {"GHBDTN", "", false},
        {"ПРИВЕТ", "", false},
        {"РУДДЩ", "", false},
        {"McDonald", "", false},
        {"ghb2", "", false},
        {"g", "", false},
        {"ghbdtnghbdtnghbdtnghbdtnghbdtnx", "", false},  // 31 characters
        {"ghbвет", "", false},  // both scripts: the mixed-script repair's business
        {"...", "", false},
    };
    for (const LayoutCase& c : cases)
        EXPECT_EQ(decide_layout(dict_engine(), c.word, c.previous), c.convert) << c.word << " after '" << c.previous << "'";
}

TEST(DecideLayout, VowelHeuristicWhileRankListsAreTiny) {
    const std::vector<LayoutCase> cases = {
        {"ghbdtn", "", true},   // no Latin vowel; привет has Russian ones
        {"hello", "", false},   // a Latin vowel
        {"bkb", "", true},      // или
        {"g;f", "", true},      // пжа: the letter keys count
        {"ghb-", "", false},    // a character that is no key of the map
        {"руддщ", "", false},   // a small Russian vowel
        {"ьн", "", true},       // my: y is a vowel
        {"Ыщ", "", true},       // capital Ы is not in the vowel set; So has one
        {"ПРИВЕТ", "", false},
        {"ghb2", "", false},
    };
    for (const LayoutCase& c : cases)
        EXPECT_EQ(decide_layout(vowel_engine(), c.word, c.previous), c.convert) << c.word;
}

TEST(PreferByRank, GapAndPreviousLanguage) {
    const Engine& e = dict_engine();
    // The converted reading must be a word of the other language.
    EXPECT_FALSE(prefer_by_rank(e, "hello", "руддщ", true, "ru"));
    EXPECT_FALSE(prefer_by_rank(e, "привет", "ghbdtn", false, "en"));
    // Ranks 400 and 400: gap 0 converts only right after a word of the converted language.
    EXPECT_TRUE(prefer_by_rank(e, "vbh", "мир", true, "ru"));
    EXPECT_FALSE(prefer_by_rank(e, "vbh", "мир", true, ""));
    EXPECT_FALSE(prefer_by_rank(e, "мир", "vbh", false, ""));
    EXPECT_TRUE(prefer_by_rank(e, "мир", "vbh", false, "en"));
    // Gap 1.53 without a previous language converts English typing only.
    EXPECT_TRUE(prefer_by_rank(e, "rfr", "как", true, ""));
    EXPECT_FALSE(prefer_by_rank(e, "как", "rfr", false, ""));
}

TEST(PreferByScore, NeedsBigramTablesAndFourLetters) {
    DictFixture d;
    d.en = {"hello"};
    d.ru = {"привет"};
    for (int i = 0; i < 60; ++i) {
        d.bg_en.emplace_back("q" + std::to_string(i), -5.0);
        d.bg_ru.emplace_back("й" + std::to_string(i), -5.0);
    }
    d.bg_en.emplace_back("__FLOOR__", -10.0);
    d.bg_ru.emplace_back("__FLOOR__", -10.0);
    for (const char* pair : {"^п", "пр", "ри", "ив", "ве", "ет", "т$"}) d.bg_ru.emplace_back(pair, -1.0);
    const Engine e = d.load();

    // English ghbdtn scores the floor, -10; привет -1: a gain of 9.
    EXPECT_TRUE(prefer_by_score(e, "ghbdtn", "привет", false));
    EXPECT_FALSE(prefer_by_score(e, "привет", "ghbdtn", true));
    EXPECT_FALSE(prefer_by_score(e, "ghb", "при", false));  // three characters: never
    // Without bigram tables (the dictionary fixture has none) the answer is no.
    EXPECT_FALSE(prefer_by_score(dict_engine(), "ghbdtn", "привет", false));
}

TEST(FixMixedScript, RepairsOneSwitchOfScript) {
    struct Case {
        const char* word;
        std::optional<std::string> repaired;
    };
    const std::vector<Case> cases = {
        {"Ghbвет", "Привет"},
        {"ghbвет", "привет"},
        {"Ghbвет,", "Привет,"},  // converted whole, the comma would become б
        {"Ghbвет!", "Привет!"},
        {"рудlo", "hello"},      // Cyrillic first: towards English
        {"приdtn", "привет"},    // ghbdtn is no English word: the part after the switch is wrong
        {"heддщ", "hello"},
        {"ghbдщ", std::nullopt},  // neither придщ nor ghblo is a word
        {"abcабвxyz", std::nullopt},  // Latin again after the Cyrillic letters
        {"ghbdtn", std::nullopt},  // one script only
        {"yе", std::nullopt},      // не: shorter than 3 letters
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(fix_mixed_script(dict_engine(), c.word), c.repaired) << c.word;
}

TEST(IsTargetWord, RankListsAndForms) {
    DictFixture d;
    d.en = {"hello"};
    d.ru = {"привет"};
    d.forms = std::vector<FormEntry>{{"кошками", std::nullopt}};
    const Engine e = d.load();
    EXPECT_TRUE(is_target_word(e, "привет", true));
    EXPECT_TRUE(is_target_word(e, "(Привет),", true));
    EXPECT_TRUE(is_target_word(e, "Кошками", true));  // known to the forms dictionary only
    EXPECT_TRUE(is_target_word(e, "hello", false));
    EXPECT_FALSE(is_target_word(e, "hello", true));
    EXPECT_FALSE(is_target_word(e, "привет", false));
    EXPECT_FALSE(is_target_word(e, "по", true));  // letter core under 3 characters
}

TEST(WeighLayoutOrTypo, TheOtherReadingIsTheNearerTypo) {
    const Engine& e = dict_engine();
    // ghbdtnn reads as приветт, one letter from привет; nothing English is near ghbdtnn.
    EXPECT_TRUE(weigh_layout_or_typo(e, "ghbdtnn", ""));
    EXPECT_TRUE(weigh_layout_or_typo(e, "ghbdtnn", "en"));
    // Cyrillic typing is weighed only right after an English word.
    EXPECT_TRUE(weigh_layout_or_typo(e, "руддщщ", "en"));  // helloo
    EXPECT_FALSE(weigh_layout_or_typo(e, "руддщщ", ""));
    EXPECT_FALSE(weigh_layout_or_typo(e, "руддщщ", "ru"));
    // Refusals before any search.
    EXPECT_FALSE(weigh_layout_or_typo(e, "ghb", ""));      // under 4 characters
    EXPECT_FALSE(weigh_layout_or_typo(e, "GHBDTNN", ""));  // in capitals
    EXPECT_FALSE(weigh_layout_or_typo(e, "hello", ""));    // a known English word
    EXPECT_FALSE(weigh_layout_or_typo(e, "qwzx", ""));     // no Russian word near йцяч
    // The other reading is the letters of the whole word converted: the comma key
    // before "eltnn" is the б of будетт, the б after "акутв" the comma after frend.
    EXPECT_TRUE(weigh_layout_or_typo(e, ",eltnn/", ""));
    EXPECT_TRUE(weigh_layout_or_typo(e, "акутвб", "en"));
    EXPECT_FALSE(weigh_layout_or_typo(e, "акутвб", "ru"));
}

}  // namespace
}  // namespace vl
