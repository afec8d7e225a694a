// Small dictionaries for the layout and word-plan tests: words at chosen ranks among pad
// lines that no word can reach ("0pad17" begins with a digit).
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "vl-core/src/engine.h"
#include "vl-core/tests/support/dict_fixture.h"

namespace vl::test {

using RankedWords = std::vector<std::pair<std::string, std::size_t>>;

// Lines of a rank list or word list in which each word stands on line `line` (1-based:
// its rank in a rank list, its position + 1 in a word list); `total` lines at least.
inline std::vector<std::string> lines_at(const RankedWords& words, std::size_t total) {
    std::size_t size = total;
    for (const auto& [w, line] : words) size = std::max(size, line);
    std::vector<std::string> out;
    out.reserve(size);
    for (std::size_t i = 0; i < size; ++i) out.push_back(std::to_string(i % 10) + "pad" + std::to_string(i));
    for (const auto& [w, line] : words) out[line - 1] = w;
    return out;
}

// Rank lists of a few thousand lines (the dictionary mode of the layout decision), an
// English word list over 1000 entries (dictionaries present; English words are those of
// the word list alone) and a Russian word list. Bigram tables are left out, so the
// letter-score tests answer no and the typo search takes its first result.
inline Engine dictionary_engine() {
    DictFixture d;
    d.en = lines_at({{"the", 1},     {"you", 3},    {"it", 10},      {"my", 20},   {"me", 30},
                     {"it's", 50},   {"hello", 100}, {"world", 120}, {"note", 200}, {"thank", 250},
                     {"friend", 300}, {"vbh", 400},  {"rfr", 500},   {"ns", 700},   {"vs", 710}},
                    4100);
    d.en_words = lines_at({{"the", 1},     {"you", 3},    {"it", 10},      {"my", 20},   {"me", 30},
                           {"it's", 50},   {"hello", 100}, {"world", 120}, {"note", 200}, {"thank", 250},
                           {"friend", 300}, {"vbh", 400},  {"rfr", 500},   {"ox", 5000},  {"don't", 800}},
                          5001);
    d.ru = lines_at({{"и", 1},        {"не", 3},     {"как", 5},   {"ты", 20},   {"или", 30},
                     {"будет", 40},   {"привет", 300}, {"тщеу", 310}, {"мир", 400}, {"яд", 3100},
                     {"кошка", 600},  {"ерунда", 700}, {"тттт", 800}, {"жил", 900}, {"шею", 1500}},
                    3200);
    d.ru_words = lines_at({{"и", 1},      {"не", 3},     {"как", 5},  {"будет", 40}, {"привет", 300},
                           {"мир", 400},  {"ерунда", 6}, {"кошка", 600}, {"жил", 900}, {"шею", 1500}},
                          1001);
    return d.load();
}

// Rank lists of a handful of words: the layout decision works from vowels alone.
inline Engine heuristic_engine() {
    DictFixture d;
    d.en = {"hello", "world", "the", "my"};
    d.ru = {"привет", "мир", "или"};
    d.ru_words = {"привет", "мир", "или"};
    d.en_words = {"hello", "world", "the", "my"};
    return d.load();
}

// Running text: words whose keys are letters or marks on the other layout, hyphenated
// words, quotes, and tokens that are no prose.
inline Engine running_text_engine() {
    DictFixture d;
    const RankedWords en = {{"the", 1},   {"you", 3},    {"it", 10},     {"ok", 40},    {"end", 60},
                            {"said", 80}, {"dog", 120},  {"well", 150},  {"known", 160}, {"mail", 300},
                            {"com", 400}, {"tcp", 500},  {"andrew", 900}, {"jim", 950},  {"did", 70},
                            {"come", 90}, {"config", 700}, {"to", 20}};
    d.en = lines_at(en, 4100);
    d.en_words = lines_at(en, 5001);
    const RankedWords ru = {{"я", 1},       {"и", 2},      {"кто", 5},     {"то", 6},      {"что", 4},
                            {"нибудь", 310}, {"люблю", 200}, {"делаю", 250}, {"дела", 150},  {"люди", 100},
                            {"сказал", 90},  {"привет", 300}, {"мир", 400},  {"по", 8},      {"русски", 900},
                            {"это", 3},      {"шею", 1500},   {"этот", 20},  {"еще", 30},    {"ее", 35},
                            {"все", 12},     {"хорошо", 50},  {"четкость", 1100}};
    d.ru = lines_at(ru, 3200);
    d.ru_words = lines_at(ru, 1001);
    return d.load();
}

}  // namespace vl::test
