#include "vl-core/src/learn.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vl-core/src/engine.h"
#include "vl-core/src/plan.h"
#include "vl-core/tests/support/plan_fixture.h"

namespace vl {
namespace {

// The fixture knows the, hello, world, note, привет, кошка...; teh, zzqx and qwzx are
// known nowhere; тттт is known only from the Russian rank list.
Engine fresh_engine() { return test::dictionary_engine(); }

void fill_cache(const Engine& e) { e.typo_cache.store("medium en xyz", std::nullopt); }

TEST(LearnPair, SeenOnceThenTwice) {
    Engine e = fresh_engine();
    EXPECT_EQ(learn_pair(e, "Teh", "the"), kPairPending);
    EXPECT_EQ(e.pending_fixes.at("teh"), "the");
    EXPECT_FALSE(e.learned_fixes.contains("teh"));

    fill_cache(e);
    EXPECT_EQ(learn_pair(e, " teh\t", "The "), kPairLearned);
    EXPECT_EQ(e.learned_fixes.at("teh"), "the");
    EXPECT_FALSE(e.pending_fixes.contains("teh"));
    EXPECT_EQ(e.typo_cache.size(), 0u);

    EXPECT_EQ(learn_pair(e, "teh", "the"), kPairRefused);  // already learned
    // From now on the plan applies it.
    const WordPlan p = plan_word(e, "Teh,", false, "");
    EXPECT_EQ(p.text, "The,");
    EXPECT_EQ(p.reason, PlanReason::learned);
}

TEST(LearnPair, Refusals) {
    struct Case {
        const char* from;
        const char* to;
    };
    const std::vector<Case> cases = {
        {"te", "the"},        // two letters
        {"teh", "th"},
        {"teh1", "the"},      // digit
        {"te-h", "the"},      // hyphen
        {"teh", "th'e"},      // apostrophe
        {"The", "the"},       // equal once lowered
        {"hello", "world"},   // the typed word is known
        {"тттт", "привет"},   // known from a rank list: not "?"
        {"zzqx", "qwzx"},     // the correct word is unknown
        {"", ""},
    };
    Engine e = fresh_engine();
    for (const Case& c : cases) EXPECT_EQ(learn_pair(e, c.from, c.to), kPairRefused) << c.from << " -> " << c.to;
    EXPECT_TRUE(e.pending_fixes.empty());
    EXPECT_TRUE(e.learned_fixes.empty());
}

TEST(LearnPair, CompetingTargets) {
    Engine e = fresh_engine();
    // A second target replaces the pending one; only a pair seen twice in a row is learned.
    EXPECT_EQ(learn_pair(e, "zzqx", "the"), kPairPending);
    EXPECT_EQ(learn_pair(e, "zzqx", "hello"), kPairPending);
    EXPECT_EQ(learn_pair(e, "zzqx", "hello"), kPairLearned);
    EXPECT_EQ(e.learned_fixes.at("zzqx"), "hello");

    // A learned fix is replaced only by another pair seen twice.
    EXPECT_EQ(learn_pair(e, "zzqx", "world"), kPairPending);
    EXPECT_EQ(e.learned_fixes.at("zzqx"), "hello");
    EXPECT_EQ(learn_pair(e, "zzqx", "world"), kPairLearned);
    EXPECT_EQ(e.learned_fixes.at("zzqx"), "world");
    EXPECT_EQ(learn_pair(e, "zzqx", "hello"), kPairPending);
    EXPECT_EQ(e.learned_fixes.at("zzqx"), "world");
}

TEST(LearnUserWord, AcceptsUnknownWordsOnce) {
    Engine e = fresh_engine();
    EXPECT_FALSE(learn_user_word(e, "zzq"));      // three letters
    EXPECT_FALSE(learn_user_word(e, "zqqqx"));    // a letter three times in a row
    EXPECT_FALSE(learn_user_word(e, "Hello"));    // known
    EXPECT_FALSE(learn_user_word(e, "тттт"));     // known from a rank list
    EXPECT_FALSE(learn_user_word(e, "zzqx1"));
    ASSERT_EQ(learn_pair(e, "qwzx", "the"), kPairPending);
    EXPECT_FALSE(learn_user_word(e, "qwzx"));     // the user was corrected on it

    fill_cache(e);
    EXPECT_TRUE(learn_user_word(e, " Кекслоп "));
    EXPECT_EQ(e.typo_cache.size(), 0u);
    EXPECT_TRUE(e.learned_words.contains("кекслоп"));
    EXPECT_FALSE(learn_user_word(e, "кекслоп"));  // known by now
    EXPECT_EQ(plan_word(e, "кекслоп", false, "").reason, PlanReason::personal);
}

TEST(ForgetUserWord, RemovesThePersonalWord) {
    Engine e = fresh_engine();
    e.personal_words.insert("слово");
    EXPECT_TRUE(forget_user_word(e, " Слово"));
    EXPECT_FALSE(e.personal_words.contains("слово"));
    EXPECT_FALSE(forget_user_word(e, "слово"));
}

TEST(LearnWordsFromHistory, ReplaysCountsAndSkipsEditedWords) {
    Engine e = fresh_engine();
    const std::string words =
        "кекс\t1\n"               // counted once
        "кексик\t2\n"
        "плюшка\t+2\r\n"
        "ватрушк\t 2 \n"          // the count is trimmed
        "пончик\t2\tmore\n"       // a count that does not read
        "блинчик\t3\n"            // edited by hand
        "оладушк\t2\n"            // edited, but the kind is "Pro"
        "безтаба\n"
        "булочк\tx\n"
        "тортик\t4294967296\n"    // beyond 32 bits
        "кексик\t5\n"             // already learned
        "hello\t7\n"              // known
        "Пирожк\t2";              // no line feed at the end
    const std::string edits =
        "2024-01-01 10:00:00\town\tБлинчик\tблин\n"
        "2024-01-01 10:00:01\tPro\tоладушк\tоладушка\r\n"
        "2024-01-01 10:00:02\tpro\n";
    const std::vector<std::string> added = learn_words_from_history(e, words, edits);
    EXPECT_EQ(added, (std::vector<std::string>{"кексик", "плюшка", "ватрушк", "оладушк", "Пирожк"}));
    EXPECT_TRUE(e.learned_words.contains("пирожк"));
    EXPECT_FALSE(e.learned_words.contains("блинчик"));
    EXPECT_FALSE(e.learned_words.contains("кекс"));

    EXPECT_TRUE(learn_words_from_history(e, "", "").empty());
}

}  // namespace
}  // namespace vl
