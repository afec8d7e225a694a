#include "vl-core/src/typo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vl-core/src/dict.h"
#include "vl-core/src/engine.h"
#include "vl-core/src/text.h"
#include "vl-core/tests/support/dict_fixture.h"

namespace vl {
namespace {

using test::DictFixture;

constexpr std::uint32_t kLight = 0x00010101;
constexpr std::uint32_t kMedium = 0x01010101;
constexpr std::uint32_t kMax = 0x02010101;

// A word list of `total` lines (at least one more than the highest position) in which each
// given word sits at its 0-based position; every other line is a pad that no edit of a
// letter word can reach.
std::vector<std::string> ranked(const std::vector<std::pair<std::string, std::size_t>>& words, std::size_t total = 0) {
    std::size_t size = total;
    for (const auto& [w, pos] : words) size = std::max(size, pos + 1);
    std::vector<std::string> out;
    out.reserve(size);
    for (std::size_t i = 0; i < size; ++i) out.push_back(std::to_string(i % 10) + "pad" + std::to_string(i));
    for (const auto& [w, pos] : words) out[pos] = w;
    return out;
}

// Dictionaries present (English list over 1000 entries) with the given English and Russian lists.
Engine engine_with(std::vector<std::pair<std::string, std::size_t>> en,
                   std::vector<std::pair<std::string, std::size_t>> ru = {}, std::uint32_t options = kMedium) {
    DictFixture d;
    d.en_words = ranked(en, 1001);
    d.ru_words = ranked(ru, 200);
    Engine e = d.load();
    set_options(e, options);
    return e;
}

// ---------------------------------------------------------------------------------------
// Single edits

TEST(TypoCandidates, EditCosts) {
    struct Case {
        const char* typed;
        bool russian;
        double budget;
        bool expensive;
        const char* target;
        std::optional<double> cost;  // nullopt: not found
    };
    const Case cases[] = {
        {"helllo", false, 1.0, false, "hello", 0.5},  // one letter of a doubled pair
        {"cart", false, 1.0, false, "cat", 0.8},      // r lies next to t
        {"capt", false, 1.1, false, "cat", 1.1},      // p is next to neither a nor t
        {"capt", false, 1.0, false, "cat", std::nullopt},
        {"cst", false, 1.0, false, "cat", 0.7},           // neighbouring key
        {"gat", false, 1.0, false, "fat", 1.0},           // neighbouring key at the first letter
        {"cet", false, 1.0, false, "cat", 0.8},           // similar letter
        {"kat", false, 1.0, false, "cat", std::nullopt},  // similar first letter: 0.8 + 0.3
        {"kat", false, 1.1, false, "cat", 1.1},
        {"teh", false, 1.0, false, "the", 0.7},           // transposition
        {"cbt", false, 1.6, false, "cat", std::nullopt},  // any letter needs the expensive edits
        {"cbt", false, 1.6, true, "cat", 1.6},
        {"cbt", false, 1.5, true, "cat", std::nullopt},
        {"ct", false, 1.0, true, "cat", 1.0},  // insertion
        {"helo", false, 1.0, true, "hello", 1.0},  // inserting a letter beside an equal one
        {"cst", false, 1.6, true, "cat", 0.7},     // the any-letter pass leaves the neighbour's cost
        {"ct", false, 1.0, false, "cat", std::nullopt},
        {"кошшка", true, 1.0, false, "кошка", 0.5},
        {"елка", true, 1.0, false, "ёлка", 1.0},  // е lists ё among its neighbours
        {"кошкв", true, 1.0, false, "кошка", 0.7},
        {"кюшка", true, 1.6, true, "кошка", 1.6},
        {"кшка", true, 1.0, true, "кошка", 1.0},
    };
    const Engine e = engine_with({{"hello", 0}, {"cat", 1}, {"fat", 2}, {"the", 3}}, {{"кошка", 0}, {"ёлка", 1}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        CandidateMap known;
        const RankTable& words = c.russian ? e.ru_words : e.en_words;
        typo_candidates(e, c.typed, c.russian, 0.0, c.budget, &words, known, nullptr, c.expensive);
        const auto it = known.find(c.target);
        if (!c.cost) {
            EXPECT_EQ(it, known.end());
        } else {
            ASSERT_NE(it, known.end());
            EXPECT_DOUBLE_EQ(it->second, *c.cost);
        }
    }
}

TEST(TypoCandidates, BaseCostCountsAgainstTheBudget) {
    const Engine e = engine_with({{"cat", 0}});
    CandidateMap known;
    typo_candidates(e, "cst", false, 0.3, 1.0, &e.en_words, known, nullptr, false);
    ASSERT_EQ(known.count("cat"), 1u);
    EXPECT_DOUBLE_EQ(known["cat"], 1.0);
    known.clear();
    typo_candidates(e, "cst", false, 0.31, 1.0, &e.en_words, known, nullptr, false);
    EXPECT_TRUE(known.empty());
}

TEST(TypoCandidates, AllCandidatesTakeOnlyCheapEdits) {
    const Engine e = engine_with({{"cat", 0}});
    CandidateMap known;
    CandidateMap all;
    // "ct" -> "cat" is an insertion: known, but never a starting point of a second edit.
    typo_candidates(e, "ct", false, 0.0, 2.0, &e.en_words, known, &all, true);
    EXPECT_EQ(known.count("cat"), 1u);
    EXPECT_EQ(all.count("cat"), 0u);
    for (const auto& [text, cost] : all) EXPECT_LE(text.size(), 2u) << text;

    // "cbt" -> "cat" by any letter: likewise; the unknown cheap edits all go into `all`.
    known.clear();
    all.clear();
    typo_candidates(e, "cbt", false, 0.0, 2.0, &e.en_words, known, &all, true);
    EXPECT_EQ(known.count("cat"), 1u);
    EXPECT_EQ(all.count("cat"), 0u);
    EXPECT_EQ(all.count("bct"), 1u);   // transposition
    EXPECT_EQ(all.count("cvt"), 1u);   // neighbour of b
    EXPECT_EQ(all.count("cpt"), 1u);   // similar to b
    EXPECT_DOUBLE_EQ(all["ct"], 1.1);  // deletion
}

TEST(TypoCandidates, MapKeepsTheLowestCost) {
    CandidateMap m;
    EXPECT_TRUE(insert_if_cheaper(m, "слово", 1.0));
    EXPECT_FALSE(insert_if_cheaper(m, "слово", 1.0));
    EXPECT_FALSE(insert_if_cheaper(m, "слово", 1.2));
    EXPECT_TRUE(insert_if_cheaper(m, "слово", 0.7));
    EXPECT_DOUBLE_EQ(m["слово"], 0.7);
    EXPECT_EQ(splice_chars("при", "в", "ет"), "привет");
}

TEST(TypoCandidates, EmptyOrMissingWordListsKnowNothing) {
    DictFixture d;  // nothing written: empty lists, no forms
    const Engine e = d.load();
    CandidateMap known;
    CandidateMap all;
    typo_candidates(e, "кошкв", true, 0.0, 2.0, &e.ru_words, known, &all, true);
    typo_candidates(e, "кошкв", true, 0.0, 2.0, nullptr, known, nullptr, true);
    EXPECT_TRUE(known.empty());
    EXPECT_FALSE(all.empty());
}

// ---------------------------------------------------------------------------------------
// The search

TEST(TypoSuggestions, FindsTheWordWithItsScore) {
    const Engine e = engine_with({{"hello", 90}});
    const auto s = typo_suggestions(e, "helllo", false);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->text, "hello");
    EXPECT_DOUBLE_EQ(s->cost, 0.5);
    EXPECT_DOUBLE_EQ(s->score, 0.5 + 0.3 * 2.0);
}

// The typo replaces the last letter by its first keyboard neighbour (cost 0.7).
std::string last_letter_typo(const Engine& e, const std::string& word, bool russian) {
    std::u32string w = utf8_to_u32(word);
    const auto& lists = russian ? e.keyboard.ru_neighbours : e.keyboard.en_neighbours;
    w.back() = lists.at(w.back()).front();
    return u32_to_utf8(w);
}

TEST(TypoSuggestions, RankFloorsPerLevel) {
    struct Target {
        const char* word;
        std::size_t rank;
        bool russian;
        bool light, medium, max;  // found at each level
    };
    const Target targets[] = {
        {"apple", 24999, false, true, true, true},   {"brick", 25000, false, false, true, true},
        {"crane", 39999, false, false, true, true},  {"dwarf", 40000, false, false, false, true},
        {"eagle", 59999, false, false, false, true}, {"flute", 60000, false, false, false, false},
        {"кошка", 59999, true, true, true, true},    {"лампа", 60000, true, false, true, true},
        {"речка", 119999, true, false, true, true},  {"скала", 120000, true, false, false, true},
        {"тропа", 159999, true, false, false, true}, {"ветка", 160000, true, false, false, false},
    };
    DictFixture d;
    std::vector<std::pair<std::string, std::size_t>> en, ru;
    for (const Target& t : targets) (t.russian ? ru : en).emplace_back(t.word, t.rank);
    d.en_words = ranked(en);
    d.ru_words = ranked(ru);
    Engine e = d.load();
    for (const auto& [options, name] : {std::pair{kLight, "light"}, {kMedium, "medium"}, {kMax, "max"}}) {
        set_options(e, options);
        for (const Target& t : targets) {
            const std::string typed = last_letter_typo(e, t.word, t.russian);
            SCOPED_TRACE(std::string(name) + " " + typed);
            const bool expect = options == kLight ? t.light : options == kMedium ? t.medium : t.max;
            const auto s = typo_suggestions(e, typed, t.russian);
            ASSERT_EQ(s.has_value(), expect);
            if (s) {
                EXPECT_EQ(s->text, t.word);
            }
        }
    }
}

TEST(TypoSuggestions, ShortWords) {
    Engine e = engine_with({{"cat", 399}, {"dog", 400}, {"at", 0}});
    for (const std::uint32_t level : {kLight, kMedium, kMax}) {
        set_options(e, level);
        EXPECT_TRUE(typo_suggestions(e, "cst", false));   // rank 399 < 400
        EXPECT_FALSE(typo_suggestions(e, "dpg", false));  // rank 400
        EXPECT_FALSE(typo_suggestions(e, "aat", false));  // "at" is too short to propose
    }
}

TEST(TypoSuggestions, LongWordsAcceptCheapCandidatesOfAnyRank) {
    DictFixture d;
    d.en_words = ranked({{"keyboard", 100000}, {"database", 0}});
    Engine e = d.load();  // "kubernetes" is a technical word: 999999
    set_options(e, kMedium);
    const auto s = typo_suggestions(e, "keybosrd", false);  // a -> s, cost 0.7
    ASSERT_TRUE(s);
    EXPECT_EQ(s->text, "keyboard");
    EXPECT_FALSE(typo_suggestions(e, "kubernetrs", false));
    // A candidate equal to the word itself is never proposed.
    EXPECT_FALSE(typo_suggestions(e, "database", false));
}

TEST(TypoSuggestions, MarginAgainstRivals) {
    struct Case {
        const char* typed;
        std::vector<std::pair<std::string, std::size_t>> words;
        std::optional<std::string> answer;
    };
    // "hellp": hello by a neighbour (0.7). hellop by an insertion (1.0) shares "hell" and is
    // 0.3 dearer: no rival (a shared beginning must be within 0.25). gellp by a first-letter
    // neighbour (1.0) starts differently: a rival 0.31 behind, inside the margin 0.45.
    const Case cases[] = {
        {"hellp", {{"hello", 0}}, "hello"},
        {"hellp", {{"hello", 0}, {"hellop", 1}}, "hello"},
        {"hellp", {{"hello", 0}, {"gellp", 1}}, std::nullopt},
        {"hwllo", {{"hello", 0}, {"hallo", 1}}, std::nullopt},  // w -> a and w -> e alike
    };
    for (const Case& c : cases) {
        const Engine e = engine_with(c.words);
        SCOPED_TRACE(c.typed + std::string(" with ") + c.words.back().first);
        const auto s = typo_suggestions(e, c.typed, false);
        ASSERT_EQ(s.has_value(), c.answer.has_value());
        if (s) {
            EXPECT_EQ(s->text, *c.answer);
        }
    }
}

TEST(TypoSuggestions, SecondEdit) {
    Engine e = engine_with({{"window", 0}});
    set_options(e, kLight);
    EXPECT_FALSE(typo_suggestions(e, "wibdiw", false));  // two edits, light stops at one
    set_options(e, kMedium);
    const auto s = typo_suggestions(e, "wibdiw", false);  // n -> b and o -> i, 0.7 each
    ASSERT_TRUE(s);
    EXPECT_EQ(s->text, "window");
    EXPECT_DOUBLE_EQ(s->cost, 1.4);
}

TEST(TypoSuggestions, ExtraRussianPassAsksTheForms) {
    DictFixture d;
    d.ru_words = ranked({{"дом", 0}}, 200);
    d.forms = std::vector<FormEntry>{{"переходами", 100}, {"сборами", 100}};
    Engine e = d.load();
    set_options(e, kMedium);
    // Seven letters or more and nothing cheap in the word list: the forms decide.
    const auto s = typo_suggestions(e, "перкходами", true);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->text, "переходами");
    // Under seven letters the forms are not asked.
    EXPECT_FALSE(typo_suggestions(e, "сбораи", true));
}

// ---------------------------------------------------------------------------------------
// Cache

TEST(TypoCache, AnswersAreCachedByLevelLanguageAndWord) {
    Engine e = engine_with({{"hello", 0}});
    ASSERT_TRUE(typo_suggestions(e, "helllo", false));
    EXPECT_FALSE(typo_suggestions(e, "zzzzqq", false));
    EXPECT_EQ(e.typo_cache.size(), 2u);
    const auto none = e.typo_cache.lookup("medium en zzzzqq");
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);  // a none answer is cached too

    // The cache answers without searching: a planted answer comes back.
    e.typo_cache.store("medium en helllo", TypoSuggestion{"planted", 0.1, 0.2});
    EXPECT_EQ(typo_suggestions(e, "helllo", false)->text, "planted");
    // The other language is searched anew.
    EXPECT_FALSE(typo_suggestions(e, "helllo", true));
    EXPECT_EQ(e.typo_cache.size(), 3u);

    set_options(e, kMedium);  // same options: still emptied
    EXPECT_EQ(e.typo_cache.size(), 0u);
    EXPECT_EQ(typo_suggestions(e, "helllo", false)->text, "hello");
}

TEST(TypoCache, EmptiedBeforeAStoreAt64Entries) {
    Engine e = engine_with({});
    for (int i = 0; i < 64; ++i)
        typo_suggestions(e, "zq" + std::string(1, static_cast<char>('a' + i % 26)) + std::to_string(i), false);
    EXPECT_EQ(e.typo_cache.size(), 64u);
    typo_suggestions(e, "zqzq", false);
    EXPECT_EQ(e.typo_cache.size(), 1u);
}

// ---------------------------------------------------------------------------------------
// typo_suggestion: the bigram test

TEST(TypoSuggestion, BigramGain) {
    struct Case {
        const char* typed;
        std::uint32_t level;
        double floor;
        std::size_t table_lines;  // lines of each bigram file besides the floor
        bool accepted;
    };
    // "window" scores 0 on every pair; a typed word's unknown pairs score the floor.
    // wxndow: any letter (1.6), distance 1, two unknown pairs of seven: gain -2f/7.
    // wibdiw: two neighbours (1.4), distance 2, four unknown pairs: gain -4f/7.
    const Case cases[] = {
        {"wxndow", kMax, -0.8, 60, true},      // gain 0.23 >= 0.15
        {"wxndow", kMedium, -0.8, 60, false},  // gain 0.23 < 0.3
        {"wxndow", kMedium, -1.2, 60, true},   // gain 0.34
        {"wxndow", kMedium, -0.8, 49, true},   // 50 entries with the floor: no test
        {"wibdiw", kMedium, -0.8, 60, false},  // gain 0.46 < 0.7
        {"wibdiw", kMedium, -1.5, 60, true},   // gain 0.86
        {"windiw", kMedium, -20.0, 60, true},  // distance 1, cost 0.7: no test
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " floor " + std::to_string(c.floor));
        DictFixture d;
        d.en_words = ranked({{"window", 0}}, 1001);
        const char* known_pairs[] = {"^w", "wi", "in", "nd", "do", "ow", "w$"};
        d.bg_en.emplace_back("__FLOOR__", c.floor);
        for (const char* p : known_pairs) d.bg_en.emplace_back(p, 0.0);
        d.bg_ru.emplace_back("__FLOOR__", c.floor);
        for (std::size_t i = 0; d.bg_en.size() < c.table_lines + 1; ++i)
            d.bg_en.emplace_back("q" + std::to_string(i), 0.0);
        for (std::size_t i = 0; d.bg_ru.size() < c.table_lines + 1; ++i)
            d.bg_ru.emplace_back("я" + std::to_string(i), 0.0);
        Engine e = d.load();
        set_options(e, c.level);
        const auto s = typo_suggestion(e, c.typed, false);
        EXPECT_EQ(s.has_value(), c.accepted);
        if (s) {
            EXPECT_EQ(s->text, "window");
        }
    }
}

// ---------------------------------------------------------------------------------------
// fix_typo

TEST(FixTypo, GuardsAndSpecialWords) {
    Engine e = engine_with({{"hello", 0}, {"world", 1}}, {{"кошка", 0}});
    e.personal_words.insert("zebrq");
    const std::pair<const char*, const char*> cases[] = {
        {"dont", "don't"},  {"DONT", "don't"},  {"Dont", "don't"},  {"im", "I'm"},
        {"IM", "I'm"},      {"i", "I"},         {"I", "I"},         {"ab", ""},
        {"x", ""},          {"hellp", "hello"}, {"Hellp", "hello"}, {"HELLP", ""},  // capitals only
        {"HeLlp", ""},                                                              // capital inside the word
        {"HEllp", "hello"},  // stuck Shift is not an inner capital
        {"hеllp", ""},       // Cyrillic е among Latin letters
        {"hel1p", ""},      {"hel-p", ""},      {"hel'p", ""},      {"hello", ""},  // known
        {"zebrq", ""},                                                              // a personal word
        {"zebrqs", ""},                                                             // shares the personal word's stem
        {"кошкв", "кошка"},
    };
    for (const auto& [typed, fixed] : cases) EXPECT_EQ(fix_typo(e, typed), fixed) << typed;
}

TEST(FixTypo, NeedsDictionaries) {
    DictFixture d;
    d.en_words = {"hello"};
    Engine e = d.load();
    EXPECT_FALSE(e.dictionaries_present);
    EXPECT_EQ(fix_typo(e, "dont"), "");
    EXPECT_EQ(fix_typo(e, "hellp"), "");
}

TEST(FixTypo, WordListOfAHundredEntries) {
    for (const std::size_t size : {99u, 100u}) {
        DictFixture d;
        d.en_words = ranked({}, 1001);
        d.ru_words = ranked({{"кошка", 0}}, size);
        const Engine e = d.load();
        EXPECT_EQ(fix_typo(e, "кошкв"), size == 100 ? "кошка" : "") << size;
    }
}

TEST(FixTypo, RussianEndingRule) {
    struct Case {
        std::vector<std::pair<std::string, std::size_t>> words;
        std::optional<std::vector<FormEntry>> forms;
        std::uint32_t level;
        const char* typed;
        const char* fixed;
    };
    const Case cases[] = {
        // кошкы: stem кошк (кошка is known). A cheap same-length fix keeping the stem passes.
        {{{"кошка", 0}, {"кошки", 1}}, std::nullopt, kMedium, "кошкы", "кошки"},
        // A fix that changes the stem is dropped ...
        {{{"кошка", 0}, {"кошеы", 1}}, std::nullopt, kMedium, "кошкы", ""},
        // ... but without a stem it stands,
        {{{"кошеы", 1}}, std::nullopt, kMedium, "кошкы", "кошеы"},
        // and when the forms know another form of the stem the rule gives no stem.
        {{{"кошка", 0}, {"кошеы", 1}}, std::vector<FormEntry>{{"кошку", 5}}, kMedium, "кошкы", "кошеы"},
        // A shorter fix (a deletion, 1.1) is dropped.
        {{{"кошка", 0}, {"кошк", 1}}, std::nullopt, kMax, "кошкы", ""},
        {{{"кошк", 1}}, std::nullopt, kMax, "кошкы", "кошк"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.back().first);
        DictFixture d;
        d.en_words = ranked({}, 1001);
        d.ru_words = ranked(c.words, 200);
        d.forms = c.forms;
        Engine e = d.load();
        set_options(e, c.level);
        EXPECT_EQ(fix_typo(e, c.typed), c.fixed);
    }
    DictFixture d;
    d.ru_words = ranked({{"кошка", 0}}, 200);
    const Engine e = d.load();
    EXPECT_EQ(ending_stem(e, "кошкы"), "кошк");
    EXPECT_EQ(ending_stem(e, "кошк"), std::nullopt);   // the stem keeps at least 4 letters
    EXPECT_EQ(ending_stem(e, "кошкв"), std::nullopt);  // в is no ending
}

TEST(FixTypo, RankedRussianWordIsOnlySplitBehindAShortWord) {
    DictFixture d;
    d.en_words = ranked({}, 1001);
    d.ru_words = ranked({{"городе", 10}, {"городу", 11}, {"лесу", 12}}, 200);
    d.ru = {"вгороде", "огороду", "влесу"};  // known by rank, missing from the word list
    Engine e = d.load();
    EXPECT_EQ(fix_typo(e, "вгороде"), "в городе");  // "в" needs no word-list entry here
    EXPECT_EQ(fix_typo(e, "огороду"), "о городу");
    // Five letters: no split, and the search (which would find лесу at max) is not tried.
    set_options(e, kMax);
    EXPECT_EQ(typo_suggestion(e, "влесу", true)->text, "лесу");
    EXPECT_EQ(fix_typo(e, "влесу"), "");
}

TEST(SplitWord, Choices) {
    struct Case {
        const char* word;
        bool russian;
        std::uint32_t level;
        const char* split;  // "" for none
    };
    const Case cases[] = {
        {"helloworld", false, kMedium, "hello world"},
        {"helloworld", false, kLight, ""},
        {"itcats", false, kMedium, "it cats"},
        {"itcat", false, kMedium, ""},                      // five characters
        {"catsit", false, kMedium, "cats it"},              // one of the short right parts allowed
        {"catsof", false, kMedium, ""},                     // "of" is short, but not allowed on the right
        {"itrare", false, kMedium, ""},                     // short word before a rare word (rank 5000)
        {"itokay", false, kMedium, "it okay"},              // rank 4999
        {"hellofarther", false, kMedium, ""},               // "farther" ranks 12000
        {"hellofurther", false, kMedium, "hello further"},  // 11999
        {"hellocat", false, kMedium, ""},                   // two long parts need 5 and 4 characters
        {"кошкаже", true, kMedium, "кошка же"},
        {"кошкано", true, kMedium, ""},  // "но" is never split off
        {"кошкани", true, kMedium, ""},
        {"мультиклуб", true, kMedium, ""},  // compound prefix
        {"большойклуб", true, kMedium, "большой клуб"},
    };
    DictFixture d;
    d.en_words = ranked({{"hello", 0},
                         {"world", 1},
                         {"it", 2},
                         {"cats", 3},
                         {"cat", 4},
                         {"of", 5},
                         {"rare", 5000},
                         {"okay", 4999},
                         {"farther", 12000},
                         {"further", 11999}},
                        1001);
    d.ru_words =
        ranked({{"кошка", 0}, {"же", 1}, {"но", 2}, {"ни", 3}, {"мульти", 4}, {"клуб", 5}, {"большой", 6}}, 200);
    Engine e = d.load();
    for (const Case& c : cases) {
        set_options(e, c.level);
        const auto s = split_word(e, c.word, c.russian, false);
        EXPECT_EQ(s ? s->text : "", c.split) << c.word;
        if (s) {
            EXPECT_DOUBLE_EQ(s->cost, 0.8);
        }
    }
    set_options(e, kMedium);
    // restricted: only a short word in front.
    EXPECT_FALSE(split_word(e, "helloworld", false, true));
    EXPECT_EQ(split_word(e, "itcats", false, true)->text, "it cats");
}

TEST(SplitWord, EqualScoresGoToTheShorterLeftPart) {
    // abcde (0) + fghij (9990) against abcdef (90) + ghij (990): log sums 1 + 4 and 2 + 3.
    for (const std::size_t ghij : {990u, 989u}) {
        const Engine e = engine_with({{"abcde", 0}, {"fghij", 9990}, {"abcdef", 90}, {"ghij", ghij}});
        const auto s = split_word(e, "abcdefghij", false, false);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->text, ghij == 990 ? "abcde fghij" : "abcdef ghij");
        if (ghij == 990) {
            EXPECT_DOUBLE_EQ(s->score, 0.8 + 0.15 * 5.0);
        }
    }
}

TEST(FixTypo, SuggestionBeatsSplitOnEqualScores) {
    // hellowurld (rank 90) by a similar letter (0.8): 0.8 + 0.3 * log10(100) = 1.4.
    // hello (rank 0) + world (rank 990): 0.8 + 0.15 * (1 + 3) = 1.4.
    for (const std::size_t world : {990u, 989u}) {
        Engine e = engine_with({{"hello", 0}, {"world", world}, {"hellowurld", 90}});
        const TypoFix fix = explain_fix_typo(e, "helloworld");
        ASSERT_TRUE(fix.suggestion);
        ASSERT_TRUE(fix.split);
        if (world == 990) {
            ASSERT_EQ(fix.suggestion->score, fix.split->score);
            EXPECT_EQ(fix.text, "hellowurld");
            EXPECT_EQ(fix.source, TypoFixSource::suggestion);
        } else {
            EXPECT_EQ(fix.text, "hello world");
            EXPECT_EQ(fix.source, TypoFixSource::split);
        }
    }
}

}  // namespace
}  // namespace vl
