#include "vl-core/src/typo.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "vl-core/src/dict.h"
#include "vl-core/src/text.h"

namespace vl {

namespace {

// ---------------------------------------------------------------------------------------
// Alphabets of the any-letter substitutions and insertions, in search order.

struct Letter {
    char32_t c;
    std::string_view bytes;  // its UTF-8 form
};

constexpr std::string_view kEnglishLetters = "abcdefghijklmnopqrstuvwxyz";
constexpr std::string_view kRussianLetters = "абвгдеёжзийклмнопрстуфхцчшщъыьэюя";

std::vector<Letter> make_alphabet(std::string_view letters) {
    std::vector<Letter> out;
    for (auto it = code_points(letters).begin(); it != code_points(letters).end(); ++it)
        out.push_back(Letter{*it, letters.substr(it.offset(), it.next_offset() - it.offset())});
    return out;
}

const std::vector<Letter>& alphabet(bool russian) {
    static const std::vector<Letter> en = make_alphabet(kEnglishLetters);
    static const std::vector<Letter> ru = make_alphabet(kRussianLetters);
    return russian ? ru : en;
}

const std::vector<char32_t>* list_of(const LetterLists& lists, char32_t c) {
    const auto it = lists.find(c);
    return it == lists.end() || it->second.empty() ? nullptr : &it->second;
}

bool in_list(const std::vector<char32_t>* list, char32_t c) {
    return list && std::find(list->begin(), list->end(), c) != list->end();
}

bool is_known_text(const Engine& engine, const RankTable* words, std::string_view text) {
    if (words) return words->contains(text);
    return engine.forms && forms_rank(*engine.forms, text) >= 0;
}

// Buffers reused across the passes of one search, so that building a candidate costs
// no allocation once they have grown.
struct SearchScratch {
    std::vector<std::size_t> offsets;  // byte offset of each character, then the text's size
    std::vector<char32_t> chars;
    std::string text;  // the candidate being built
};

void candidates(const Engine& engine, std::string_view word, bool russian, double b, double budget,
                const RankTable* words, CandidateMap& known, CandidateMap* all, bool expensive, SearchScratch& s) {
    s.offsets.clear();
    s.chars.clear();
    for (auto it = code_points(word).begin(); it != code_points(word).end(); ++it) {
        s.offsets.push_back(it.offset());
        s.chars.push_back(*it);
    }
    s.offsets.push_back(word.size());
    const std::size_t n = s.chars.size();

    const LetterLists& neighbours = russian ? engine.keyboard.ru_neighbours : engine.keyboard.en_neighbours;
    const LetterLists& similar = russian ? engine.keyboard.ru_similar : engine.keyboard.en_similar;
    const std::vector<Letter>& letters = alphabet(russian);
    std::string& t = s.text;

    auto offer = [&](double cost) { record_candidate(engine, t, cost, words, known, all); };

    for (std::size_t i = 0; i < n; ++i) {
        const char32_t c = s.chars[i];
        const bool has_p = i > 0;
        const bool has_q = i + 1 < n;
        const char32_t p = has_p ? s.chars[i - 1] : 0;
        const char32_t q = has_q ? s.chars[i + 1] : 0;
        const std::string_view prefix = word.substr(0, s.offsets[i]);
        const std::string_view suffix = word.substr(s.offsets[i + 1]);
        const std::vector<char32_t>* nb = list_of(neighbours, c);
        const std::vector<char32_t>* sim = list_of(similar, c);

        // 1. Deletion: cheapest for a doubled letter, then for one next to a neighbouring key.
        double d = 1.1;
        if (has_p && p == c)
            d = 0.5;
        else if ((has_p && in_list(nb, p)) || (has_q && in_list(nb, q)))
            d = 0.8;
        if (budget >= b + d) {
            t.assign(prefix);
            t.append(suffix);
            offer(b + d);
        }

        // 2. The first letter is rarely the mistyped one.
        const double f = i == 0 ? 0.3 : 0.0;
        // Letter i replaced by each letter of a list, at one cost.
        const auto substitute = [&](const std::vector<char32_t>& letters, double cost) {
            for (const char32_t k : letters) {
                t.assign(prefix);
                append_utf8(t, k);
                t.append(suffix);
                offer(cost);
            }
        };

        // 3. Neighbouring keys and transposition.
        if (budget >= b + 0.7) {
            if (nb && budget >= b + 0.7 + f) substitute(*nb, b + 0.7 + f);
            if (has_q && q != c) {
                t.assign(prefix);
                t.append(word.substr(s.offsets[i + 1], s.offsets[i + 2] - s.offsets[i + 1]));
                t.append(word.substr(s.offsets[i], s.offsets[i + 1] - s.offsets[i]));
                t.append(word.substr(s.offsets[i + 2]));
                offer(b + 0.7);
            }
        }

        // 4. Commonly confused letters.
        if (sim && budget >= b + 0.8 + f) substitute(*sim, b + 0.8 + f);

        // 5. Any other letter: only known results count, and they never start a second edit.
        if (expensive && budget >= b + 1.6) {
            const double cost = b + 1.6;
            t.assign(prefix);
            const std::size_t keep = t.size();
            for (const Letter& k : letters) {
                // Neighbours and similar letters were offered above at a lower cost
                // (this budget covers theirs): looking them up again changes nothing.
                if (k.c == c || in_list(nb, k.c) || in_list(sim, k.c)) continue;
                t.resize(keep);
                t.append(k.bytes);
                t.append(suffix);
                if (is_known_text(engine, words, t)) insert_if_cheaper(known, t, cost);
            }
        }
    }

    // 6. Insertions, likewise only known results.
    if (expensive && budget >= b + 1.0) {
        const double cost = b + 1.0;
        for (std::size_t g = 0; g <= n; ++g) {
            const std::string_view prefix = word.substr(0, s.offsets[g]);
            const std::string_view suffix = word.substr(s.offsets[g]);
            t.assign(prefix);
            const std::size_t keep = t.size();
            for (const Letter& k : letters) {
                // Inserting a letter before an equal one gives the text of inserting it
                // after that one (at g + 1), at the same cost: look it up once.
                if (g < n && s.chars[g] == k.c) continue;
                t.resize(keep);
                t.append(k.bytes);
                t.append(suffix);
                if (is_known_text(engine, words, t)) insert_if_cheaper(known, t, cost);
            }
        }
    }
}

char32_t first_letter(std::string_view text) noexcept {
    std::size_t pos = 0;
    return text.empty() ? U'\0' : decode_utf8(text, pos);
}

// A split text "left right" whose right part has at most two characters.
bool has_short_right_part(std::string_view split) noexcept {
    const std::size_t space = split.rfind(' ');
    return space != std::string_view::npos && char_count(split.substr(space + 1)) <= 2;
}

// The first k characters of text (the whole text when shorter).
std::string_view first_chars(std::string_view text, std::size_t k) {
    return text.substr(0, utf8_offset(text, k));
}

double log_rank(double rank) {
    return std::log10(rank + 10.0);
}

std::optional<TypoSuggestion> search_suggestion(const Engine& engine, std::string_view word, bool russian,
                                                CorrectionLevel level) {
    const std::size_t n = char_count(word);
    const TypoSearchParams params = typo_search_params(level, n, russian);
    const double budget = params.budget;
    const RankTable& words = russian ? engine.ru_words : engine.en_words;

    SearchScratch scratch;
    CandidateMap known;
    CandidateMap all;

    // First pass, then a second edit from every cheap first edit.
    candidates(engine, word, russian, 0.0, budget, &words, known, &all, true, scratch);
    if (params.second_edit) {
        for (const auto& [text, cost] : all) {
            if (cost <= budget - 0.5 && char_count(text) >= 3)
                candidates(engine, text, russian, cost, budget, &words, known, nullptr, cost <= 0.8 && n < 13, scratch);
        }
    }

    bool cheap = false;
    for (const auto& [text, cost] : known) {
        if (cost > 1.1) continue;
        const std::uint32_t* rank = words.find(text);
        if (rank && *rank < params.floor) {
            cheap = true;
            break;
        }
    }
    const bool relaxed = n >= 7;

    // Long Russian words with no cheap common candidate: also ask the forms dictionary,
    // which knows inflected forms the word list lacks.
    if (!cheap && russian && n >= 7 && engine.forms) {
        CandidateMap extra;
        candidates(engine, word, true, 0.0, std::min(budget, 1.1), nullptr, extra, nullptr, true, scratch);
        for (const auto& [text, cost] : extra) insert_if_cheaper(known, text, cost);
    }

    struct Scored {
        std::string_view text;
        double cost;
        double score;
    };
    std::vector<Scored> listed;
    listed.reserve(known.size());
    double best_score = 1e9;
    bool found = false;
    std::size_t best_index = 0;
    for (const auto& [text, cost] : known) {
        std::int64_t rank = -1;
        if (const std::uint32_t* r = words.empty() ? nullptr : words.find(text))
            rank = *r;
        else if (engine.forms)
            rank = forms_rank(*engine.forms, text);
        if (text == word || rank > 999998) continue;
        if (!((relaxed && cost <= 1.1) || rank < static_cast<std::int64_t>(params.floor))) continue;
        if (n < 4 && char_count(text) < 3) continue;
        const double score = cost + 0.3 * log_rank(static_cast<double>(rank));
        listed.push_back(Scored{text, cost, score});
        if (score < best_score) {  // strict: among equal scores the first text in byte order stays
            best_score = score;
            best_index = listed.size() - 1;
            found = true;
        }
    }
    if (!found) return std::nullopt;
    const Scored winner = listed[best_index];

    // The winner must lead its rivals clearly. A rival sharing the winner's beginning is
    // usually another form of the same word and counts only when nearly as cheap.
    const std::size_t best_chars = char_count(winner.text);
    const std::size_t k = best_chars > 7 ? best_chars - 3 : 4;
    const std::string_view best_prefix = first_chars(winner.text, k);
    double runner = 1e9;
    for (const Scored& e : listed) {
        if (e.text == winner.text || e.cost > winner.cost + 0.3) continue;
        if (first_chars(e.text, k) == best_prefix && e.cost > winner.cost + 0.25) continue;
        runner = std::min(runner, e.score);
    }
    if (runner - winner.score < params.margin) return std::nullopt;
    return TypoSuggestion{std::string(winner.text), winner.cost, winner.score};
}

bool is_listed_ending(const Engine& engine, std::string_view tail) {
    const auto& endings = engine.keyboard.ru_endings;
    return std::find(endings.begin(), endings.end(), tail) != endings.end();
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Candidate search

TypoSearchParams typo_search_params(CorrectionLevel level, std::size_t chars, bool russian) noexcept {
    if (chars <= 3) return {1.0, 400, false, 0.45};
    switch (level) {
        case CorrectionLevel::light: return {1.0, russian ? 60000u : 25000u, false, 0.9};
        case CorrectionLevel::max: return {chars <= 5 ? 1.6 : 2.4, russian ? 160000u : 60000u, true, 0.25};
        case CorrectionLevel::medium: break;
    }
    return {chars <= 5 ? 1.0 : chars <= 7 ? 1.7 : 2.1, russian ? 120000u : 40000u, true, 0.45};
}

std::string splice_chars(std::string_view prefix, std::string_view middle, std::string_view suffix) {
    std::string out;
    out.reserve(prefix.size() + middle.size() + suffix.size());
    out.append(prefix);
    out.append(middle);
    out.append(suffix);
    return out;
}

bool insert_if_cheaper(CandidateMap& map, std::string_view text, double cost) {
    const auto it = map.lower_bound(text);
    if (it == map.end() || it->first != text) {
        map.emplace_hint(it, std::string(text), cost);
        return true;
    }
    if (cost < it->second) {
        it->second = cost;
        return true;
    }
    return false;
}

void record_candidate(const Engine& engine, std::string_view text, double cost, const RankTable* words,
                      CandidateMap& known, CandidateMap* all) {
    if (is_known_text(engine, words, text)) insert_if_cheaper(known, text, cost);
    if (all) insert_if_cheaper(*all, text, cost);
}

void typo_candidates(const Engine& engine, std::string_view word, bool russian, double base, double budget,
                     const RankTable* words, CandidateMap& known, CandidateMap* all, bool expensive) {
    SearchScratch scratch;
    candidates(engine, word, russian, base, budget, words, known, all, expensive, scratch);
}

std::optional<TypoSuggestion> typo_suggestions(const Engine& engine, std::string_view word, bool russian) {
    const CorrectionLevel level = engine.options.level;
    std::string key = typo_cache_key(level, russian, word);
    if (auto cached = engine.typo_cache.lookup(key)) return *cached;
    std::optional<TypoSuggestion> answer = search_suggestion(engine, word, russian, level);
    engine.typo_cache.store(std::move(key), answer);
    return answer;
}

// ---------------------------------------------------------------------------------------
// Typo fix

std::optional<TypoSuggestion> typo_suggestion(const Engine& engine, std::string_view word, bool russian) {
    std::optional<TypoSuggestion> s = typo_suggestions(engine, word, russian);
    if (!s) return std::nullopt;
    const std::size_t d = edit_distance(word, s->text);
    if (d <= 1 && s->cost <= 1.1) return s;
    double margin = 0.7;
    if (d <= 1) margin = char_count(word) >= 4 && engine.options.level == CorrectionLevel::max ? 0.15 : 0.3;
    if (engine.en_bigrams.size() > 50 && engine.ru_bigrams.size() > 50) {
        if (word_score(engine, s->text, russian) - word_score(engine, word, russian) >= margin) return s;
        return std::nullopt;
    }
    return s;
}

bool is_split_part(const RankTable& words, std::uint32_t rank_limit, const TextSet& short_words, bool restricted,
                   std::string_view part) {
    if (char_count(part) >= 3) {
        const std::uint32_t* rank = words.find(part);
        return rank && *rank < rank_limit;
    }
    return short_words.contains(part) && (restricted || words.contains(part));
}

std::optional<TypoSuggestion> split_word(const Engine& engine, std::string_view word, bool russian, bool restricted) {
    static constexpr std::array<std::string_view, 7> kShortRight = {"by", "me", "us", "it", "бы", "ли", "же"};
    static constexpr std::array<std::string_view, 11> kCompoundPrefixes = {
        "видео", "аудио", "микро", "макро", "супер", "радио", "медиа", "гипер", "мульти", "псевдо", "ультра"};

    const std::size_t n = char_count(word);
    if (n < 6 || engine.options.level == CorrectionLevel::light) return std::nullopt;
    const RankTable& words = russian ? engine.ru_words : engine.en_words;
    const std::uint32_t limit = russian ? 40000 : 15000;
    const TextSet& short_words = russian ? engine.keyboard.ru_short_words : engine.keyboard.en_short_words;
    const double absent = std::log10(20.0);

    double best = 1e9;
    std::size_t best_cut = 0;
    std::size_t cut = 0;  // byte offset of split point m
    auto it = code_points(word).begin();
    for (std::size_t m = 1; m + 2 <= n; ++m) {
        ++it;
        cut = it.offset();
        const std::string_view left = word.substr(0, cut);
        const std::string_view right = word.substr(cut);
        if (!is_split_part(words, limit, short_words, restricted, left) ||
            !is_split_part(words, limit, short_words, restricted, right))
            continue;
        const bool left_short = short_words.contains(left);
        const bool right_short = short_words.contains(right);
        if (restricted && !left_short) continue;
        const std::size_t right_chars = n - m;
        if (right_chars == 2 && LowerWord(right).view() == "но") continue;
        const std::uint32_t* left_rank = words.find(left);
        const std::uint32_t* right_rank = words.find(right);
        // A short word in front of a rare word is more often a typo than two words.
        if (left_short && m <= 3 && right_rank && *right_rank > 4999) continue;
        if (right_chars <= 2 && std::find(kShortRight.begin(), kShortRight.end(), right) == kShortRight.end()) continue;
        if (!left_short && !right_short) {
            if (m < 5 || right_chars < 4) continue;
            if (!left_rank || *left_rank > 11999 || !right_rank || *right_rank > 11999) continue;
            if (std::find(kCompoundPrefixes.begin(), kCompoundPrefixes.end(), left) != kCompoundPrefixes.end())
                continue;
        }
        const double l = left_rank ? log_rank(static_cast<double>(*left_rank)) : absent;
        const double r = right_rank ? log_rank(static_cast<double>(*right_rank)) : absent;
        const double score = 0.8 + 0.15 * (l + r);
        if (score < best) {
            best = score;
            best_cut = cut;
        }
    }
    if (best_cut == 0) return std::nullopt;
    std::string text;
    text.reserve(word.size() + 1);
    text.append(word.substr(0, best_cut));
    text.push_back(' ');
    text.append(word.substr(best_cut));
    return TypoSuggestion{std::move(text), 0.8, best};
}

std::optional<std::string> ending_stem(const Engine& engine, std::string_view word) {
    const std::size_t n = char_count(word);
    std::string form;
    for (std::size_t a = 1; a <= 3 && n >= a + 4; ++a) {
        const std::size_t stem_end = utf8_offset(word, n - a);
        const std::string_view stem = word.substr(0, stem_end);
        if (!is_listed_ending(engine, word.substr(stem_end))) continue;
        bool found = false;
        for (const std::string& e : engine.keyboard.ru_endings) {
            form.assign(stem);
            form.append(e);
            if (form == word) continue;
            // The forms dictionary knows this stem's paradigm: leave the word to the search.
            if (engine.forms && forms_rank(*engine.forms, form) >= 0) return std::nullopt;
            if (!found) found = engine.ru_words.contains(form) || is_russian_word(engine, form);
        }
        if (found) return std::string(stem);
    }
    return std::nullopt;
}

std::string_view typo_fix_source_name(TypoFixSource source) noexcept {
    switch (source) {
        case TypoFixSource::contraction: return "contraction";
        case TypoFixSource::capital_i: return "capital_i";
        case TypoFixSource::suggestion: return "suggestion";
        case TypoFixSource::split: return "split";
        case TypoFixSource::none: break;
    }
    return "none";
}

namespace {

// The word with its first letter in capitals is a known name.
bool names_known(const Engine& engine, std::string_view word) {
    std::size_t first = 0;
    decode_utf8(word, first);
    std::string name;
    name.reserve(word.size() + 2);
    append_upper(name, word.substr(0, first));
    name.append(word.substr(first));
    return is_known_name(engine, name);
}

bool inflects_known_word(const Engine& engine, std::string_view lower) {
    static constexpr std::string_view kEndings[] = {"s", "es", "ed", "d", "ing", "er", "ers", "est", "ly"};
    for (std::string_view end : kEndings) {
        if (lower.size() < end.size() + 3 || !lower.ends_with(end)) continue;
        if (engine.en_words.contains(lower.substr(0, lower.size() - end.size()))) return true;
    }
    return false;
}

// Below these ranks a word is common enough to be what a word with one letter too many
// at its end meant ("hellow"); a rarer one is as likely a rare word cut short ("cometh"
// is no "comet", "общак" no "обща").
constexpr std::uint32_t kCutRankEnglish = 8000;
constexpr std::uint32_t kCutRankRussian = 20000;

bool cuts_to_rare_word(const RankTable& words, std::string_view lower, std::string_view fixed, bool russian) {
    if (fixed.size() >= lower.size() || !lower.starts_with(fixed) || char_count(lower) != char_count(fixed) + 1)
        return false;
    const std::uint32_t* rank = words.find(fixed);
    return !rank || *rank >= (russian ? kCutRankRussian : kCutRankEnglish);
}

}  // namespace

TypoFix explain_fix_typo(const Engine& engine, std::string_view word) {
    TypoFix fix;
    if (!engine.dictionaries_present) return fix;
    const std::string lower = to_lower(word);
    if (const auto it = engine.contractions.find(lower); it != engine.contractions.end()) {
        fix.text = it->second;
        fix.source = TypoFixSource::contraction;
        return fix;
    }
    if (lower == "i") {
        fix.text.push_back('I');  // GCC 12 warns falsely (-Wrestrict) on assigning a literal
        fix.source = TypoFixSource::capital_i;
        return fix;
    }
    if (char_count(word) < 3) return fix;
    if (to_upper(word) == word) return fix;  // capitals only, or nothing to capitalise
    if (has_inner_capital(word)) return fix;
    const bool russian = has_cyrillic_letter(word);
    if (russian && has_latin_letter(word)) return fix;
    if (!is_all_letters(word)) return fix;
    const RankTable& words = russian ? engine.ru_words : engine.en_words;
    if (words.size() < 100) return fix;
    if (words.contains(lower) || is_user_word(engine, lower)) return fix;
    // A known name is right as typed ("Greg" is not a slip for "grey").
    if (is_known_name(engine, word)) return fix;
    // A regular inflection of a known English word is a word ("frisbees").
    if (!russian && inflects_known_word(engine, lower)) return fix;

    if (russian) {
        if (engine.forms && forms_rank(*engine.forms, lower) >= 0) return fix;
        if (is_russian_word(engine, lower)) {
            // A ranked word missing from the word list: at most a short word run into it.
            fix.split = split_word(engine, lower, true, true);
            if (fix.split) {
                fix.text = fix.split->text;
                fix.source = TypoFixSource::split;
            }
            return fix;
        }
        fix.stem = ending_stem(engine, lower);
    }

    fix.suggestion = typo_suggestion(engine, lower, russian);
    // With a known paradigm for the stem, only a cheap same-length fix that keeps the
    // stem is trusted: anything else tends to turn a rare form into a different word.
    if (fix.suggestion && fix.stem) {
        const TypoSuggestion& s = *fix.suggestion;
        if (!(s.cost <= 0.8 && char_count(s.text) == char_count(lower) && s.text.starts_with(*fix.stem)))
            fix.suggestion.reset();
    }
    fix.split = split_word(engine, lower, russian, false);
    // A capitalised word is a name more often than two words run together: it is not cut
    // into a word and a fragment of one or two letters ("Marcus" is not "Marc us").
    if (fix.split && is_capital_letter(first_letter(word)) && has_short_right_part(fix.split->text))
        fix.split.reset();
    // Nor is a name typed small ("marcus" is no "marc us").
    if (fix.split && !is_capital_letter(first_letter(word)) && names_known(engine, word)) fix.split.reset();
    if (fix.split && (!fix.suggestion || fix.suggestion->score > fix.split->score)) {
        fix.text = fix.split->text;
        fix.source = TypoFixSource::split;
    } else if (fix.suggestion && !cuts_to_rare_word(words, lower, fix.suggestion->text, russian)) {
        fix.text = fix.suggestion->text;
        fix.source = TypoFixSource::suggestion;
    }
    return fix;
}

std::string fix_typo(const Engine& engine, std::string_view word) {
    return explain_fix_typo(engine, word).text;
}

}  // namespace vl
