#include "vl-core/src/keyboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <string>
#include <string_view>
#include <vector>

#include "vl-core/src/text.h"

namespace vl {
namespace {

class KeyboardTest : public ::testing::Test {
protected:
    const KeyboardTables& t = keyboard_tables();

    static std::vector<char32_t> list(std::u32string_view s) { return {s.begin(), s.end()}; }
};

TEST_F(KeyboardTest, TableSizes) {
    EXPECT_EQ(t.en_to_ru.size(), 59u);
    EXPECT_EQ(t.ru_to_en.size(), 59u);
    EXPECT_EQ(t.ru_neighbours.size(), 32u);
    EXPECT_EQ(t.en_neighbours.size(), 26u);
    EXPECT_EQ(t.ru_endings.size(), 54u);
    EXPECT_EQ(t.ru_short_words.size(), 61u);
    EXPECT_EQ(t.en_short_words.size(), 26u);
    EXPECT_EQ(t.ru_endings.front(), "а");
    EXPECT_EQ(t.ru_endings.back(), "ими");
    EXPECT_TRUE(t.ru_short_words.contains(std::string_view("очень")));
    EXPECT_TRUE(t.en_short_words.contains(std::string_view("am")));
    EXPECT_FALSE(t.en_short_words.contains(std::string_view("")));
}

TEST_F(KeyboardTest, ConvertLayout) {
    struct Case {
        std::string_view in;
        bool to_russian;
        std::string_view out;
    };
    const Case cases[] = {
        {"Ghbdtn!", true, "Привет!"},
        {"ghbdtn,", true, "приветб"},
        {"Привет.", false, "Ghbdtn/"},
        {"ntcn/", true, "тест."},
        {"[jhjij'", true, "хорошоэ"},
        {"ё Ё ` 7 Х { } : \" < >", true, "ё Ё ` 7 Х { } : \" < >"},
        {"ё Ё ` 7 Х { } : \" < >", false, "ё Ё ` 7 Х { } : \" < >"},
        {"", true, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(convert_layout(t, c.in, c.to_russian), c.out) << c.in;
    // Bytes that are not valid UTF-8 pass through untouched.
    EXPECT_EQ(convert_layout(t, "q\xFFw", true), "й\xFF" "ц");
}

TEST_F(KeyboardTest, ConvertToOtherLayout) {
    struct Case {
        std::string_view in, out;
    };
    const Case cases[] = {
        {"ghbdtn", "привет"},      {"руддщ", "hello"},      {"Ghbdtn!", "Привет!"}, {"Привет.", "Ghbdtn/"},
        {"привет world", "привет цщкдв"}, {"...", "ююю"}, {"123", "123"},        {"Ёж", "Ё;"},
    };
    for (const Case& c : cases) EXPECT_EQ(convert_to_other_layout(t, c.in), c.out) << c.in;
}

TEST_F(KeyboardTest, RoundTripOfEveryKey) {
    for (const auto& [en, ru] : t.en_to_ru) {
        ASSERT_TRUE(t.ru_to_en.contains(ru));
        EXPECT_EQ(t.ru_to_en.at(ru), en);
    }
}

TEST_F(KeyboardTest, IsWordChar) {
    for (char32_t c : {U'.', U',', U';', U'[', U']', U'\'', U'/', U'ё', U'Ё', U'a', U'Z', U'ж'}) {
        EXPECT_TRUE(is_word_char(t, c)) << static_cast<unsigned>(c);
    }
    for (char32_t c : {U'!', U'?', U'-', U'7', U'\u0404', U' ', U'{', U'é'}) {
        EXPECT_FALSE(is_word_char(t, c)) << static_cast<unsigned>(c);
    }
}

TEST_F(KeyboardTest, NeighbourLists) {
    EXPECT_EQ(t.ru_neighbours.at(U'й'), list(U"цф"));
    EXPECT_EQ(t.ru_neighbours.at(U'е'), list(U"кнапё"));
    EXPECT_EQ(t.ru_neighbours.at(U'п'), list(U"енарми"));
    EXPECT_EQ(t.ru_neighbours.at(U'ю'), list(U"джб"));
    EXPECT_EQ(t.en_neighbours.at(U'g'), list(U"tyfhvb"));
    EXPECT_EQ(t.en_neighbours.at(U'q'), list(U"wa"));
    EXPECT_EQ(t.en_neighbours.at(U'p'), list(U"ol"));
    EXPECT_FALSE(t.ru_neighbours.contains(U'ё'));
}

TEST_F(KeyboardTest, NeighboursAreSymmetricApartFromYo) {
    for (const LetterLists* lists : {&t.ru_neighbours, &t.en_neighbours}) {
        for (const auto& [k, ns] : *lists) {
            EXPECT_EQ(std::count(ns.begin(), ns.end(), k), 0) << "lists itself";
            for (char32_t m : ns) {
                if (k == U'е' && m == U'ё') continue;
                ASSERT_TRUE(lists->contains(m));
                const auto& back = lists->at(m);
                EXPECT_EQ(std::count(back.begin(), back.end(), k), 1) << static_cast<unsigned>(k) << " " << static_cast<unsigned>(m);
            }
            if (k != U'е') {
                EXPECT_EQ(std::count(ns.begin(), ns.end(), U'ё'), 0);
            }
        }
    }
}

TEST_F(KeyboardTest, SimilarLists) {
    EXPECT_EQ(t.ru_similar.at(U'е'), list(U"ияэё"));
    EXPECT_EQ(t.ru_similar.at(U'ё'), list(U"е"));
    EXPECT_EQ(t.ru_similar.at(U'ш'), list(U"щж"));
    EXPECT_EQ(t.en_similar.at(U'a'), list(U"e"));
    EXPECT_EQ(t.en_similar.at(U'e'), list(U"ia"));
    EXPECT_EQ(t.en_similar.at(U's'), list(U"cz"));
}

TEST(KeyNeighbours, ShortPairsAreIgnored) {
    const std::array<std::string_view, 3> rows = {"ab", "c", ""};
    const std::string_view pairs[] = {"x", "", "yz"};
    auto [neighbours, similar] = key_neighbours(rows, pairs);
    EXPECT_EQ(neighbours.at(U'a'), (std::vector<char32_t>{U'b', U'c'}));
    EXPECT_EQ(neighbours.at(U'c'), (std::vector<char32_t>{U'a', U'b'}));
    EXPECT_EQ(similar.size(), 2u);
    EXPECT_EQ(similar.at(U'y'), (std::vector<char32_t>{U'z'}));
}

TEST(KeyboardTables, ProcessWideCopyIsSharedAcrossThreads) {
    auto a = std::async(std::launch::async, [] { return &keyboard_tables(); });
    auto b = std::async(std::launch::async, [] { return &keyboard_tables(); });
    const KeyboardTables* pa = a.get();
    EXPECT_EQ(pa, b.get());
    EXPECT_EQ(pa, &keyboard_tables());
    EXPECT_EQ(convert_to_other_layout(*pa, "ghbdtn"), "привет");
}

}  // namespace
}  // namespace vl
