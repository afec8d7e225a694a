#include "vl-core/src/dict.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <set>

#include "vl-core/src/engine.h"
#include "vl-core/src/text.h"
#include "vl-core/tests/support/dict_fixture.h"

namespace vl {
namespace {

using test::DictFixture;
using test::TempDir;
using test::write_file;

std::string as_text(const std::vector<std::uint8_t>& bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// ---------------------------------------------------------------------------------------
// Text files

TEST(DictionaryLines, BomAndCrLfLoadLikePlainText) {
    TempDir dir;
    write_file(dir / "plain.txt", "the\nof\nword \nёлка\nlast");
    write_file(dir / "bom.txt", "\xEF\xBB\xBFthe\r\nof\r\n\r\nword \r\r\nёлка\r\nlast");
    const std::vector<std::string> expected = {"the", "of", "word ", "ёлка", "last"};
    EXPECT_EQ(read_dictionary_lines(dir / "plain.txt"), expected);
    EXPECT_EQ(read_dictionary_lines(dir / "bom.txt"), expected);

    const RankTable plain = load_rank_list(dir / "plain.txt");
    const RankTable bom = load_rank_list(dir / "bom.txt");
    for (const std::string& w : expected) EXPECT_EQ(plain.value_or(w, 0), bom.value_or(w, 0)) << w;
    // The trailing space stays part of the word.
    EXPECT_EQ(bom.value_or("word ", 0), 3u);
    EXPECT_FALSE(bom.contains("word"));
}

TEST(DictionaryLines, InvalidBytesBecomeReplacementCharacters) {
    TempDir dir;
    write_file(dir / "bad.txt", "ab\xFF" "c\n\xD0\n");
    const std::vector<std::string> expected = {"ab\xEF\xBF\xBD" "c", "\xEF\xBF\xBD"};
    EXPECT_EQ(read_dictionary_lines(dir / "bad.txt"), expected);
}

TEST(DictionaryLines, MissingFileGivesNothing) {
    TempDir dir;
    EXPECT_TRUE(read_dictionary_lines(dir / "absent.txt").empty());
    EXPECT_TRUE(load_rank_list(dir / "absent.txt").empty());
    EXPECT_TRUE(read_dictionary_lines(dir.path()).empty());  // a folder is no file
}

TEST(RankList, PositionsCountNonEmptyLinesAndFirstOccurrenceWins) {
    TempDir dir;
    write_file(dir / "en.txt", "the\n\nof\nthe\nand\n");
    const RankTable ranks = load_rank_list(dir / "en.txt");
    EXPECT_EQ(ranks.size(), 3u);
    EXPECT_EQ(ranks.value_or("the", 0), 1u);
    EXPECT_EQ(ranks.value_or("of", 0), 2u);
    // The repeated "the" took position 3, so "and" is not renumbered.
    EXPECT_EQ(ranks.value_or("and", 0), 4u);

    RankTable words;
    write_file(dir / "ru_words.txt", "\nи\nв\nи\nне\n");
    load_word_list(dir / "ru_words.txt", words);
    EXPECT_EQ(words.value_or("и", 99), 0u);
    EXPECT_EQ(words.value_or("в", 99), 1u);
    EXPECT_EQ(words.value_or("не", 99), 3u);
}

TEST(BigramTable, ParsesTokenTabNumber) {
    TempDir dir;
    write_file(dir / "bg.txt",
               "ab\t -3.5 \tx\n"
               "cd\tx\n"
               "no tab here\n"
               "ef\t1\n"
               "ef\t2.25\n"
               "gh\t\xE2\x80\x83" "4e-1\n"  // an em space counts as white space
               "__FLOOR__\t-12\n");
    const BigramTable t = load_bigram_table(dir / "bg.txt");
    EXPECT_DOUBLE_EQ(t.at("ab"), -3.5);
    EXPECT_FALSE(t.contains("cd"));
    EXPECT_FALSE(t.contains("no tab here"));
    EXPECT_DOUBLE_EQ(t.at("ef"), 2.25);
    EXPECT_DOUBLE_EQ(t.at("gh"), 0.4);
    EXPECT_DOUBLE_EQ(t.at("__FLOOR__"), -12.0);

    const BigramTable missing = load_bigram_table(dir / "absent.txt");
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_DOUBLE_EQ(missing.at("__FLOOR__"), -20.0);
}

TEST(BigramTable, RefusesValuesThatAreNotFinite) {
    TempDir dir;
    write_file(dir / "bg.txt", "ab\tnan\ncd\tinf\nef\t+1.5\ngh\t+-2\nij\t++2\n");
    const BigramTable t = load_bigram_table(dir / "bg.txt");
    EXPECT_FALSE(t.contains("ab"));
    EXPECT_FALSE(t.contains("cd"));
    EXPECT_DOUBLE_EQ(t.at("ef"), 1.5);
    // One sign at most.
    EXPECT_FALSE(t.contains("gh"));
    EXPECT_FALSE(t.contains("ij"));
}

TEST(BuiltInTables, TechnicalWordsAndContractions) {
    EXPECT_EQ(technical_word_lines().size(), 13u);
    const std::vector<std::string_view> words = technical_words();
    EXPECT_EQ(words.size(), 203u);
    EXPECT_EQ(std::set<std::string_view>(words.begin(), words.end()).size(), 198u);

    const TextMap c = contraction_map();
    EXPECT_EQ(c.size(), 38u);
    EXPECT_EQ(c.at("dont"), "don't");
    EXPECT_EQ(c.at("im"), "I'm");
    EXPECT_EQ(c.at("ive"), "I've");
    EXPECT_EQ(c.at("wholl"), "who'll");
}

// ---------------------------------------------------------------------------------------
// load_engine

TEST(LoadEngine, EmptyFolderGivesEmptyTablesAndDefaults) {
    TempDir dir;
    const Engine e = load_engine(dir.path());
    EXPECT_TRUE(e.en_ranks.empty());
    EXPECT_TRUE(e.ru_words.empty());
    EXPECT_EQ(e.en_words.size(), 198u);  // technical words only
    EXPECT_EQ(e.en_words.value_or("kubernetes", 0), kNoRank);
    EXPECT_EQ(e.en_bigrams.size(), 1u);
    EXPECT_FALSE(e.forms.has_value());
    EXPECT_FALSE(e.dictionaries_present);
    EXPECT_EQ(e.contractions.size(), 38u);
    EXPECT_EQ(pack_options(e.options), kDefaultPackedOptions);
    EXPECT_EQ(e.keyboard.en_to_ru.size(), 59u);
    EXPECT_EQ(e.typo_cache.size(), 0u);
}

TEST(LoadEngine, ExtraRussianWords) {
    DictFixture d;
    d.ru_words = DictFixture::padded({}, 40000);
    d.ru_words.push_back("общий");  // position 40000
    d.ru = {"кот"};
    d.ru_extra = {"общий", "кот", "новый"};
    const Engine e = d.load();
    EXPECT_EQ(e.ru_words.value_or("общий", 0), 40000u);
    EXPECT_EQ(e.ru_ranks.value_or("общий", 0), 20000u);
    EXPECT_EQ(e.ru_ranks.value_or("кот", 0), 1u);  // ru.txt has it: keeps its rank
    EXPECT_EQ(e.ru_words.value_or("кот", 0), 50000u);
    EXPECT_EQ(e.ru_words.value_or("новый", 0), 50000u);
    EXPECT_EQ(e.ru_ranks.value_or("новый", 0), 20000u);
}

TEST(LoadEngine, TechnicalWordsKeepListedPositions) {
    DictFixture d;
    d.en_words = {"hello", "api"};
    const Engine e = d.load();
    EXPECT_EQ(e.en_words.value_or("api", 0), 1u);
    EXPECT_EQ(e.en_words.value_or("docker", 0), kNoRank);
    EXPECT_EQ(e.en_words.size(), 199u);  // hello + 198 technical words, api among them
}

// A folder with every file sound: the words of each table, the forms file that knows "кот".
DictFixture sound_folder() {
    DictFixture d;
    d.en = {"the", "cat"};
    d.ru = {"кот", "дом"};
    d.ru_words = DictFixture::padded({"кот", "дом"}, 1200);
    d.en_words = {"cat"};
    d.ru_extra = {"новый"};
    d.bg_en = {{"ca", -1.5}};
    d.bg_ru = {{"ко", -1.0}};
    d.forms = std::vector<FormEntry>{{"кот", 5}, {"коты", 9}};
    return d;
}

std::string read_bytes(const std::filesystem::path& p) {
    std::string out;
    EXPECT_TRUE(read_file_bytes(p, out)) << p;
    return out;
}

// The folder's list as the build writes it, for the files of `dir`.
void write_file_list(const std::filesystem::path& dir) {
    std::string list = "# name, size, CRC-32\n";
    for (const char* name : {"en.txt", "ru.txt", "bg_en.txt", "bg_ru.txt", "ru_words.txt", "ru_extra.txt",
                             "en_words.txt", "ru_forms.bin"}) {
        const std::string bytes = read_bytes(dir / name);
        char crc[9];
        std::snprintf(crc, sizeof crc, "%08x", crc32(bytes));
        list += std::string(name) + "\t" + std::to_string(bytes.size()) + "\t" + crc + "\n";
    }
    write_file(dir / std::string(kDictionaryFileList), list);
}

TEST(Crc32, MatchesTheZipChecksum) {
    EXPECT_EQ(crc32(""), 0u);
    EXPECT_EQ(crc32("123456789"), 0xCBF43926u);  // the standard check value
    const std::string text = "The quick brown fox jumps over the lazy dog, twice: the quick brown fox.";
    EXPECT_EQ(crc32(text), crc32(text.substr(20), crc32(text.substr(0, 20))));  // continued in pieces
    EXPECT_EQ(crc32("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
}

TEST(LoadEngine, DamagedFilesAreToldAndLeftOutWhileTheRestLoads) {
    // Random bytes in place of a word list, as a bad copy or disk leaves them.
    std::string noise(4096, '\0');
    std::uint32_t x = 12345;
    for (char& c : noise) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 16);
    }
    struct Case {
        const char* what;
        bool with_list;  // the folder has the list the build writes
        std::function<void(const std::filesystem::path&)> damage;
        std::vector<std::string> damaged;
    };
    auto truncate = [](const char* name) {
        return [name](const std::filesystem::path& dir) {
            const std::string bytes = read_bytes(dir / name);
            write_file(dir / name, bytes.substr(0, bytes.size() - 7));
        };
    };
    const Case cases[] = {
        {"sound, with the list", true, [](const std::filesystem::path&) {}, {}},
        {"sound, no list", false, [](const std::filesystem::path&) {}, {}},
        {"forms file cut short", false, truncate("ru_forms.bin"), {"ru_forms.bin"}},
        {"forms file cut short, with the list", true, truncate("ru_forms.bin"), {"ru_forms.bin"}},
        {"word list of random bytes", false, [&](const std::filesystem::path& dir) { write_file(dir / "ru_words.txt", noise); },
         {"ru_words.txt"}},
        // Text still, so only the list can tell.
        {"word list cut short, with the list", true, truncate("ru_words.txt"), {"ru_words.txt"}},
        {"one letter changed, with the list", true,
         [](const std::filesystem::path& dir) {
             std::string bytes = read_bytes(dir / "en.txt");
             bytes[0] = 'T';
             write_file(dir / "en.txt", bytes);
         },
         {"en.txt"}},
        {"two files", true,
         [&](const std::filesystem::path& dir) {
             write_file(dir / "ru_words.txt", noise);
             truncate("ru_forms.bin")(dir);
         },
         {"ru_words.txt", "ru_forms.bin"}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        sound_folder().write(dir.path());
        if (c.with_list) write_file_list(dir.path());
        c.damage(dir.path());
        const Engine e = load_engine(dir.path());
        EXPECT_EQ(e.damaged_files, c.damaged) << c.what;
        const auto is_damaged = [&](const char* name) {
            return std::find(c.damaged.begin(), c.damaged.end(), name) != c.damaged.end();
        };
        // A damaged file's table is empty; every sound one is loaded as usual.
        EXPECT_EQ(e.forms.has_value(), !is_damaged("ru_forms.bin")) << c.what;
        EXPECT_EQ(e.ru_words.value_or("дом", 0), is_damaged("ru_words.txt") ? 0u : 1u) << c.what;
        EXPECT_EQ(e.dictionaries_present, !is_damaged("ru_words.txt")) << c.what;
        EXPECT_EQ(e.en_ranks.value_or("cat", 0), is_damaged("en.txt") ? 0u : 2u) << c.what;
        EXPECT_EQ(e.ru_ranks.value_or("дом", 0), 2u) << c.what;
        EXPECT_EQ(e.ru_words.value_or("новый", 0), 50000u) << c.what;
        EXPECT_DOUBLE_EQ(e.en_bigrams.at("ca"), -1.5) << c.what;
    }
}

TEST(LoadEngine, AFewStrayBytesInAWordListAreNoDamage) {
    // Without the folder's list, one undecodable byte among many words is a word with
    // U+FFFD in it, not a damaged file.
    TempDir dir;
    DictFixture d = sound_folder();
    d.ru_words.push_back("ab\xFF" "c");
    d.write(dir.path());
    const Engine e = load_engine(dir.path());
    EXPECT_TRUE(e.damaged_files.empty());
    EXPECT_TRUE(e.ru_words.contains("ab\xEF\xBF\xBD" "c"));
}

TEST(LoadEngine, DictionariesPresentThresholds) {
    struct Case {
        std::size_t ru_words;
        std::size_t en_words;  // listed in en_words.txt, none technical
        bool present;
    };
    const Case cases[] = {
        {1000, 0, false},
        {1001, 0, true},
        {0, 802, false},  // 802 + 198 technical = 1000
        {0, 803, true},   // 1001
        {1000, 802, false},
    };
    for (const Case& c : cases) {
        DictFixture d;
        d.ru_words = DictFixture::padded({}, c.ru_words);
        d.en_words = DictFixture::padded({}, c.en_words);
        const Engine e = d.load();
        EXPECT_EQ(e.dictionaries_present, c.present) << c.ru_words << " " << c.en_words;
    }
    // ru_extra words do not count towards the Russian threshold.
    DictFixture d;
    d.ru_words = DictFixture::padded({}, 1000);
    d.ru_extra = {"лишний"};
    const Engine e = d.load();
    EXPECT_EQ(e.ru_words.size(), 1001u);
    EXPECT_FALSE(e.dictionaries_present);
}

TEST(LoadEngine, RussianPrefixes) {
    DictFixture d;
    d.ru_words = {"да", "кот", "слово"};
    d.ru_words = DictFixture::padded(d.ru_words, 20001);
    d.ru_words.push_back("рыба");  // position 20001: too rare
    d.ru_extra = {"жёлудь"};
    const Engine e = d.load();
    const TextSet letters_only = [&] {
        TextSet s;
        for (const std::string& p : e.ru_prefixes)
            if (!p.empty() && !(p[0] >= '0' && p[0] <= '9')) s.insert(p);
        return s;
    }();
    EXPECT_EQ(letters_only, (TextSet{"ко", "сл", "сло"}));
}

TEST(LoadEngine, PrefixAtRankLimitCounts) {
    DictFixture d;
    d.ru_words = DictFixture::padded({}, 20000);
    d.ru_words.push_back("река");  // position 20000
    const Engine e = d.load();
    EXPECT_TRUE(e.ru_prefixes.contains("ре"));
    EXPECT_TRUE(e.ru_prefixes.contains("рек"));
}

// ---------------------------------------------------------------------------------------
// Forms dictionary

// A file image with the given tags and value bytes (N = tags.size()).
std::vector<std::uint8_t> forms_image(const std::vector<std::uint32_t>& tags, const std::vector<std::uint8_t>& values) {
    std::vector<std::uint8_t> b = {'V', 'L', 'F', '1'};
    auto put = [&b](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    put(static_cast<std::uint32_t>(tags.size()));
    for (std::uint32_t t : tags) put(t);
    b.insert(b.end(), values.begin(), values.end());
    return b;
}

struct Probe {
    std::uint64_t home;
    std::uint32_t tag;
};
Probe probe_of(std::string_view normalised, std::uint64_t mask) {
    const std::uint64_t h = forms_hash(normalised);
    return {(h >> 1) & mask, static_cast<std::uint32_t>(h >> 32) | 1U};
}

// A word whose home slot in a table of mask + 1 slots is `home`.
std::string word_with_home(std::uint64_t home, std::uint64_t mask) {
    for (int i = 0;; ++i) {
        std::string w = "слово" + std::to_string(i);
        if (probe_of(w, mask).home == home) return w;
    }
}

TEST(FormsFile, LengthChecks) {
    const std::vector<std::uint8_t> exact = forms_image({0, 0, 0, 0}, {0, 0, 0, 0});
    ASSERT_EQ(exact.size(), 5u * 4 + 8);
    EXPECT_TRUE(forms_from_bytes(exact).has_value());
    std::vector<std::uint8_t> longer = exact;
    longer.push_back(7);
    EXPECT_TRUE(forms_from_bytes(longer).has_value());
    std::vector<std::uint8_t> shorter(exact.begin(), exact.end() - 1);
    EXPECT_FALSE(forms_from_bytes(shorter).has_value());

    EXPECT_FALSE(forms_from_bytes(forms_image({}, {})).has_value());  // N = 0
    EXPECT_FALSE(forms_from_bytes({'V', 'L', 'F', '1', 1, 0, 0}).has_value());
    std::vector<std::uint8_t> foreign = exact;
    foreign[3] = '2';
    EXPECT_FALSE(forms_from_bytes(foreign).has_value());
    // N so large that 5N + 8 would overflow 32 bits.
    EXPECT_FALSE(forms_from_bytes({'V', 'L', 'F', '1', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}).has_value());

    const auto d = forms_from_bytes(exact);
    EXPECT_EQ(d->length, 28u);
    EXPECT_EQ(d->slot_mask, 3u);
    EXPECT_EQ(d->values_offset, 24u);

    TempDir dir;
    EXPECT_FALSE(load_forms_dictionary(dir / "ru_forms.bin").has_value());
    write_file(dir / "ru_forms.bin", as_text(exact));
    EXPECT_TRUE(load_forms_dictionary(dir / "ru_forms.bin").has_value());
    write_file(dir / "ru_forms.bin", as_text(shorter));
    EXPECT_FALSE(load_forms_dictionary(dir / "ru_forms.bin").has_value());
}

TEST(FormsFile, HashIsFnv1aOverUtf16Units) {
    // Empty text: the offset basis.
    EXPECT_EQ(forms_hash(""), 0xcbf29ce484222325ULL);
    // One unit 0x61: (basis ^ 0x61) * prime.
    EXPECT_EQ(forms_hash("a"), (0xcbf29ce484222325ULL ^ 0x61) * 0x100000001b3ULL);
    // е (U+0435) enters as one 16-bit unit, not as two UTF-8 bytes.
    EXPECT_EQ(forms_hash("е"), (0xcbf29ce484222325ULL ^ 0x435) * 0x100000001b3ULL);
    // A character above U+FFFF enters as its surrogate pair, high unit first.
    const std::uint64_t hi = (0xcbf29ce484222325ULL ^ 0xD83D) * 0x100000001b3ULL;
    EXPECT_EQ(forms_hash("\xF0\x9F\x98\x80"), (hi ^ 0xDE00) * 0x100000001b3ULL);  // U+1F600
}

TEST(FormsFile, ValueBytes) {
    EXPECT_EQ(forms_decode_value(0), 1);
    EXPECT_EQ(forms_decode_value(16), 3);
    EXPECT_EQ(forms_decode_value(64), 55);
    EXPECT_EQ(forms_decode_value(254), std::llround(std::exp(254 / 16.0)));
    EXPECT_EQ(forms_decode_value(255), 999999);

    EXPECT_EQ(forms_value_byte(std::nullopt), 255);
    EXPECT_EQ(forms_value_byte(999999), 255);
    EXPECT_EQ(forms_value_byte(1), 0);
    EXPECT_EQ(forms_value_byte(0), 0);
    EXPECT_EQ(forms_value_byte(3), 18);    // 16 ln 3 = 17.58
    EXPECT_EQ(forms_value_byte(55), 64);   // 16 ln 55 = 64.12
    EXPECT_EQ(forms_value_byte(900000), 219);  // 16 ln 900000 = 219.36
    EXPECT_EQ(forms_value_byte(5000000), 247);  // a rank beyond 999999 is still a rank
    // Bytes whose ranks are far enough apart survive a decode and re-encode.
    for (int b = 64; b < 255; ++b)
        EXPECT_EQ(forms_value_byte(static_cast<std::uint64_t>(forms_decode_value(static_cast<std::uint8_t>(b)))), b) << b;
}

TEST(FormsRank, ProbingFindsSkipsWrapsAndStops) {
    const std::uint64_t mask = 3;
    const std::string w = word_with_home(3, mask);
    const std::uint32_t tag = probe_of(w, mask).tag;
    const std::uint32_t other = tag ^ 2;  // a different tag, still odd

    // Home slot taken by another tag: the probe wraps from the last slot to slot 0.
    auto d = forms_from_bytes(forms_image({tag, 0, 0, other}, {64, 0, 0, 0}));
    EXPECT_EQ(forms_rank(*d, w), 55);

    // The home slot itself.
    d = forms_from_bytes(forms_image({0, 0, 0, tag}, {0, 0, 0, 255}));
    EXPECT_EQ(forms_rank(*d, w), 999999);

    // An empty slot met first ends the search even though the tag lies further on.
    const std::string w1 = word_with_home(1, mask);
    const std::uint32_t tag1 = probe_of(w1, mask).tag;
    d = forms_from_bytes(forms_image({0, 0, tag1, 0}, {0, 0, 0, 0}));
    EXPECT_EQ(forms_rank(*d, w1), -1);

    // A full table without the tag: the lookup ends after N probes.
    d = forms_from_bytes(forms_image({other, other, other, other}, {0, 0, 0, 0}));
    EXPECT_EQ(forms_rank(*d, w), -1);
    // A full table with the tag on the last slot probed.
    d = forms_from_bytes(forms_image({other, other, tag, other}, {0, 0, 0, 0}));
    EXPECT_EQ(forms_rank(*d, w), 1);
}

TEST(FormsRank, RecordNotMatchingItsBytesFindsNothing) {
    const std::vector<std::uint8_t> bytes = forms_image({0, 0, 0, 0}, {0, 0, 0, 0});
    struct Case {
        const char* what;
        std::uint64_t slot_mask;
        std::uint64_t values_offset;
    };
    const Case cases[] = {
        {"more slots than bytes", 15, 8 + 4 * 16},
        {"values before the tags end", 3, 20},
        // Offsets whose sums wrap around 2^64 must not pass for small ones.
        {"slot count times four wraps", (std::uint64_t{1} << 62) - 1, 8},
        {"offset plus slots wraps", (std::uint64_t{1} << 63) - 1, (std::uint64_t{1} << 63) + 8},
    };
    for (const Case& c : cases) {
        FormsDictionary d;
        d.data = bytes;
        d.length = bytes.size();
        d.slot_mask = c.slot_mask;
        d.values_offset = c.values_offset;
        EXPECT_EQ(forms_rank(d, "слово"), -1) << c.what;
    }
}

TEST(FormsRank, YoAndCaseGiveOneAnswer) {
    const std::vector<FormEntry> forms = {{"ежик", 55}};
    const auto d = forms_from_bytes(build_forms_table(forms));
    ASSERT_TRUE(d);
    for (std::string_view w : {"ежик", "ёжик", "Ёжик", "ЕЖИК", "ЁЖИК"}) EXPECT_EQ(forms_rank(*d, w), 55) << w;
    EXPECT_EQ(forms_hash("ежик"), forms_hash(LowerWord("Ёжик", true).view()));
    EXPECT_EQ(forms_rank(*d, "ежи"), -1);
}

TEST(FormsBuild, RoundTrip) {
    TempDir dir;
    write_file(dir / "forms.tsv",
               "\xEF\xBB\xBF"
               "кошка\t1\r\n"
               "кошки\t55\r\n"
               "\r\n"
               "Ёлка\t900\n"
               "ёлка\t20\n"       // the same form: shares the slot, smaller byte wins
               "котейка\n"        // no rank
               "дом\t \n"         // empty rank field: no rank
               "HELLO\t3\n");
    FormsBuildStats stats;
    ASSERT_EQ(build_forms_file(dir / "forms.tsv", dir / "ru_forms.bin", &stats), "");
    EXPECT_EQ(stats.forms, 7u);
    EXPECT_EQ(stats.slots, 16u);
    EXPECT_EQ(stats.used_slots, 6u);
    EXPECT_EQ(std::filesystem::file_size(dir / "ru_forms.bin"), 8u + 5 * 16);

    const auto d = load_forms_dictionary(dir / "ru_forms.bin");
    ASSERT_TRUE(d);
    EXPECT_EQ(forms_rank(*d, "кошка"), 1);
    EXPECT_EQ(forms_rank(*d, "кошки"), 55);
    EXPECT_EQ(forms_rank(*d, "елка"), forms_decode_value(forms_value_byte(20)));
    EXPECT_EQ(forms_rank(*d, "котейка"), 999999);
    EXPECT_EQ(forms_rank(*d, "дом"), 999999);
    EXPECT_EQ(forms_rank(*d, "hello"), 3);
    EXPECT_EQ(forms_rank(*d, "собака"), -1);
}

TEST(FormsBuild, LargeListKeepsOneEmptySlotAndFindsEveryForm) {
    std::vector<FormEntry> forms;
    for (int i = 0; i < 5000; ++i) forms.push_back({"форма" + std::to_string(i), static_cast<std::uint64_t>(i + 1)});
    FormsBuildStats stats;
    const auto d = forms_from_bytes(build_forms_table(forms, &stats));
    ASSERT_TRUE(d);
    EXPECT_EQ(stats.slots, 8192u);  // 5000 <= 0.7 x 8192
    EXPECT_LT(stats.used_slots, stats.slots);
    for (const FormEntry& f : forms) {
        const std::int64_t r = forms_rank(*d, f.word);
        // A tag collision could give another form's rank, never "not found".
        ASSERT_GE(r, 1) << f.word;
    }
    EXPECT_EQ(forms_rank(*d, "форма5000x"), -1);

    const auto empty = forms_from_bytes(build_forms_table({}));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->slot_mask, 0u);
    EXPECT_EQ(forms_rank(*empty, "что"), -1);
}

TEST(FormsBuild, Errors) {
    TempDir dir;
    EXPECT_EQ(build_forms_file(dir / "absent.tsv", dir / "out.bin"), "forms_list_unreadable");
    write_file(dir / "bad.tsv", "кошка\t1\n\nкошки\tmany\n");
    EXPECT_EQ(build_forms_file(dir / "bad.tsv", dir / "out.bin"), "forms_bad_rank_line_3");
    EXPECT_FALSE(std::filesystem::exists(dir / "out.bin"));
    write_file(dir / "ok.tsv", "кошка\t1\n");
    EXPECT_EQ(build_forms_file(dir / "ok.tsv", dir / "no-such-dir" / "out.bin"), "forms_write_failed");
}

TEST(LoadEngine, ReadsFormsFile) {
    DictFixture d;
    d.forms = std::vector<FormEntry>{{"ежика", 55}, {"ежиком", std::nullopt}};
    const Engine e = d.load();
    ASSERT_TRUE(e.forms);
    EXPECT_EQ(forms_rank(*e.forms, "Ёжика"), 55);
    EXPECT_TRUE(is_known_word(e, "ежиком"));
    EXPECT_FALSE(is_known_word(e, "ежикам"));
}

// ---------------------------------------------------------------------------------------
// WordTable and LowerWord

TEST(WordTable, InsertFindGrowAndIterate) {
    RankTable t;
    EXPECT_EQ(t.find("x"), nullptr);
    for (std::uint32_t i = 0; i < 3000; ++i) EXPECT_TRUE(t.insert("w" + std::to_string(i), i));
    EXPECT_FALSE(t.insert("w7", 99));
    EXPECT_EQ(t.value_or("w7", 0), 7u);
    t.insert_or_assign("w7", 99);
    EXPECT_EQ(t.value_or("w7", 0), 99u);
    EXPECT_TRUE(t.insert("", 5));
    EXPECT_EQ(t.value_or("", 0), 5u);
    EXPECT_EQ(t.size(), 3001u);
    EXPECT_FALSE(t.contains("w3000"));
    std::size_t n = 0;
    std::string first;
    t.for_each([&](std::string_view k, std::uint32_t) {
        if (n++ == 0) first = k;
    });
    EXPECT_EQ(n, 3001u);
    EXPECT_EQ(first, "w0");
}

TEST(LowerWord, MatchesToLower) {
    const std::string long_word(200, 'Q');
    const std::string_view words[] = {"", "ЁЛКА", "Ѐѓ", "Straße", "ΣΑΣ", "İx", "\xFF" "AB", "\xD0", "KELVIN\xE2\x84\xAA", "Ѡѡ",
                                      std::string_view(long_word)};
    for (std::string_view w : words) {
        EXPECT_EQ(LowerWord(w).view(), to_lower(w)) << w;
    }
    EXPECT_EQ(LowerWord("ЁЖИК ёж", true).view(), "ежик еж");
    EXPECT_EQ(LowerWord("ΣЁ", true).view(), "σе");
}

}  // namespace
}  // namespace vl
