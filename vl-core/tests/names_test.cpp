// Names in the word lists: capitalised lines at the end of en_words.txt and ru_words.txt.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vl-core/src/engine.h"
#include "vl-core/src/plan.h"
#include "vl-core/src/typo.h"
#include "vl-core/tests/support/dict_fixture.h"
#include "vl-core/tests/support/plan_fixture.h"

namespace vl {
namespace {

using test::lines_at;

// Words one slip away from a name ("grey" for "Greg", "лента" for "Лена"), a name's
// other-layout reading ("Tim" on the Russian layout is "Ешь"), words that a
// name or a capitalised word splits into ("marc us", "tell me"), and the names at the
// end of the word lists, the way the generator writes them.
Engine names_engine() {
    test::DictFixture d;
    const test::RankedWords en = {{"i", 1},     {"us", 40},     {"me", 30},    {"met", 200},
                                  {"said", 150}, {"hello", 100}, {"world", 120}, {"tell", 300},
                                  {"grey", 900}, {"marc", 4000}};
    d.en = lines_at(en, 4100);
    d.en_words = lines_at(en, 5001);
    d.en_words.insert(d.en_words.end(), {"Greg", "Marcus", "Robert", "Tim"});
    const test::RankedWords ru = {{"и", 1}, {"не", 3}, {"лента", 50}, {"ешь", 300}, {"мир", 400}};
    d.ru = lines_at(ru, 3200);
    d.ru_words = lines_at(ru, 1001);
    d.ru_words.insert(d.ru_words.end(), {"Маша", "Маши", "Лена", "Алёна", "Алена"});
    return d.load();
}

const Engine& engine() {
    static const Engine e = names_engine();
    return e;
}

TEST(KnownName, CapitalisedFormOfTheWordListOfItsScript) {
    const Engine& e = engine();
    struct Case {
        const char* word;
        bool name;
    };
    for (const Case& c : std::vector<Case>{
             {"Greg", true}, {"GREG", true}, {"Маша", true}, {"Маши", true}, {"Алёна", true}, {"Алена", true},
             // A name is one only when typed with its capital, and never in the other list.
             {"greg", false}, {"маша", false}, {"Грег", false}, {"Grey", false}, {"", false}}) {
        EXPECT_EQ(is_known_name(e, c.word), c.name) << c.word;
    }
    // The lowercasing lookups never meet a name: "greg" stays an unknown word.
    EXPECT_FALSE(is_known_word(e, "greg"));
    EXPECT_FALSE(is_known_word(e, "Greg"));
    EXPECT_FALSE(is_english_word(e, "Greg"));
}

TEST(KnownName, NamesAndCapitalisedWordsKeepTheirLetters) {
    struct Case {
        const char* word;
        bool start;
        const char* previous;
        const char* text;
    };
    for (const Case& c : std::vector<Case>{
             // Typed right: a known name at a sentence start is no slip for another word.
             {"Greg", true, "", "Greg"},
             {"Robert", true, "", "Robert"},
             {"Лена", true, "", "Лена"},
             {"Лена,", true, "", "Лена,"},
             {"лена", true, "", "Лента"},  // in small letters it is no name
             // Nor is a name another word typed on the other layout.
             {"Tim", true, "", "Tim"},
             {"Tim", false, "ru", "Tim"},
             {"tim", false, "", "ешь"},
             // Typed on the Russian layout: the conversion is kept, never typo-fixed further.
             {"Пкуп", false, "en", "Greg"},
             {"Пкуп", true, "en", "Greg"},
             {"пкуп", false, "en", "grey"},
             // An unknown word converted with a capital inside a sentence is a name as well.
             {"Пкуе", false, "en", "Gret"},
             {"пкуе", false, "en", "grey"},
             // No split of a capitalised word into a word and a fragment of one or two letters.
             {"Marcus", true, "", "Marcus"},
             {"Tellme", true, "", "Tellme"},
             {"tellme", false, "", "tell me"},
             {"Helloworld", true, "", "Hello world"},
         }) {
        EXPECT_EQ(plan_word(engine(), c.word, c.start, c.previous).text, c.text)
            << c.word << (c.start ? " at a sentence start" : "") << " after " << c.previous;
    }
}

TEST(KnownName, NoFixIsAnnouncedBeforeEnterForAName) {
    EXPECT_FALSE(would_correct(engine(), "Greg", ""));
    EXPECT_FALSE(would_correct(engine(), "Tim", "ru"));
    EXPECT_TRUE(would_correct(engine(), "tim", "ru"));
    EXPECT_TRUE(would_correct(engine(), "greg", ""));
    EXPECT_EQ(fix_typo(engine(), "Greg"), "");
    EXPECT_EQ(fix_typo(engine(), "greg"), "grey");
}

}  // namespace
}  // namespace vl
