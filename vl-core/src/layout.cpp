#include "vl-core/src/layout.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "vl-core/src/dict.h"
#include "vl-core/src/keyboard.h"
#include "vl-core/src/text.h"
#include "vl-core/src/typo.h"

namespace vl {

namespace {

constexpr std::size_t kShortestWord = 2;
constexpr std::size_t kLongestWord = 30;
// Rank lists this small cannot tell words apart: the vowel heuristic decides instead.
constexpr std::size_t kRankListMinimum = 100;
// Bigram tables this small make letter scores meaningless.
constexpr std::size_t kBigramMinimum = 50;
// Short words and readings only known from a rank list convert only to a very common word.
constexpr std::uint32_t kCommonRank = 3001;
constexpr double kRankOffset = 10.0;
constexpr double kRankGap = 1.5;   // about a factor of 31.6 between the two ranks + 10
constexpr double kScoreGap = 1.5;
constexpr double kLanguageBonus = 0.6;
constexpr std::size_t kWeighMinimum = 4;
constexpr std::size_t kTargetMinimum = 3;

// The keys that carry Russian letters on the English layout besides the Latin letters.
constexpr std::u32string_view kRussianLetterKeys = U"[];',./";
constexpr std::u32string_view kRussianVowels = U"аеёиоуыэюя";
constexpr std::u32string_view kLatinVowels = U"aeiouyAEIOUY";

bool has_any_of(std::string_view text, std::u32string_view set) noexcept {
    for (char32_t c : code_points(text))
        if (set.find(c) != std::u32string_view::npos) return true;
    return false;
}

// A word in capitals: nothing changes when it is upper-cased and it holds a capital.
bool in_capitals(std::string_view word) {
    bool capital = false;
    for (char32_t c : code_points(word)) capital = capital || is_capital_letter(c);
    return capital && to_upper(word) == word;
}

bool all_latin_letters(std::string_view text) noexcept {
    for (char32_t c : code_points(text))
        if (!is_latin_letter(c)) return false;
    return true;
}

bool all_cyrillic_letters(std::string_view text) noexcept {
    for (char32_t c : code_points(text))
        if (!is_cyrillic_letter(c)) return false;
    return true;
}

// Small letters of one script only: а-я and ё, or a-z.
bool small_letters_of(std::string_view text, bool russian) noexcept {
    for (char32_t c : code_points(text))
        if (russian ? !is_cyrillic_lower(c) : !is_latin_lower(c)) return false;
    return true;
}

// en_words marks the built-in technical words with the no-rank value.
bool is_technical(const Engine& engine, std::string_view word) {
    const LowerWord low(word);
    const std::uint32_t* v = engine.en_words.find(low.view());
    return v && *v == kNoRank;
}

bool forms_known(const Engine& engine, std::string_view word) {
    return engine.forms && forms_rank(*engine.forms, word) >= 0;
}

bool bigrams_usable(const Engine& engine) noexcept {
    return engine.en_bigrams.size() > kBigramMinimum && engine.ru_bigrams.size() > kBigramMinimum;
}

double rank_log(std::uint32_t rank) { return std::log10(static_cast<double>(rank) + kRankOffset); }

// Vowel patterns alone: a reading without vowels is a wrong-layout word when the other
// reading has some.
bool decide_by_vowels(const Engine& engine, std::string_view word) {
    bool keys_only = true;
    bool cyrillic_only = true;
    for (char32_t c : code_points(word)) {
        keys_only = keys_only && (is_latin_letter(c) || kRussianLetterKeys.find(c) != std::u32string_view::npos);
        cyrillic_only = cyrillic_only && is_cyrillic_letter(c);
    }
    if (keys_only) {
        if (has_any_of(word, kLatinVowels)) return false;
        return has_any_of(convert_layout(engine.keyboard, word, true), kRussianVowels);
    }
    if (cyrillic_only) {
        if (has_any_of(word, kRussianVowels)) return false;
        return has_any_of(convert_layout(engine.keyboard, word, false), kLatinVowels);
    }
    return false;
}

// A word holding Cyrillic letters (and no Latin one): English typed on the Russian layout?
bool decide_cyrillic(const Engine& engine, std::string_view word, std::string_view core,
                     std::string_view previous_language) {
    if (has_latin_letter(word)) return false;
    const std::string cw = convert_layout(engine.keyboard, word, false);
    // The other reading's own letters: the keys , . ; ' [ ] are letters here, so the
    // punctuation of the English word sits inside the typed core ("нщгб" for "you,").
    const std::string_view cc = letter_core(cw);
    if (is_russian_word(engine, word) || is_russian_word(engine, core) || forms_known(engine, core))
        return prefer_by_rank(engine, core, cc, false, previous_language);
    if (is_english_word(engine, cw) || is_english_word(engine, cc) || english_with_stem(engine, cc)) {
        const std::size_t n = char_count(core);
        const bool short_start = n <= 3 && engine.ru_prefixes.contains(LowerWord(core).view());
        const bool tech = is_technical(engine, cc);
        if (previous_language == "ru" && short_start && !tech) return false;
        // Х or Ъ read as a bracket glued to the word ("хаши" as "[fib"): only for a common word.
        const bool bracket = cw.size() != cc.size() && cw.find_first_of("[]") != std::string::npos;
        if (bracket && english_rank(engine, cc) >= kCommonRank) return false;
        if (n >= 3 || tech) return true;
        return english_rank(engine, cc) < kCommonRank;
    }
    if (cc.empty() || previous_language == "ru" || !all_latin_letters(cc)) return false;
    return prefer_by_score(engine, core, cc, true);
}

// A word holding Latin letters and no Cyrillic one: Russian typed on the English layout?
bool decide_latin(const Engine& engine, std::string_view word, std::string_view core,
                  std::string_view previous_language) {
    if (!has_latin_letter(word)) return false;
    const std::string cw = convert_layout(engine.keyboard, word, true);
    // The other reading's own letters: a leading or trailing , . ; ' [ ] of the typed word
    // is a Russian letter (",eltn/" for "будет."). The conversion of the typed core alone
    // is still asked as well: many inflected forms are known to the word lists but not
    // ranked, and their stem without the edge letter often is ("irfaf[", шкафах).
    const std::string_view cc = letter_core(cw);
    const std::string stem = convert_layout(engine.keyboard, core, true);
    // A stem of one letter tells nothing of the letter beside it ("b," in "a, b, c" is no иб).
    const bool edge_letters = stem != cc && char_count(stem) >= 2;
    auto either = [&](auto&& test) { return test(cc) || (edge_letters && test(std::string_view(stem))); };

    if (is_english_word(engine, word) || is_english_word(engine, core)) {
        if (is_technical(engine, core)) return false;
        return either([&](std::string_view reading) {
            return prefer_by_rank(engine, core, reading, true, previous_language);
        });
    }
    if (in_english_ranks(engine, word) || in_english_ranks(engine, core))
        return either([&](std::string_view reading) {
            return is_russian_word(engine, reading) && russian_rank(engine, reading) < kCommonRank;
        });
    std::optional<std::string_view> x;
    if (is_russian_word(engine, cw))
        x = cw;
    else if (is_russian_word(engine, cc))
        x = cc;
    else if (edge_letters && is_russian_word(engine, stem))
        x = stem;
    if (x) return char_count(*x) > 2 || russian_rank(engine, *x) < kCommonRank;
    return either([&](std::string_view reading) { return prefer_by_score(engine, core, reading, false); });
}

}  // namespace

bool is_target_word(const Engine& engine, std::string_view text, bool to_russian) {
    const std::string_view c = letter_core(text);
    if (char_count(c) < kTargetMinimum) return false;
    if (to_russian) return is_russian_word(engine, c) || forms_known(engine, c);
    return is_english_word(engine, c);
}

std::optional<std::string> fix_mixed_script(const Engine& engine, std::string_view word) {
    // Character indexes of the first Cyrillic and the first Latin letter, and of the last
    // letter of each script.
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t first_cyr = kNone, first_lat = kNone, last_cyr = kNone, last_lat = kNone;
    std::size_t index = 0;
    for (char32_t c : code_points(word)) {
        if (is_cyrillic_letter(c)) {
            if (first_cyr == kNone) first_cyr = index;
            last_cyr = index;
        } else if (is_latin_letter(c)) {
            if (first_lat == kNone) first_lat = index;
            last_lat = index;
        }
        ++index;
    }
    if (first_cyr == kNone || first_lat == kNone) return std::nullopt;

    bool to_russian;
    if (first_lat < first_cyr) {
        if (last_lat > first_cyr) return std::nullopt;  // Latin again after the switch
        to_russian = true;
    } else {
        if (last_cyr >= first_lat) return std::nullopt;
        to_russian = false;
    }

    std::string full = convert_layout(engine.keyboard, word, to_russian);
    if (is_target_word(engine, full, to_russian) && letter_core(full) == full) return full;

    // Only the part typed before the switch: trailing punctuation typed after it stays.
    const std::size_t split = utf8_offset(word, std::max(first_cyr, first_lat));
    std::string part = convert_layout(engine.keyboard, word.substr(0, split), to_russian);
    part.append(word.substr(split));
    if (is_target_word(engine, part, to_russian)) return part;

    // The part after the switch is the wrong one: keys typed ahead of a fix that switched
    // the layout went in before the switch, the rest after it.
    std::string other = convert_layout(engine.keyboard, word, !to_russian);
    if (is_target_word(engine, other, !to_russian) && letter_core(other) == other) return other;
    return std::nullopt;
}

bool decide_layout(const Engine& engine, std::string_view word, std::string_view previous_language) {
    const std::size_t n = char_count(word);
    if (n < kShortestWord || n > kLongestWord) return false;
    if (has_digit(word)) return false;
    if (in_capitals(word)) return false;
    if (has_inner_capital(word)) return false;

    if (engine.en_ranks.size() <= kRankListMinimum || engine.ru_ranks.size() <= kRankListMinimum)
        return decide_by_vowels(engine, word);

    const std::string_view core = letter_core(word);
    if (has_cyrillic_letter(word)) return decide_cyrillic(engine, word, core, previous_language);
    return decide_latin(engine, word, core, previous_language);
}

bool prefer_by_rank(const Engine& engine, std::string_view typed, std::string_view converted, bool typed_english,
                    std::string_view previous_language) {
    std::uint32_t d, e;
    if (typed_english) {
        if (!is_russian_word(engine, converted)) return false;
        d = english_rank(engine, typed);
        e = russian_rank(engine, converted);
    } else {
        if (!is_english_word(engine, converted)) return false;
        d = russian_rank(engine, typed);
        e = english_rank(engine, converted);
    }
    const double gap = rank_log(d) - rank_log(e);
    if (previous_language == (typed_english ? "ru" : "en")) return gap >= 0.0;
    return typed_english && previous_language.empty() && gap >= kRankGap;
}

bool prefer_by_score(const Engine& engine, std::string_view typed, std::string_view converted, bool typed_russian) {
    if (!bigrams_usable(engine)) return false;
    if (char_count(typed) <= 3) return false;
    return word_score(engine, converted, !typed_russian) - word_score(engine, typed, typed_russian) > kScoreGap;
}

bool weigh_layout_or_typo(const Engine& engine, std::string_view word, std::string_view previous_language) {
    const std::string_view core = letter_core(word);
    if (char_count(core) < kWeighMinimum) return false;
    if (to_upper(core) == core) return false;
    bool typed_english;
    std::string low = to_lower(core);
    if (all_latin_letters(core)) {
        if (engine.en_words.contains(low) || in_english_ranks(engine, low)) return false;
        typed_english = true;
    } else {
        if (previous_language != "en" || !all_cyrillic_letters(core)) return false;
        if (engine.ru_words.contains(low) || is_russian_word(engine, low) || forms_known(engine, low)) return false;
        typed_english = false;
    }
    const bool typed_russian = !typed_english;
    // The letters of the whole word's other reading, as in decide_layout (one typo search
    // per reading keeps the worst case bounded, so the core's conversion is not asked).
    const std::string conv = to_lower(letter_core(convert_layout(engine.keyboard, word, typed_english)));
    if (conv.empty() || !small_letters_of(conv, typed_english)) return false;

    if (bigrams_usable(engine) && word_score(engine, low, typed_russian) > word_score(engine, conv, typed_english))
        return false;

    const std::optional<TypoSuggestion> sc = typo_suggestion(engine, conv, typed_english);
    if (!sc) return false;
    const std::optional<TypoSuggestion> st = typo_suggestion(engine, low, typed_russian);
    if (!st) return true;

    const std::string_view other = typed_english ? "ru" : "en";
    const std::string_view same = typed_english ? "en" : "ru";
    const double bonus = previous_language == other ? kLanguageBonus
                         : previous_language == same ? -kLanguageBonus
                                                     : 0.0;
    return st->score > sc->score - bonus;
}

}  // namespace vl

namespace vl {

namespace {

bool ends_with(std::string_view text, std::string_view end) noexcept {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

bool is_latin_mark_key(char32_t c) noexcept { return shifted_key_reading(c, true) != 0; }

// From the first to the last Latin letter; empty when there is none.
std::string_view latin_core(std::string_view text) noexcept {
    std::size_t first = std::string_view::npos, end = 0;
    for (auto it = code_points(text).begin(); it != code_points(text).end(); ++it) {
        if (!is_latin_letter(*it)) continue;
        if (first == std::string_view::npos) first = it.offset();
        end = it.next_offset();
    }
    return first == std::string_view::npos ? std::string_view{} : text.substr(first, end - first);
}

// Latin letters with at most apostrophes between them.
bool plain_english_core(std::string_view core) noexcept {
    std::size_t letters = 0;
    for (char32_t c : code_points(core)) {
        if (is_latin_letter(c))
            ++letters;
        else if (c != U'\'')
            return false;
    }
    return letters >= 3;
}

bool known_russian(const Engine& engine, std::string_view word) {
    return is_russian_word(engine, word) || forms_known(engine, LowerWord(word).view());
}

}  // namespace

std::string convert_with_marks(const KeyboardTables& tables, std::string_view text, bool to_russian) {
    std::string out;
    out.reserve(text.size() * 2);
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const char32_t c = decode_utf8(text, pos);
        if (const char32_t r = shifted_key_reading(c, to_russian))
            append_utf8(out, r);
        else
            out += convert_layout(tables, text.substr(start, pos - start), to_russian);
    }
    return out;
}

char32_t shifted_key_reading(char32_t c, bool to_russian) noexcept {
    if (to_russian) {
        switch (c) {
            case U'?': return U',';
            case U'@': return U'"';
            case U'$': return U';';
            case U'^': return U':';
            case U'&': return U'?';
            default: return 0;
        }
    }
    switch (c) {
        case U'Э': return U'"';
        case U'Б': return U'<';
        case U'Ю': return U'>';
        case U'Ж': return U':';
        case U'Х': return U'{';
        case U'Ъ': return U'}';
        default: return 0;
    }
}

bool english_with_stem(const Engine& engine, std::string_view text) {
    const LowerWord lw(text);
    const std::string_view low = lw.view();
    auto stem_known = [&](std::size_t cut) {
        if (low.size() <= cut) return false;
        const std::string_view stem = low.substr(0, low.size() - cut);
        return char_count(stem) >= 2 && is_all_letters(stem) && is_english_word(engine, stem);
    };
    if (ends_with(low, "n't")) {
        std::string bare;
        for (char c : low)
            if (c != '\'') bare += c;
        if (const auto it = engine.contractions.find(bare); it != engine.contractions.end() && it->second == low)
            return true;
        return stem_known(3);
    }
    if (ends_with(low, "'s") || ends_with(low, "'d") || ends_with(low, "'m")) return stem_known(2);
    if (ends_with(low, "s'")) return stem_known(1);
    if (ends_with(low, "'ll") || ends_with(low, "'re") || ends_with(low, "'ve")) return stem_known(3);
    return false;
}

char32_t russian_letter_on_mark_key(char32_t c, bool at_start) noexcept {
    switch (c) {
        case U'`': return U'ё';
        case U'~': return U'Ё';
        default: break;
    }
    if (!at_start) return 0;  // a capital stands only at the start of a word
    for (char32_t capital : {U'Э', U'Б', U'Ю', U'Ж', U'Х', U'Ъ'})
        if (shifted_key_reading(capital, false) == c) return capital;
    return 0;
}

// The word read whole through the Russian layout with those keys as letters, when that is
// a known Russian word and the Latin letters alone are no English one.
std::optional<std::string> convert_with_mark_letters(const Engine& engine, std::string_view word,
                                                     std::string_view previous_language) {
    if (word.empty() || (!russian_letter_on_mark_key(static_cast<unsigned char>(word.front()), true) &&
                         word.find_first_of("`~") == std::string_view::npos))
        return std::nullopt;
    std::string whole, letters;
    for (auto it = code_points(word).begin(); it != code_points(word).end(); ++it) {
        const char32_t c = *it;
        if (const char32_t r = russian_letter_on_mark_key(c, it.offset() == 0)) {
            append_utf8(whole, r);
            continue;
        }
        const auto to = engine.keyboard.en_to_ru.find(c);
        append_utf8(whole, to != engine.keyboard.en_to_ru.end() ? to->second : c);
        append_utf8(letters, c);
    }
    // English letters with a mark ("hello in quotes) stay, unless the text around is
    // Russian and the key can only be ё there ("to`" after a Russian word is ещё).
    if (!has_latin_letter(letters)) return std::nullopt;
    if (is_english_word(engine, letters) &&
        (previous_language != "ru" || russian_letter_on_mark_key(static_cast<unsigned char>(word.front()), true)))
        return std::nullopt;
    // What is no letter now came from a key that is a mark on both sides ("/" is ".").
    const std::string_view core = letter_core(whole);
    if (core.empty() || has_latin_letter(whole) || !is_all_letters(core) || !known_russian(engine, core))
        return std::nullopt;
    return whole;
}

std::optional<std::string> convert_marked_word(const Engine& engine, std::string_view word,
                                               std::string_view previous_language, bool weigh) {
    if (has_latin_letter(word) && !has_cyrillic_letter(word)) {
        // Typed from Russian habit, a shifted key before the letters is the word's capital
        // ("njn is Этот, {jhjij Хорошо) and the backquote key is ё (t` is её). Only when the
        // whole then is a known Russian word; otherwise the keys stay the marks they are.
        std::size_t tail = word.size();
        while (tail > 0 && is_latin_mark_key(static_cast<unsigned char>(word[tail - 1]))) --tail;
        if (tail > 0) {
            if (std::optional<std::string> whole = convert_with_mark_letters(engine, word.substr(0, tail), previous_language)) {
                *whole += convert_with_marks(engine.keyboard, word.substr(tail), true);
                return whole;
            }
        }
        // Marks at the end of a Latin word, or the quote key before it: the letters between
        // decide, and the quote converts with them ("@Rfr" is "Как), so a pair stays a pair.
        std::size_t head = 0;
        while (head < tail && word[head] == '@') ++head;
        if (tail == word.size() && head == 0) return std::nullopt;
        const std::string_view bare = word.substr(head, tail - head);
        if (letter_core(bare).empty() || !has_latin_letter(bare)) return std::nullopt;
        const bool yes = holds_dot_key(bare) ? converts_with_dot(engine, bare)
                                             : decide_layout(engine, bare, previous_language) ||
                                                   (weigh && weigh_layout_or_typo(engine, bare, previous_language));
        if (!yes) return std::nullopt;
        std::string out(head, '"');
        out += convert_to_other_layout(engine.keyboard, bare);
        out += convert_with_marks(engine.keyboard, word.substr(tail), true);
        return out;
    }
    if (!has_cyrillic_letter(word) || has_latin_letter(word)) return std::nullopt;
    bool marked = false;
    for (char32_t c : code_points(word)) marked = marked || shifted_key_reading(c, false) != 0;
    if (!marked) return std::nullopt;
    // Э Б Ю Ж Х Ъ are also Russian letters: a Russian word keeps them.
    const std::string_view typed_core = letter_core(word);
    if (known_russian(engine, typed_core)) return std::nullopt;
    std::string out = convert_with_marks(engine.keyboard, word, false);
    const std::string_view core = latin_core(out);
    if (!plain_english_core(core) || has_inner_capital(core) || in_capitals(core)) return std::nullopt;
    // Outside the core stand only the shifted keys and what was no letter: a Russian letter
    // read as a mark there ("Бинэ" as <by') means the word is Russian.
    const std::size_t core_from = static_cast<std::size_t>(core.data() - out.data());
    const std::size_t core_to = core_from + core.size();
    // After the core, once a shifted key has stood there, the run is marks ("икуфлафыеЭю"
    // is breakfast".).
    auto typed = code_points(word).begin();
    bool marks_after = false;
    for (auto it = code_points(out).begin(); it != code_points(out).end(); ++it, ++typed) {
        const bool outside = it.offset() < core_from || it.offset() >= core_to;
        const bool shifted = shifted_key_reading(*typed, false) != 0;
        if (outside && is_cyrillic_letter(*typed) && !shifted && !marks_after) return std::nullopt;
        if (shifted && it.offset() >= core_to) marks_after = true;
    }
    if (!is_english_word(engine, core) && !english_with_stem(engine, core)) return std::nullopt;
    return out;
}

bool is_hyphenated(std::string_view word) noexcept {
    const std::string_view core = letter_core(word);
    return core.find('-') != std::string_view::npos;
}

std::optional<std::string> convert_hyphenated(const Engine& engine, std::string_view word) {
    const std::string_view core = letter_core(word);
    const bool to_russian = has_latin_letter(core) && !has_cyrillic_letter(core);
    if (!to_russian && (has_latin_letter(core) || !has_cyrillic_letter(core))) return std::nullopt;
    auto known = [&](std::string_view w, bool russian) {
        return russian ? known_russian(engine, w) : is_english_word(engine, w);
    };
    // Every part between hyphens a known word of the language, or the whole.
    auto reads_as = [&](std::string_view text, bool russian) {
        if (known(text, russian)) return true;
        std::size_t from = 0;
        while (from <= text.size()) {
            std::size_t to = text.find('-', from);
            if (to == std::string_view::npos) to = text.size();
            const std::string_view part = text.substr(from, to - from);
            if (char_count(part) < 2 || !is_all_letters(part) || !known(part, russian)) return false;
            from = to + 1;
        }
        return true;
    };
    if (reads_as(core, !to_russian)) return std::nullopt;
    const std::string converted = convert_layout(engine.keyboard, core, to_russian);
    // Typed on the Russian layout, the keys of marks are letters at the core's end: б ю ж
    // after the last part are the English word's comma, dot or semicolon ("ыуда-вщгиеб").
    const std::string_view letters = letter_core(converted);
    if (to_russian ? letters != converted : letters.data() != converted.data()) return std::nullopt;
    if (!reads_as(letters, to_russian)) return std::nullopt;
    std::string out = convert_layout(engine.keyboard, word, to_russian);
    // A shifted key right before the first part is its capital when that makes it a
    // word too ("nj-nj is Это-то); otherwise it stays the mark it is.
    if (to_russian && core.data() == word.data() + 1) {
        if (const char32_t capital = russian_letter_on_mark_key(static_cast<unsigned char>(word.front()), true)) {
            std::string first;
            append_utf8(first, capital);
            first += converted.substr(0, converted.find('-'));
            if (known_russian(engine, first)) {
                std::string whole;
                append_utf8(whole, capital);
                whole += std::string_view(out).substr(1);
                return whole;
            }
        }
    }
    return out;
}

bool holds_dot_key(std::string_view word) noexcept {
    const std::string_view core = letter_core(word);
    if (core.empty() || !has_latin_letter(word) || has_cyrillic_letter(word)) return false;
    return word.find('.', static_cast<std::size_t>(core.data() - word.data())) != std::string_view::npos;
}

bool converts_with_dot(const Engine& engine, std::string_view word) {
    if (has_digit(word) || in_capitals(word) || has_inner_capital(letter_core(word))) return false;
    const std::string_view typed_core = letter_core(word);
    // The plain reading up to the dot is an English word: "ok." stays.
    const std::size_t dot = word.find('.');
    const std::string_view before = letter_core(word.substr(0, dot));
    if (!before.empty() && is_english_word(engine, before)) return false;
    if (is_english_word(engine, typed_core)) return false;
    const std::string converted = convert_layout(engine.keyboard, word, true);
    const std::string_view cc = letter_core(converted);
    if (char_count(cc) < 2 || !is_all_letters(cc)) return false;
    if (!known_russian(engine, cc)) return false;
    // Two letters from one letter and the dot: only a ranked word ("-n." is no тю).
    if (char_count(cc) == 2 && !is_russian_word(engine, cc)) return false;
    // A dot at the end of a known Russian word ("gjyznyj." is понятно.) is ю only when the
    // word with it is a common word too ("ltkf." is делаю), never a rare form (понятною).
    if (dot + 1 == word.size()) {
        const std::string plain = convert_layout(engine.keyboard, word.substr(0, dot), true);
        if (known_russian(engine, letter_core(plain)) && !is_russian_word(engine, cc)) return false;
    }
    return true;
}

}  // namespace vl
