#include "vl-core/src/sentence.h"

#include <gtest/gtest.h>

#include <string>

namespace vl {
namespace {

struct WordCase {
    const char* word;
    char32_t mark;
    bool end;
};

TEST(IsSentenceEnd, MarksAbbreviationsInitialsAndNumbers) {
    const WordCase cases[] = {
        {"", U'!', true},         {"", U'?', true},        {"Dr", U'!', true},       {"см", U'?', true},
        {"", U'.', false},        {"Dr", U'.', false},     {"DR", U'.', false},      {"Mrs", U'.', false},
        {"млрд", U'.', false},    {"(см", U'.', false},    {"Млрд", U'.', false},    {"etc", U'.', false},
        {"т", U'.', false},       {"J", U'.', false},      {"(J", U'.', false},      {"2024", U'.', true},
        {"house", U'.', true},    {"ie", U'.', true},      {"...", U'.', true},      {"1-й", U'.', false},
        {"смысл", U'.', true},    {"st", U'.', false},     {"nos", U'.', true},      {"о", U'.', false},
        {"é", U'.', true},        {"dé", U'.', false},     {"гг", U'.', false},      {"таким", U'.', true},
    };
    for (const WordCase& c : cases)
        EXPECT_EQ(is_sentence_end(c.word, c.mark), c.end) << c.word << " + " << static_cast<unsigned>(c.mark);
}

struct TextCase {
    std::string text;
    bool expected;
};

TEST(AtSentenceStart, AfterMarksAbbreviationsNumbersAndBrackets) {
    const TextCase cases[] = {
        {"", true},
        {"   ", true},
        {"\t\u00A0 ", true},
        {"Hello.", false},
        {"Hello. ", true},
        {"Hi!\t", true},
        {"Really?\u00A0", true},
        {"Hello", false},
        {"Hello ", false},
        {"см. ", false},
        {"Смотри рис. ", false},
        {"т.е. ", false},
        {"A. ", false},
        {"wait... ", false},
        {". ", false},
        {"word . ", false},
        {"2024. ", true},
        {"В 2024. ", true},
        {"end.) ", false},
        {"(end.) ", false},
        {"line\n", true},
        {"line\n  ", true},
        {"line\r", true},
        {"line\u2028", true},
        {"para\u2029 ", true},
        {"\uFFFC", true},
        {"Mr. ", false},
        {"Mr Smith. ", true},
        {"Hello.\n", true},
        {"Hello.\u2003", false},  // an em space is not one of the trailing blanks
        {"x\u3000house. ", true},
        {"x\u3000J. ", false},
    };
    for (const TextCase& c : cases) EXPECT_EQ(at_sentence_start(c.text), c.expected) << '"' << c.text << '"';
}

TEST(AtSentenceStart, MalformedUtf8DoesNotCrash) {
    EXPECT_FALSE(at_sentence_start("\xD0"));
    EXPECT_TRUE(at_sentence_start("\xD0. "));  // the run before "." holds no letter, like a number
    EXPECT_TRUE(at_sentence_start("\x80\x80\x80\x80\x80 \n"));
}

TEST(EndsWithSentenceEnd, NeedsAMarkAndAnAsciiBlank) {
    const TextCase cases[] = {
        {"Done.", false},
        {"Done. ", true},
        {"Done.\r\n", true},
        {"Done!\t", true},
        {"Why?\v\f", true},
        {"Done.\u00A0", false},
        {"", false},
        {"   ", false},
        {"см. ", true},
        {"Done ", false},
        {". ", true},
    };
    for (const TextCase& c : cases) EXPECT_EQ(ends_with_sentence_end(c.text), c.expected) << '"' << c.text << '"';
}

TEST(IsPlainText, LettersDigitsAndFourteenMarks) {
    const TextCase cases[] = {
        {"", true},
        {"Hello, мир! Как дела?", true},
        {"ёЁ", true},
        {"(a) [b] 'c' \"d\" e-f/g; 1.5", true},
        {"a+b", false},
        {"a\tb", false},
        {"café", false},
        {"«цитата»", false},
        {"№5", false},
        {"line\n", false},
        {"@", false},
        {"i:", false},
    };
    for (const TextCase& c : cases) EXPECT_EQ(is_plain_text(c.text), c.expected) << '"' << c.text << '"';
}

}  // namespace
}  // namespace vl
