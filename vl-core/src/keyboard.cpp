#include "vl-core/src/keyboard.h"

#include <cmath>
#include <tuple>

#include "vl-core/src/text.h"

namespace vl {

namespace {

// The same physical keys on both layouts, unshifted and then the shifted letter keys.
constexpr std::string_view kKeysEn = "qwertyuiop[]asdfghjkl;'zxcvbnm,./";
constexpr std::string_view kKeysRu = "йцукенгшщзхъфывапролджэячсмитьбю.";
constexpr std::string_view kCapsEn = "QWERTYUIOPASDFGHJKLZXCVBNM";
constexpr std::string_view kCapsRu = "ЙЦУКЕНГШЩЗФЫВАПРОЛДЯЧСМИТЬ";

constexpr std::array<std::string_view, 3> kRowsRu = {"йцукенгшщзхъ", "фывапролджэ", "ячсмитьбю"};
constexpr std::array<std::string_view, 3> kRowsEn = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};

constexpr std::array<std::string_view, 14> kSimilarRu = {"ао", "еи", "ея", "еэ", "иы", "шщ", "тд",
                                                         "пб", "сз", "кг", "фв", "жш", "ьъ", "её"};
constexpr std::array<std::string_view, 10> kSimilarEn = {"ie", "ae", "ou", "ck", "sc", "sz", "fv", "dt", "bp", "gj"};

constexpr std::string_view kEndingsRu =
    "а я у ю е и ы о ь й ой ей ом ем ам ям ах ях ов ев ый ий ая яя ое ее ые ие ую юю ым им ых их ть ла ли ло "
    "ет ют ит ят ешь ишь ете ите ого его ому ему ами ями ыми ими";
constexpr std::string_view kShortRu =
    "в с к у о и а я на не по за от до из со бы ли же ни но да то ты мы вы он как так что это вот там тут уже "
    "еще или для при над под без про его их все мне нам вас они она тот эта эти чем кто где когда если тоже "
    "очень";
constexpr std::string_view kShortEn = "a i of to in on at is it as an be by do go he if me my no or so up us we am";

// Row offsets of a staggered keyboard, in key widths.
constexpr std::array<double, 3> kRowOffsets = {0.0, 0.25, 0.75};
constexpr double kNeighbourDistance = 1.3;

void pair_texts(KeyboardTables& t, std::string_view en, std::string_view ru) {
    std::size_t pe = 0;
    std::size_t pr = 0;
    while (pe < en.size() && pr < ru.size()) {
        const char32_t e = decode_utf8(en, pe);
        const char32_t r = decode_utf8(ru, pr);
        t.en_to_ru[e] = r;
        t.ru_to_en[r] = e;
    }
}

template <class Out>
void split_words(std::string_view text, Out out) {
    while (!text.empty()) {
        const std::size_t sp = text.find(' ');
        const std::string_view word = text.substr(0, sp);
        if (!word.empty()) out(word);
        if (sp == std::string_view::npos) break;
        text.remove_prefix(sp + 1);
    }
}

}  // namespace

std::pair<LetterLists, LetterLists> key_neighbours(const std::array<std::string_view, 3>& rows,
                                                   std::span<const std::string_view> pairs) {
    struct Key {
        char32_t c;
        double x;
        double y;
    };
    std::vector<Key> keys;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        double index = 0;
        for (char32_t c : code_points(rows[row])) {
            keys.push_back({c, index + kRowOffsets[row], static_cast<double>(row)});
            index += 1;
        }
    }

    LetterLists neighbours;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        std::vector<char32_t>& list = neighbours[keys[i].c];
        for (std::size_t j = 0; j < keys.size(); ++j) {
            if (i == j) continue;
            const double dx = keys[i].x - keys[j].x;
            const double dy = keys[i].y - keys[j].y;
            if (std::sqrt(dx * dx + dy * dy) <= kNeighbourDistance) list.push_back(keys[j].c);
        }
    }

    LetterLists similar;
    for (std::string_view pair : pairs) {
        std::size_t pos = 0;
        if (pair.empty()) continue;
        const char32_t a = decode_utf8(pair, pos);
        if (pos >= pair.size()) continue;  // a pair needs two characters
        const char32_t b = decode_utf8(pair, pos);
        similar[a].push_back(b);
        similar[b].push_back(a);
    }
    return {std::move(neighbours), std::move(similar)};
}

KeyboardTables build_keyboard_tables() {
    KeyboardTables t;
    pair_texts(t, kKeysEn, kKeysRu);
    pair_texts(t, kCapsEn, kCapsRu);

    std::tie(t.ru_neighbours, t.ru_similar) = key_neighbours(kRowsRu, kSimilarRu);
    // ё has no key on the three letter rows; it is typed where е is expected.
    t.ru_neighbours[U'е'].push_back(U'ё');
    std::tie(t.en_neighbours, t.en_similar) = key_neighbours(kRowsEn, kSimilarEn);

    split_words(kShortRu, [&](std::string_view w) { t.ru_short_words.emplace(w); });
    split_words(kShortEn, [&](std::string_view w) { t.en_short_words.emplace(w); });
    split_words(kEndingsRu, [&](std::string_view w) { t.ru_endings.emplace_back(w); });
    return t;
}

const KeyboardTables& keyboard_tables() {
    // Function-local static: built once, other threads wait for the first build.
    static const KeyboardTables tables = build_keyboard_tables();
    return tables;
}

std::string convert_layout(const KeyboardTables& tables, std::string_view text, bool to_russian) {
    const KeyMap& map = to_russian ? tables.en_to_ru : tables.ru_to_en;
    std::string out;
    out.reserve(text.size() * 2);
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const char32_t c = decode_utf8(text, pos);
        if (auto it = map.find(c); it != map.end()) {
            append_utf8(out, it->second);
        } else {
            out.append(text.substr(start, pos - start));  // unchanged, byte for byte
        }
    }
    return out;
}

std::string convert_to_other_layout(const KeyboardTables& tables, std::string_view text) {
    bool cyrillic = false;
    for (char32_t c : code_points(text)) {
        if (is_latin_letter(c)) return convert_layout(tables, text, true);
        if (is_cyrillic_letter(c)) cyrillic = true;
    }
    return convert_layout(tables, text, !cyrillic);
}

bool is_word_char(const KeyboardTables& tables, char32_t c) noexcept {
    return is_letter(c) || tables.en_to_ru.contains(c) || tables.ru_to_en.contains(c);
}

}  // namespace vl
