#include "vl-core/src/pro_prepare.h"

#include <gtest/gtest.h>

#include <string>

namespace vl {
namespace {

struct PrepCase {
    const char* sentence;
    const char* answer;
    const char* expected;
};

TEST(LeadingDots, DotsBlanksAndTheSmallFirstLetter) {
    const PrepCase cases[] = {
        {"привет, как дела", "…Привет, как дела?", "привет, как дела?"},
        {"hello world", "... Hello world", "hello world"},
        {"hello world", "  .…. hello world  ", "hello world"},
        // A sentence that begins with a capital keeps the answer's letter.
        {"Hello world", "...Hello world", "Hello world"},
        // Another first letter: only the dots and blanks go.
        {"hello world", "…Goodbye world", "Goodbye world"},
        {"", "…Hello", "Hello"},
        {"hello", "...", ""},
        {"hello", "", ""},
        // No dots: the answer is only trimmed (and its letter made small again).
        {"ёлка стоит", " Ёлка стоит", "ёлка стоит"},
    };
    for (const PrepCase& c : cases) EXPECT_EQ(leading_dots(c.sentence, c.answer), c.expected) << c.answer;
}

TEST(SentenceEndMarks, DropsOnlyAnEndTheUserDidNotType) {
    const PrepCase cases[] = {
        {"see you", "See you.", "See you"},
        {"see you", "See you...", "See you"},
        {"see you", "See you…", "See you"},
        {"see you", "See you. \n", "See you"},
        {"see you", "See you?..", "See you?.."},
        {"see you", "See you!", "See you!"},
        {"see you", "See you", "See you"},
        {"see you", "...", ""},
        {"see you.", "See you!  ", "See you!"},
        {"see you…", "See you.", "See you."},
        {"see you?  ", "See you.", "See you."},
        {"привет, как дела", "привет, как дела?", "привет, как дела?"},
    };
    for (const PrepCase& c : cases)
        EXPECT_EQ(sentence_end_marks(c.sentence, c.answer), c.expected) << c.sentence << " / " << c.answer;
}

TEST(ChangeText, ArrowMinusAndPlus) {
    EXPECT_EQ(change_text("кот", "код"), "кот→код");
    EXPECT_EQ(change_text("кот", ""), "\u2212кот");
    EXPECT_EQ(change_text("", "кот"), "+кот");
    EXPECT_EQ(change_text("", ""), "+");
}

TEST(TrimSpace, UnicodeWhiteSpaceAtBothEnds) {
    EXPECT_EQ(trim_space("\u00A0\t a b \u3000\u2028"), "a b");
    EXPECT_EQ(trim_space(" \n "), "");
    EXPECT_EQ(trim_space_end("  a  "), "  a");
    EXPECT_EQ(trim_space_start("  a  "), "a  ");
}

}  // namespace
}  // namespace vl
