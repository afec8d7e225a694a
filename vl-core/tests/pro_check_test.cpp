#include "vl-core/src/pro_check.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace vl {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

std::vector<std::string> reasons(const ProofreadVerdict& v) {
    std::vector<std::string> out;
    for (const auto& r : v.rejections) out.emplace_back(r.reason);
    return out;
}

struct AnswerCase {
    const char* sentence;
    const char* answer;
    VerdictKind kind;
    const char* text;  // expected verdict text
    Pairs changes;
    std::vector<std::string> reasons;
};

void check_cases(const std::vector<AnswerCase>& cases, const TextSet& personal = {}, const Pairs& fixes = {}) {
    for (const AnswerCase& c : cases) {
        const ProofreadVerdict v = check_answer(c.sentence, c.answer, personal, fixes);
        SCOPED_TRACE(std::string(c.sentence) + " => " + c.answer);
        EXPECT_EQ(v.kind, c.kind) << verdict_kind_name(v.kind);
        EXPECT_EQ(v.text, c.text);
        EXPECT_EQ(v.changes, c.changes);
        EXPECT_EQ(reasons(v), c.reasons);
    }
}

TEST(SplitTokens, WordsSpacesAndSingleCharacters) {
    const std::vector<std::string_view> expected = {"don't", " ", "well-known", ",", "  ", "из-за", " ", "rock’n",
                                                    "-", " ", "a", "'", "."};
    EXPECT_EQ(split_tokens("don't well-known,  из-за rock’n- a'."), expected);
    EXPECT_TRUE(split_tokens("").empty());
    std::string joined;
    for (auto t : split_tokens("Привет,\tмир!\u00A0\u00A0ok")) joined += t;
    EXPECT_EQ(joined, "Привет,\tмир!\u00A0\u00A0ok");
}

TEST(IsSimilar, NormalizedDistanceWithinHalf) {
    EXPECT_TRUE(is_similar("Ёлка", "елка"));
    EXPECT_TRUE(is_similar("to day", "today"));
    EXPECT_TRUE(is_similar("a", "b"));          // one character always passes
    EXPECT_TRUE(is_similar(",", "!"));          // nothing alphanumeric on either side
    EXPECT_TRUE(is_similar("пошол", "пошёл"));
    EXPECT_TRUE(is_similar("teh", "the"));      // an exchange costs one
    EXPECT_FALSE(is_similar("cat", "dog"));
    EXPECT_FALSE(is_similar("кот", ""));
    EXPECT_EQ(normalize_chars("Ёж, ЁЛКА-1"), U"еже" U"лка1");
}

TEST(ProtectedSpans, LinksCodeVersionsCapitalsAndDigits) {
    struct Case {
        const char* chunk;
        bool kept;
    };
    const Case cases[] = {
        {"example.com", true}, {"C:\\temp", true}, {"a_b", true},     {"#tag", true},      {"x=1", true},
        {"3.14", true},        {"т.е.", true},     {"конец.Начало", false}, {"end.Start", true},
        {"mp3", true},         {"COVID19", true},  {"iPhone", true},  {"МойSQL", true},    {"ПриветМир", false},
        {"NASA", true},        {"МГУ,", true},     {"Hello", false},  {"A", false},        {"2024", false},
        {"hello.", false},     {"(iPhone)", true}, {"...", false},
    };
    for (const Case& c : cases) {
        const std::string sentence = std::string("say ") + c.chunk + " now";
        const auto spans = protected_spans(sentence);
        if (c.kept) {
            ASSERT_EQ(spans.size(), 1u) << c.chunk;
            EXPECT_EQ(spans[0].start, 4u) << c.chunk;
        } else {
            EXPECT_TRUE(spans.empty()) << c.chunk;
        }
    }
    // The whole chunk, trailing marks included.
    EXPECT_EQ(protected_spans("see example.com, now"), (std::vector<ProtectedSpan>{{4, 16}}));
}

TEST(CheckAnswer, SpacingAndPunctuation) {
    check_cases({
        {"Hello world", "  Hello world \n", VerdictKind::Clean, "Hello world", {}, {}},
        {"Hello  world", "Hello world", VerdictKind::Clean, "Hello  world", {}, {}},
        {"Hello .", "Hello.", VerdictKind::Clean, "Hello .", {}, {}},
        {"word,next", "word, next", VerdictKind::Fixed, "word, next", {{"", ""}}, {}},
        {"Hi John", "Hi, John", VerdictKind::Fixed, "Hi, John", {{"", ","}}, {}},
        // Spacing changed inside a change group is part of that change.
        {"hello world", "hello wor ld", VerdictKind::Fixed, "hello wor ld", {{"world", "wor ld"}}, {}},
        // Spacing alone never shows as a change.
        {"one  two\tthree", "one two three", VerdictKind::Clean, "one  two\tthree", {}, {}},
        {"end.  Next one", "end. Next one", VerdictKind::Clean, "end.  Next one", {}, {}},
    });
}

TEST(CheckAnswer, InsertedAndRemovedWords) {
    check_cases({
        {"I saw cat today", "I saw the cat today", VerdictKind::Fixed, "I saw the cat today", {{"", "the"}}, {}},
        {"мама папа дома", "мама и папа дома", VerdictKind::Fixed, "мама и папа дома", {{"", "и"}}, {}},
        {"I saw cats dogs", "I saw cats and dogs", VerdictKind::Clean, "I saw cats dogs", {}, {"added"}},
        {"я и ты пошли гулять", "я ты пошли гулять", VerdictKind::Clean, "я и ты пошли гулять", {}, {"removed"}},
    });
}

TEST(CheckAnswer, CloseVariantsAreAccepted) {
    check_cases({
        {"я пошол домой.", "я пошёл домой.", VerdictKind::Fixed, "я пошёл домой.", {{"пошол", "пошёл"}}, {}},
        {"to day is fine", "today is fine", VerdictKind::Fixed, "today is fine", {{"to day", "today"}}, {}},
        {"I met Ivan today", "I met IVAN today", VerdictKind::Fixed, "I met IVAN today", {{"Ivan", "IVAN"}}, {}},
        {"the cat saw the big house", "the dog saw the big house", VerdictKind::Clean,
         "the cat saw the big house", {}, {"heavy"}},
        {"one two three", "one two three four five", VerdictKind::Clean, "one two three", {}, {"added"}},
    });
}

TEST(CheckAnswer, NamesOnlyInMidSentence) {
    check_cases({
        {"I met Ivan today", "I met Ivanov today", VerdictKind::Clean, "I met Ivan today", {}, {"name"}},
        {"Ivan met me today", "Ivanov met me today", VerdictKind::Fixed, "Ivanov met me today",
         {{"Ivan", "Ivanov"}}, {}},
        {"We met. Ivan came home", "We met. Ivanov came home", VerdictKind::Fixed, "We met. Ivanov came home",
         {{"Ivan", "Ivanov"}}, {}},
    });
    // A capital the tracker's own fix put there is no name.
    check_cases({{"we went to Pariz today", "we went to Paris today", VerdictKind::Clean, "we went to Pariz today",
                  {}, {"name"}}});
    check_cases({{"we went to Pariz today", "we went to Paris today", VerdictKind::Fixed, "we went to Paris today",
                  {{"Pariz", "Paris"}}, {}}},
                {}, {{"pariz", "Pariz"}});
    check_cases({{"мы были в Пaриже вчера", "мы были в Париже вчера", VerdictKind::Fixed,
                  "мы были в Париже вчера", {{"Пaриже", "Париже"}}, {}}},
                {}, {{"Gfhb;t", "Пaриже"}});
}

TEST(CheckAnswer, ProtectedChunksStay) {
    check_cases({
        {"see example.com now", "see example.org now", VerdictKind::Clean, "see example.com now", {},
         {"protected"}},
        {"play the mp3 file", "play the mp4 file", VerdictKind::Clean, "play the mp3 file", {}, {"protected"}},
        {"the COVID19 case", "the COVID-19 case", VerdictKind::Clean, "the COVID19 case", {}, {"protected"}},
        {"buy an iPhone now", "buy an Iphone now", VerdictKind::Clean, "buy an iPhone now", {}, {"protected"}},
        // An insertion right at the chunk's border is not inside it.
        {"see example.com now", "see example.com, now", VerdictKind::Fixed, "see example.com, now", {{"", ","}},
         {}},
    });
}

TEST(CheckAnswer, PhrasesAndPersonalWords) {
    check_cases({
        {"so alpha beta gamma delta now", "so alpho betu gammo deltu now", VerdictKind::Clean,
         "so alpha beta gamma delta now", {}, {"phrase"}},
    });
    check_cases({{"я ел котлеты дома", "я ел котлету дома", VerdictKind::Clean, "я ел котлеты дома", {}, {"personal"}}},
                TextSet{"котлета"});
}

TEST(CheckAnswer, WordsTypedInTheOtherLayout) {
    // The answer puts back what the user typed before the tracker's own fix.
    check_cases({{"well привет to you", "well ghbdtn to you", VerdictKind::Fixed, "well ghbdtn to you",
                  {{"привет", "ghbdtn"}}, {}}},
                {}, {{"ghbdtn", "привет"}});
    // A word that mixes both scripts is compared through the other layout.
    check_cases({{"скажи ему пhbdtn", "скажи ему привет", VerdictKind::Fixed, "скажи ему привет",
                  {{"пhbdtn", "привет"}}, {}}});
    // Without the fix the same answer is a heavy change.
    check_cases({{"well привет to you", "well ghbdtn to you", VerdictKind::Clean, "well привет to you", {},
                  {"heavy"}}});
}

TEST(CheckAnswer, LengthRule) {
    const std::string s40 = "the quick brown fox jumps over lazy dogs";
    ASSERT_EQ(s40.size(), 40u);
    const ProofreadVerdict v53 = check_answer(s40, s40 + " and the cats", {}, {});
    EXPECT_EQ(v53.kind, VerdictKind::Rewritten);
    EXPECT_EQ(v53.text, s40);
    ASSERT_EQ(v53.rejections.size(), 1u);
    EXPECT_EQ(v53.rejections[0], (Rejection{s40, s40 + " and the cats", "length"}));

    const ProofreadVerdict v52 = check_answer(s40, s40 + " and the cat", {}, {});
    EXPECT_EQ(reasons(v52), std::vector<std::string>{"added"});

    // 100 characters: the limit is 25.
    const std::string s100(100, 'a');
    EXPECT_NE(check_answer(s100, s100 + std::string(25, 'b'), {}, {}).kind, VerdictKind::Rewritten);
    EXPECT_EQ(reasons(check_answer(s100, s100 + std::string(26, 'b'), {}, {})), std::vector<std::string>{"length"});

    // An empty answer to a longer sentence, and an oversized answer: refused whole.
    EXPECT_EQ(reasons(check_answer(s40, "", {}, {})), std::vector<std::string>{"length"});
    const std::string huge(1 << 16, 'x');
    const ProofreadVerdict vh = check_answer(s40, huge, {}, {});
    EXPECT_EQ(vh.kind, VerdictKind::Rewritten);
    EXPECT_EQ(reasons(vh), std::vector<std::string>{"length"});
}

TEST(CheckAnswer, RewriteRule) {
    const char* eight = "one two three four five six seven eight";
    check_cases({
        {eight, "one, two, three, four, five, six seven eight", VerdictKind::Rewritten, eight, {}, {"rewrite"}},
        {eight, "one, two, three, four, five six seven eight", VerdictKind::Fixed,
         "one, two, three, four, five six seven eight", {{"", ","}, {"", ","}, {"", ","}, {"", ","}}, {}},
        {"the cat saw the big house", "the dog saw the red house", VerdictKind::Rewritten,
         "the cat saw the big house", {}, {"rewrite"}},
    });
    const char* twelve = "the cat saw the big house near the old river bank today";
    check_cases({
        {twelve, "the dog saw the red house near the old river bank today", VerdictKind::Clean, twelve, {},
         {"heavy", "heavy"}},
        {twelve, "the dog saw the red house near the new river bank today", VerdictKind::Rewritten, twelve, {},
         {"rewrite"}},
    });
}

TEST(CheckAnswer, RewriteRejectionCarriesTheWholeTexts) {
    const ProofreadVerdict v = check_answer("the cat saw the big house", " the dog saw the red house ", {}, {});
    ASSERT_EQ(v.rejections.size(), 1u);
    EXPECT_EQ(v.rejections[0].typed, "the cat saw the big house");
    EXPECT_EQ(v.rejections[0].proposed, "the dog saw the red house");
}

// Characters the user never typed that would go into the field unseen: the whole answer
// is refused, with the reason of the most telling class in it.
TEST(CheckAnswer, InvisibleCharactersTheUserNeverTyped) {
    const char* s = "see you soon";
    check_cases({
        {s, "see you\u200B soon", VerdictKind::Rewritten, s, {}, {"format"}},       // zero-width space
        {s, "see you so\u00ADon", VerdictKind::Rewritten, s, {}, {"format"}},       // soft hyphen
        {s, "see \u202Eyou soon", VerdictKind::Rewritten, s, {}, {"direction"}},    // right-to-left override
        {s, "see you \u2066soon\u2069", VerdictKind::Rewritten, s, {}, {"direction"}},
        {s, "see you\u200E soon", VerdictKind::Rewritten, s, {}, {"direction"}},    // left-to-right mark
        {s, "see\u200B \u202Eyou soon", VerdictKind::Rewritten, s, {}, {"direction"}},
        {s, "see you\nsoon", VerdictKind::Rewritten, s, {}, {"control"}},           // would press Enter
        {s, "see\tyou soon", VerdictKind::Rewritten, s, {}, {"control"}},
        {s, "see you soon\u0007!", VerdictKind::Rewritten, s, {}, {"control"}},
        {s, "see you soon\u0085", VerdictKind::Clean, s, {}, {}},  // trailing white space is trimmed
        {s, "see\u200B you\u0007 soon", VerdictKind::Rewritten, s, {}, {"control"}},
        // Characters the user typed may stay.
        {"i\u200Bsaw teh cat", "i\u200Bsaw the cat", VerdictKind::Fixed, "i\u200Bsaw the cat", {{"teh", "the"}}, {}},
    });
    // A length refusal never hides the reason.
    const ProofreadVerdict v = check_answer(s, std::string("see you soon") + "\u202E" + std::string(40, 'x'), {}, {});
    EXPECT_EQ(reasons(v), std::vector<std::string>{"direction"});
}

// Default-ignorable characters that are neither controls nor formats show nothing either,
// and a letter of another script that looks the same changes the word unseen.
TEST(CheckAnswer, InvisibleAndLookAlikeCharacters) {
    const char* ru = "я пошол домой сегодня";
    const char* en = "see you soon";
    check_cases({
        {ru, "я пошёл домой сегодня\u034F", VerdictKind::Rewritten, ru, {}, {"invisible"}},  // grapheme joiner
        {ru, "я пошёл\u034F домой сегодня", VerdictKind::Rewritten, ru, {}, {"invisible"}},
        {en, "see you soon\uFE0F", VerdictKind::Rewritten, en, {}, {"invisible"}},         // variation selectors
        {en, "see you\uFE00 soon", VerdictKind::Rewritten, en, {}, {"invisible"}},
        {en, "see \u3164you soon", VerdictKind::Rewritten, en, {}, {"invisible"}},         // Hangul fillers
        {en, "see you \u115Fsoon", VerdictKind::Rewritten, en, {}, {"invisible"}},
        {en, "see you soon\uFFA0", VerdictKind::Rewritten, en, {}, {"invisible"}},
        {en, "see you so\u180Bon", VerdictKind::Rewritten, en, {}, {"invisible"}},         // Mongolian selector
        {en, "see\u034F \u202Eyou soon", VerdictKind::Rewritten, en, {}, {"direction"}},
        // Look-alike letters: a Latin o in a Russian word, Cyrillic letters in English ones.
        {ru, "я пошoл домой сегодня", VerdictKind::Rewritten, ru, {}, {"lookalike"}},
        {ru, "я пoшёл домой сегодня", VerdictKind::Rewritten, ru, {}, {"lookalike"}},
        {en, "see yоu soon", VerdictKind::Rewritten, en, {}, {"lookalike"}},
        {"I met Max today", "I met Мах today", VerdictKind::Rewritten, "I met Max today", {}, {"lookalike"}},
        // What the user typed may stay, and a real fix in either script passes.
        {"\u2764\uFE0F see you son", "\u2764\uFE0F see you soon", VerdictKind::Fixed, "\u2764\uFE0F see you soon",
         {{"son", "soon"}}, {}},
        {"я пoшол домой", "я пoшол домой.", VerdictKind::Fixed, "я пoшол домой.", {{"", "."}}, {}},
        {ru, "я пошёл домой сегодня", VerdictKind::Fixed, "я пошёл домой сегодня", {{"пошол", "пошёл"}}, {}},
        {"see you at the cafe", "see you at the café", VerdictKind::Fixed, "see you at the café", {{"cafe", "café"}}, {}},
    });
}

// A sentence sent without its start: whatever the answer puts before the first word sent
// would stand twice in the field, which already holds the words before it.
TEST(CheckReplyAnswer, LeadAddedBeforeAPartialSentenceIsDropped) {
    struct Case {
        const char* sentence;
        const char* answer;
        bool partial;
        const char* lead;
        VerdictKind kind;
        const char* text;
        std::vector<std::string> reasons;
    };
    const Case cases[] = {
        {"пошол домой сегодня?", "Я пошёл домой сегодня?", true, "Я", VerdictKind::Fixed, "пошёл домой сегодня?",
         {"lead"}},
        {"пошол", "Я пошёл", true, "Я", VerdictKind::Fixed, "пошёл", {"lead"}},
        {"в доме было тихо", "И в доме было тихо", true, "И", VerdictKind::Clean, "в доме было тихо", {"lead"}},
        {"пошёл домой", "…Вчера я пошёл домой", true, "Вчера я", VerdictKind::Clean, "пошёл домой", {"lead"}},
        {"пошол домой", "Я Пошёл домой", true, "Я", VerdictKind::Fixed, "пошёл домой", {"lead"}},
        // Nothing in front: the answer is checked as it came.
        {"пошол домой", "…пошёл домой", true, "", VerdictKind::Fixed, "пошёл домой", {}},
        {"пошол домой", "пошёл домой вчера", true, "", VerdictKind::Fixed, "пошёл домой", {"added"}},
        // A whole sentence has no words before it to repeat.
        {"в доме было тихо", "И в доме было тихо", false, "", VerdictKind::Fixed, "И в доме было тихо", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sentence) + " => " + c.answer);
        const CheckedAnswer got = check_reply_answer(c.sentence, c.answer, c.partial, {}, {});
        EXPECT_EQ(got.lead, c.lead);
        EXPECT_EQ(got.verdict.kind, c.kind) << verdict_kind_name(got.verdict.kind);
        EXPECT_EQ(got.verdict.text, c.text);
        EXPECT_EQ(reasons(got.verdict), c.reasons);
    }
}

}  // namespace
}  // namespace vl
