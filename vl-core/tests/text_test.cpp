#include "vl-core/src/text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace vl {
namespace {

TEST(TextCase, FullMappingsOfWholeTexts) {
    struct Case {
        std::string_view in, lower, upper;
    };
    const Case cases[] = {
        {"ЁЛКА", "ёлка", "ЁЛКА"},
        {"ёлка", "ёлка", "ЁЛКА"},
        {"Привет, World!", "привет, world!", "ПРИВЕТ, WORLD!"},
        {"straße", "straße", "STRASSE"},  // ß grows to two characters
        {"ΟΔΟΣ", "οδοσ", "ΟΔΟΣ"},        // no final-sigma rule
        {"İ", "i\u0307", "İ"},           // unconditional two-character lower mapping
        {"ΐ", "ΐ", "\u0399\u0308\u0301"},  // three characters
        {"ﬁ", "ﬁ", "FI"},
        {"Ǆ", "ǆ", "Ǆ"},
        {"123 -_", "123 -_", "123 -_"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(to_lower(c.in), c.lower) << c.in;
        EXPECT_EQ(to_upper(c.in), c.upper) << c.in;
    }
    EXPECT_EQ(to_upper(std::u32string_view(U"ßa")), U"SSA");
    EXPECT_EQ(to_lower(std::u32string_view(U"ЁЖ")), U"ёж");
}

TEST(TextCase, SingleCharacters) {
    EXPECT_EQ(lower_char(U'Ё'), U'ё');
    EXPECT_EQ(upper_char(U'ё'), U'Ё');
    EXPECT_EQ(upper_char(U'ß'), U'ß');  // simple mapping keeps one character
    EXPECT_EQ(lower_char(U'Σ'), U'σ');
    EXPECT_EQ(upper_char(U'ς'), U'Σ');
    EXPECT_EQ(lower_char(U'Ā'), U'ā');  // alternating block
    EXPECT_EQ(lower_char(U'ā'), U'ā');
    EXPECT_EQ(lower_char(U'\U00010400'), U'\U00010428');  // Deseret, outside the BMP
    EXPECT_EQ(lower_char(U'7'), U'7');
    EXPECT_EQ(lower_char(0x110000), char32_t{0x110000});
    const CaseMapping ss = upper_full(U'ß');
    EXPECT_EQ(ss.view(), U"SS");
    EXPECT_EQ(lower_full(U'Q').view(), U"q");
}

TEST(TextProperties, Queries) {
    for (char32_t c : {U' ', U'\t', U'\n', U'\u00A0', U'\u2003', U'\u3000'}) EXPECT_TRUE(is_white_space(c)) << static_cast<unsigned>(c);
    for (char32_t c : {U'a', U'_', U'\u200B', U'0'}) EXPECT_FALSE(is_white_space(c)) << static_cast<unsigned>(c);

    for (char32_t c : {U'a', U'Z', U'ё', U'Ж', U'é', U'中', U'ª'}) EXPECT_TRUE(is_alphabetic(c)) << static_cast<unsigned>(c);
    for (char32_t c : {U'1', U'-', U' ', U'\''}) EXPECT_FALSE(is_alphabetic(c)) << static_cast<unsigned>(c);

    EXPECT_TRUE(is_uppercase(U'Ё'));
    EXPECT_TRUE(is_uppercase(U'Ⅷ'));  // Other_Uppercase
    EXPECT_FALSE(is_uppercase(U'ё'));
    EXPECT_TRUE(is_lowercase(U'ß'));
    EXPECT_TRUE(is_lowercase(U'ª'));
    EXPECT_FALSE(is_lowercase(U'A'));
    EXPECT_FALSE(is_lowercase(U'中'));

    for (char32_t c : {U'0', U'9', U'٣', U'Ⅷ', U'½', U'²'}) EXPECT_TRUE(is_number(c)) << static_cast<unsigned>(c);
    for (char32_t c : {U'a', U'.', U'-'}) EXPECT_FALSE(is_number(c)) << static_cast<unsigned>(c);
}

TEST(TextUtf8, RoundTripAndIteration) {
    const std::string text = "aё€\xF0\x9F\x98\x80";
    EXPECT_EQ(utf8_to_u32(text), U"aё€😀");
    EXPECT_EQ(u32_to_utf8(U"aё€😀"), text);
    std::vector<std::size_t> offsets;
    std::u32string seen;
    for (auto it = code_points(text).begin(); it != code_points(text).end(); ++it) {
        offsets.push_back(it.offset());
        seen.push_back(*it);
    }
    EXPECT_EQ(seen, U"aё€😀");
    EXPECT_EQ(offsets, (std::vector<std::size_t>{0, 1, 3, 6}));
    EXPECT_EQ(utf8_offset(text, 2), 3u);
    EXPECT_EQ(utf8_offset(text, 9), text.size());
    // Values that are not scalar values never produce invalid UTF-8.
    EXPECT_EQ(to_utf8(0xD800), "\xEF\xBF\xBD");
    EXPECT_EQ(to_utf8(0x110000), "\xEF\xBF\xBD");
}

TEST(TextUtf8, InvalidInputDecodesAsReplacement) {
    struct Case {
        std::string in;
        std::u32string out;
    };
    const Case cases[] = {
        {"\x80", U"\uFFFD"},                       // stray continuation byte
        {"a\xC3", U"a\uFFFD"},                     // truncated at the end
        {"\xC0\xAF", U"\uFFFD\uFFFD"},             // overlong lead
        {"\xE0\x80\xAF", U"\uFFFD\uFFFD\uFFFD"},   // overlong three-byte form
        {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},   // surrogate
        {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
        {"\xE2\x82z", U"\uFFFDz"},                 // maximal subpart, then the next char
        {"\xF0\x9F\x98", U"\uFFFD"},
        {"\xFF\xFE", U"\uFFFD\uFFFD"},
    };
    for (const Case& c : cases) EXPECT_EQ(utf8_to_u32(c.in), c.out);
    // The helpers take it without failing.
    const std::string bad = "\xD0\x9F\xD1\x80\xC3\xFF!";
    EXPECT_EQ(to_lower(bad), "пр\uFFFD\uFFFD!");
    EXPECT_EQ(letter_core(bad), "\xD0\x9F\xD1\x80");
    EXPECT_FALSE(is_all_letters(bad));
    EXPECT_EQ(edit_distance(bad, "Пр"), 3u);
    EXPECT_FALSE(is_stuck_shift("\xD0\x9F\xD0"));
    EXPECT_FALSE(has_inner_capital("\xD0"));
}

TEST(TextUtf8, DecodesBackwards) {
    struct Case {
        std::string text;
        std::u32string back;  // characters read from the end towards the start
    };
    const Case cases[] = {
        {"ab", U"ba"},
        {"\xD1\x91\xD0\xB6", U"\u0436\u0451"},           // жё read backwards
        {"x\xE2\x82\xAC\xF0\x9F\x98\x80", U"\U0001F600\u20ACx"},
        {"a\x80", U"\uFFFDa"},                              // a stray continuation byte
        {"\xE2\x82", U"\uFFFD"},  // a truncated sequence: one U+FFFD, as forwards
    };
    for (const Case& c : cases) {
        std::u32string got;
        for (std::size_t end = c.text.size(); end > 0;) {
            char32_t ch = 0;
            end = decode_utf8_before(c.text, end, ch);
            got += ch;
        }
        EXPECT_EQ(got, c.back) << c.text;
    }
}

TEST(TextWords, CharCount) {
    EXPECT_EQ(char_count("ёж"), 2u);
    EXPECT_EQ(char_count(""), 0u);
    EXPECT_EQ(char_count("a€😀"), 3u);
}

TEST(TextWords, LetterCore) {
    struct Case {
        std::string_view in, core;
    };
    const Case cases[] = {
        {"«слово»,", "слово"}, {"don't!", "don't"}, {"123-45.", ""},  {"", ""},
        {"(a)", "a"},          {"-по-моему-", "по-моему"}, {"x", "x"}, {"1é2", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(letter_core(c.in), c.core) << c.in;
    const std::string_view text = "«ёж»";
    const std::string_view core = letter_core(text);
    EXPECT_EQ(core.data(), text.data() + 2);  // a view, not a copy
}

TEST(TextWords, IsAllLetters) {
    EXPECT_TRUE(is_all_letters(""));
    EXPECT_TRUE(is_all_letters("HelloЁжик"));
    for (std::string_view s : {"don't", "abc1", "по-моему", "café", "a b", "Є"}) EXPECT_FALSE(is_all_letters(s)) << s;
}

TEST(TextWords, TrimWhiteSpace) {
    struct Case {
        std::string_view in, out;
    };
    const Case cases[] = {
        {"\u00A0\t a b \u3000\u2028", "a b"},
        {" \n ", ""},
        {"", ""},
        {"ёж", "ёж"},
        // A broken sequence is no white space: the cut stops at it from either end.
        {" \xE3\x80 x \x80 ", "\xE3\x80 x \x80"},
        // The tail of a white-space character is not taken for the whole character.
        {"x\x80\x80", "x\x80\x80"},
    };
    for (const Case& c : cases) EXPECT_EQ(trim_white_space(c.in), c.out) << c.in;
}

TEST(TextWords, EditDistance) {
    struct Case {
        std::string_view a, b;
        std::size_t d;
    };
    const Case cases[] = {
        {"ab", "ba", 1},   {"ca", "abc", 3},    {"привет", "привет", 0}, {"", "ёжик", 4}, {"ёжик", "", 4},
        {"кот", "кто", 1}, {"kitten", "sitting", 3}, {"привет", "пирвет", 1}, {"abcd", "badc", 2},
        {"ёж", "еж", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(edit_distance(c.a, c.b), c.d) << c.a << " / " << c.b;
}

TEST(TextWords, SameStem) {
    struct Case {
        std::string_view typed, stored;
        bool same;
    };
    const Case cases[] = {
        {"привет", "привод", true},    // 6 and 6 letters, k = 4
        {"при", "привет", false},      // fewer than k characters
        {"прив1", "привет", false},    // one all-Cyrillic, the other not
        {"hello1", "hellos", true},    // neither all-Cyrillic
        {"кот", "кот", true},          // equal texts always agree
        {"котик", "кот", false},       // a stored word of 3 matches only itself
        {"приветствие", "привет", false},  // lengths differ by more than 3
        {"программа", "программы", true},  // k = 7
        {"прогресс", "программы", false},  // first 7 differ
        {"", "", true},
    };
    for (const Case& c : cases) EXPECT_EQ(same_stem(c.typed, c.stored), c.same) << c.typed << " / " << c.stored;
}

TEST(TextWords, StuckShiftAndInnerCapital) {
    struct Case {
        std::string_view word;
        bool stuck, inner;
    };
    const Case cases[] = {
        {"HEllo", true, false},   {"ПРивет", true, false}, {"ЁЖик", true, false},  {"HE", false, true},
        {"NASA", false, true},    {"CDs", false, true},    {"CDz", true, false},   {"McDonald", false, true},
        {"Hello", false, false},  {"hello", false, false}, {"HEl1o", false, true}, {"", false, false},
        {"A", false, false},      {"aB", false, true},     {"1HEllo", false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_stuck_shift(c.word), c.stuck) << c.word;
        EXPECT_EQ(has_inner_capital(c.word), c.inner) << c.word;
    }
}

TEST(TextLetters, Alphabets) {
    EXPECT_TRUE(is_letter(U'Ё'));
    EXPECT_TRUE(is_letter(U'я'));
    EXPECT_FALSE(is_letter(U'Є'));  // U+0404, other Cyrillic
    EXPECT_FALSE(is_letter(U'é'));
    EXPECT_TRUE(is_capital_letter(U'Ё'));
    EXPECT_FALSE(is_capital_letter(U'ё'));
    EXPECT_TRUE(is_small_letter(U'ё'));
    EXPECT_FALSE(is_small_letter(U'ѐ'));
}

}  // namespace
}  // namespace vl
