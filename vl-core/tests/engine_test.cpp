#include "vl-core/src/engine.h"

#include <gtest/gtest.h>

#include "vl-core/tests/support/dict_fixture.h"

namespace vl {
namespace {

using test::DictFixture;

TEST(EnglishLookups, WordListThresholdDecidesWhichTableCounts) {
    // en_words holds the 198 technical words besides what en_words.txt lists.
    struct Case {
        std::size_t listed;
        bool only_ranked_is_english;
    };
    for (const Case c : {Case{801, true}, Case{802, false}}) {
        DictFixture d;
        d.en = {"lonely"};
        d.en_words = DictFixture::padded({"listed"}, c.listed);
        const Engine e = d.load();
        ASSERT_EQ(e.en_words.size(), c.listed + 198);
        EXPECT_EQ(is_english_word(e, "lonely"), c.only_ranked_is_english) << c.listed;
        EXPECT_EQ(is_english_word(e, "Listed"), !c.only_ranked_is_english) << c.listed;
        EXPECT_TRUE(in_english_ranks(e, "LONELY"));
        EXPECT_FALSE(in_english_ranks(e, "listed"));
    }
    DictFixture none;
    const Engine e = none.load();
    EXPECT_FALSE(is_english_word(e, "docker"));  // en_ranks empty, en_words small
    EXPECT_FALSE(is_english_word(e, ""));
    EXPECT_FALSE(in_english_ranks(e, ""));
}

TEST(EnglishLookups, Rank) {
    DictFixture d;
    d.en = {"the", "of"};
    d.en_words = {"zebra", "the", "of"};
    const Engine e = d.load();
    EXPECT_EQ(english_rank(e, "The"), 1u);        // en_ranks before en_words
    EXPECT_EQ(english_rank(e, "zebra"), 0u);      // first line of en_words.txt
    EXPECT_EQ(english_rank(e, "kubernetes"), kNoRank);  // technical, not ranked
    EXPECT_EQ(english_rank(e, "nothing"), kNoRank);
    EXPECT_EQ(english_rank(e, " the"), kNoRank);  // never trimmed
}

TEST(RussianLookups, YoReadsAsYe) {
    DictFixture d;
    d.ru = {"елка", "ёж"};
    const Engine e = d.load();
    EXPECT_EQ(russian_rank(e, "Ёлка"), 1u);
    EXPECT_TRUE(is_russian_word(e, "ЁЛКА"));
    // A ru.txt entry written with ё is never found.
    EXPECT_EQ(russian_rank(e, "ёж"), kNoRank);
    EXPECT_FALSE(is_russian_word(e, "ёж"));
    EXPECT_FALSE(is_russian_word(e, ""));
}

TEST(KnownWord, YoAcrossTables) {
    struct Case {
        const char* what;
        DictFixture dict;
        bool known;
    };
    DictFixture listed_yo;
    listed_yo.ru_words = {"ёлка"};
    DictFixture listed_ye;
    listed_ye.ru_words = {"елка"};
    DictFixture ranked_ye;
    ranked_ye.ru = {"елка"};
    DictFixture forms_ye;
    forms_ye.forms = std::vector<FormEntry>{{"елка", 10}};
    const Case cases[] = {
        {"word list holds ёлка", listed_yo, true},
        {"word list holds only елка", listed_ye, false},
        {"rank list holds елка", ranked_ye, true},
        {"forms hold елка", forms_ye, true},
    };
    for (const Case& c : cases) {
        const Engine e = c.dict.load();
        EXPECT_EQ(is_known_word(e, "ёлка"), c.known) << c.what;
        EXPECT_EQ(is_known_word(e, "ЁЛКА"), c.known) << c.what;
    }
}

TEST(KnownWord, EachSourceCounts) {
    DictFixture d;
    d.ru_words = {"дом"};
    d.en_words = {"house"};
    d.en = {"ranked"};
    Engine e = d.load();
    e.personal_words.insert("кошка");
    e.learned_words.insert("velmora");
    for (std::string_view w : {"Дом", "HOUSE", "docker", "кошками", "Velmora", "ranked"}) EXPECT_TRUE(is_known_word(e, w)) << w;
    for (std::string_view w : {"", "дома ", "houses", "кош"}) EXPECT_FALSE(is_known_word(e, w)) << w;
}

TEST(UserWord, LearnedExactlyPersonalByStem) {
    Engine e;
    e.personal_words.insert("кошка");
    e.learned_words.insert("hello");
    EXPECT_TRUE(is_user_word(e, "кошками"));
    EXPECT_TRUE(is_user_word(e, "КОШКА"));
    EXPECT_FALSE(is_user_word(e, "кош"));
    EXPECT_TRUE(is_user_word(e, "Hello"));
    EXPECT_FALSE(is_user_word(e, "hell"));
    EXPECT_FALSE(is_user_word(e, ""));
}

TEST(WordScore, MeanOfFramedPairs) {
    DictFixture d;
    d.bg_en = {{"^d", -1}, {"do", -2}, {"on", -3}, {"nt", -4}, {"t$", -5}, {"__FLOOR__", -12}};
    d.bg_ru = {{"^е", -1}, {"еж", -2}, {"ж$", -3}};
    const Engine e = d.load();
    EXPECT_DOUBLE_EQ(word_score(e, "Don't", false), -3.0);  // ^d do on nt t$
    EXPECT_DOUBLE_EQ(word_score(e, "d-o-n-t", false), -3.0);
    EXPECT_DOUBLE_EQ(word_score(e, "a", false), -12.0);
    EXPECT_DOUBLE_EQ(word_score(e, "7", false), -12.0);
    EXPECT_DOUBLE_EQ(word_score(e, "dox", false), (-1 - 2 - 12 - 12) / 4.0);  // missing pairs take the floor
    EXPECT_DOUBLE_EQ(word_score(e, "Ёж", true), -2.0);
    EXPECT_DOUBLE_EQ(word_score(e, "ёж", false), -12.0);  // no English letters
    EXPECT_DOUBLE_EQ(word_score(e, "ёж", true) , -2.0);
    // Russian without a floor line in bg_ru.txt: the preset -20.
    EXPECT_DOUBLE_EQ(word_score(e, "жж", true), (-20 - 20 - 3) / 3.0);

    const Engine empty;  // tables without entries at all
    EXPECT_DOUBLE_EQ(word_score(empty, "dont", false), -20.0);
}

TEST(Options, PackingAndLevels) {
    const CorrectionOptions o{false, true, false, CorrectionLevel::max};
    EXPECT_EQ(pack_options(o), 0x02000100u);
    EXPECT_EQ(unpack_options(0x02000100u), o);
    EXPECT_EQ(unpack_options(kDefaultPackedOptions), CorrectionOptions{});
    EXPECT_EQ(unpack_options(0x03010101u).level, CorrectionLevel::medium);
    EXPECT_EQ(level_name(CorrectionLevel::light), "light");
    EXPECT_EQ(level_name(CorrectionLevel::medium), "medium");
    EXPECT_EQ(level_name(CorrectionLevel::max), "max");
    EXPECT_EQ(level_from_name("light"), CorrectionLevel::light);
    EXPECT_EQ(level_from_name("max"), CorrectionLevel::max);
    EXPECT_EQ(level_from_name("Max"), CorrectionLevel::medium);
    EXPECT_EQ(level_from_name(""), CorrectionLevel::medium);
}

TEST(Options, SetOptionsAlwaysEmptiesTheCache) {
    Engine e;
    e.typo_cache.store(typo_cache_key(CorrectionLevel::medium, false, "teh"), TypoSuggestion{"the", 0.5, 0.9});
    set_options(e, kDefaultPackedOptions);  // same value as before
    EXPECT_EQ(e.typo_cache.size(), 0u);
    e.typo_cache.store("k", std::nullopt);
    set_options(e, 0x00000001u);
    EXPECT_EQ(e.typo_cache.size(), 0u);
    EXPECT_EQ(e.options, (CorrectionOptions{true, false, false, CorrectionLevel::light}));
}

TEST(TypoCache, KeysNoneAnswersAndCapacity) {
    EXPECT_EQ(typo_cache_key(CorrectionLevel::light, true, "слво"), "light ru слво");
    EXPECT_EQ(typo_cache_key(CorrectionLevel::max, false, "teh"), "max en teh");

    TypoCache cache;
    EXPECT_EQ(cache.lookup("medium en x"), std::nullopt);
    cache.store("medium en x", std::nullopt);
    const auto none = cache.lookup("medium en x");
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->has_value());

    for (int i = 0; cache.size() < TypoCache::kCapacity; ++i) cache.store("w" + std::to_string(i), TypoSuggestion{"t", 1, 2});
    EXPECT_EQ(cache.size(), 64u);
    cache.store("one more", TypoSuggestion{"x", 1, 1});
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(cache.lookup("one more"), std::optional<std::optional<TypoSuggestion>>(TypoSuggestion{"x", 1, 1}));

    // Moving the engine carries the cache along.
    Engine e;
    e.typo_cache.store("a", std::nullopt);
    Engine moved = std::move(e);
    EXPECT_EQ(moved.typo_cache.size(), 1u);
}

}  // namespace
}  // namespace vl
