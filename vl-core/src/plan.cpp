#include "vl-core/src/plan.h"

#include <array>

#include "vl-core/src/dict.h"
#include "vl-core/src/keyboard.h"
#include "vl-core/src/layout.h"
#include "vl-core/src/text.h"
#include "vl-core/src/typo.h"

namespace vl {

namespace {

// The Russian words of one letter (a Latin letter typed before a Russian word becomes
// one of them, or stays).
constexpr std::u32string_view kRussianOneLetterWords = U"явскуоиа";

bool all_of_script(std::string_view text, bool cyrillic) noexcept {
    for (char32_t c : code_points(text))
        if (cyrillic ? !is_cyrillic_letter(c) : !is_latin_letter(c)) return false;
    return true;
}

char32_t first_char(std::string_view text) noexcept {
    if (text.empty()) return 0;
    std::size_t pos = 0;
    return decode_utf8(text, pos);
}

// The text with its first character upper-cased (full mapping) and the rest kept.
std::string with_capital(std::string_view text) {
    std::string out;
    if (text.empty()) return out;
    std::size_t pos = 0;
    decode_utf8(text, pos);
    out.reserve(text.size() + 2);
    append_upper(out, text.substr(0, pos));
    out.append(text.substr(pos));
    return out;
}

bool forms_known(const Engine& engine, std::string_view word) {
    return engine.forms && forms_rank(*engine.forms, word) >= 0;
}

WordPlan make_plan(std::string_view text, PlanKind kind, PlanReason reason) {
    return WordPlan{std::string(text), kind, reason};
}

// The word through the other layout when its shifted punctuation keys decide for it; the
// word itself otherwise.
std::string marked_layout(const Engine& engine, std::string_view word, std::string_view previous_language,
                          bool weigh) {
    if (std::optional<std::string> m = convert_marked_word(engine, word, previous_language, weigh))
        return std::move(*m);
    return std::string(word);
}

// Without the run of marks at its end: "." and the shifted keys that are marks on the
// other layout ("?" is a comma there, "&" a question mark).
std::string_view without_trailing_marks(std::string_view word) noexcept {
    while (!word.empty() && (word.back() == '.' || shifted_key_reading(static_cast<unsigned char>(word.back()), true)))
        word.remove_suffix(1);
    return word;
}

// A run of marks as the Russian layout reads their keys after a converted word; "." stays.
void append_marks_as_russian(std::string& out, std::string_view marks) {
    for (char c : marks) {
        const char32_t r = shifted_key_reading(static_cast<unsigned char>(c), true);
        if (r)
            append_utf8(out, r);
        else
            out += c;
    }
}

// Keys that type marks on the English layout and letters on the Russian one.
constexpr std::u32string_view kRussianMarkLetters = U"бюжэхъБЮЖЭХЪ";

// A letter three times in a row, not counting a run of those keys at the end: "Цфшеююю"
// is "Wait..." typed on the Russian layout, no drawn-out word.
bool repeats_letter(std::string_view core) {
    if (!has_cyrillic_letter(core)) return has_triple_letter(core);
    std::string_view head = core;
    while (!head.empty()) {
        char32_t c = 0;
        const std::size_t at = decode_utf8_before(head, head.size(), c);
        if (kRussianMarkLetters.find(c) == std::u32string_view::npos) break;
        head = head.substr(0, at);
    }
    if (head.size() == core.size() || char_count(head) < 2) return has_triple_letter(core);
    return has_triple_letter(head);
}

// "^", "$", "&" or "@" at an edge of a Latin word.
bool has_mark_key_edge(std::string_view word) noexcept {
    if (word.empty() || !has_latin_letter(word)) return false;
    auto mark = [](char c) { return c == '^' || c == '$' || c == '&' || c == '@'; };
    return mark(word.front()) || mark(word.back());
}

}  // namespace

std::string_view plan_kind_name(PlanKind kind) noexcept {
    switch (kind) {
        case PlanKind::none: return "none";
        case PlanKind::layout: return "layout";
        case PlanKind::typo: return "typo";
        case PlanKind::cap: return "cap";
    }
    return "none";
}

std::string_view plan_reason_name(PlanReason reason) noexcept {
    static constexpr std::array<std::string_view, 12> names = {
        "known", "unknown", "digit", "personal", "learned", "layout",
        "typo",  "stuck_shift", "cap", "name", "off", "repeat"};
    const auto i = static_cast<std::size_t>(reason);
    return i < names.size() ? names[i] : std::string_view{"unknown"};
}

std::optional<Affixes> split_affixes(std::string_view token) noexcept {
    const Utf8Range chars = code_points(token);
    auto it = chars.begin();
    while (it != chars.end() && !is_letter(*it)) ++it;
    if (it == chars.end()) return std::nullopt;
    const std::size_t first = it.offset();
    while (it != chars.end() && is_letter(*it)) ++it;
    const std::size_t end = it.offset();
    for (; it != chars.end(); ++it)
        if (is_letter(*it)) return std::nullopt;  // a second run of letters
    return Affixes{token.substr(0, first), token.substr(first, end - first), token.substr(end)};
}

bool has_triple_letter(std::string_view text) {
    char32_t a = 0, b = 0;
    std::size_t n = 0;
    for (char32_t c : code_points(text)) {
        // One character lowered on its own; a character whose lower case is longer stays.
        const CaseMapping m = lower_full(c);
        if (m.size == 1) c = m.chars[0];
        if (n >= 2 && a == b && b == c && is_letter(a)) return true;
        a = b;
        b = c;
        ++n;
    }
    return false;
}

bool is_upper_letter(char32_t c) {
    const CaseMapping up = upper_full(c);
    const CaseMapping low = lower_full(c);
    const bool upper_is_self = up.size == 1 && up.chars[0] == c;
    const bool lower_is_self = low.size == 1 && low.chars[0] == c;
    return upper_is_self && !lower_is_self;
}

WordPlan plan_word(const Engine& engine, std::string_view word, bool sentence_start,
                   std::string_view previous_language) {
    const CorrectionOptions& options = engine.options;
    const bool dictionaries = engine.dictionaries_present;

    if (has_digit(word)) return make_plan(word, PlanKind::none, PlanReason::digit);
    const std::string_view core0 = letter_core(word);
    const bool triple = repeats_letter(core0);
    if (is_user_word(engine, word) || is_user_word(engine, core0))
        return make_plan(word, PlanKind::none, PlanReason::personal);

    // A learned correction pair goes first and needs nothing but the typo switch.
    if (options.typos) {
        if (const std::optional<Affixes> a = split_affixes(word)) {
            const LowerWord key(a->core);
            if (const auto it = engine.learned_fixes.find(key.view()); it != engine.learned_fixes.end()) {
                const bool up = is_upper_letter(first_char(a->core)) || (options.capital && sentence_start);
                std::string text(a->lead);
                text += up ? with_capital(it->second) : it->second;
                text += a->tail;
                return WordPlan{std::move(text), PlanKind::typo, PlanReason::learned};
            }
        }
    }

    // Layout. A repeated letter ("sooo") is deliberate typing, never a wrong layout; a
    // known name typed with its capital is right as typed ("Tim" is no "Ешь").
    bool changed = false;
    std::string text(word);
    const bool layout_on = options.layout && !triple && !is_known_name(engine, core0);
    if (layout_on && is_hyphenated(word)) {
        // Converted whole or not at all: a half in each script is never right.
        if (std::optional<std::string> whole = convert_hyphenated(engine, word)) {
            text = std::move(*whole);
            changed = true;
        }
    } else if (layout_on &&
               (text = marked_layout(engine, word, previous_language, options.typos && dictionaries)) != word) {
        changed = true;
    } else if (holds_dot_key(word)) {
        if (layout_on && converts_with_dot(engine, word)) {
            text = convert_with_marks(engine.keyboard, word, true);
            changed = true;
        } else {
            // "." is the sentence mark after all: the word before it is planned as if the
            // marks had ended it, and a dot inside keeps the whole token as typed ("tcp.c").
            const std::string_view stem = without_trailing_marks(word);
            if (holds_dot_key(stem) || stem.empty() || stem.size() == word.size())
                return make_plan(word, PlanKind::none, PlanReason::unknown);
            WordPlan p = plan_word(engine, stem, sentence_start, previous_language);
            if (p.kind == PlanKind::layout)
                append_marks_as_russian(p.text, word.substr(stem.size()));
            else
                p.text.append(word.substr(stem.size()));
            return p;
        }
    } else if (has_mark_key_edge(word)) {
        // "^" "$" "&" "@" end no word of their own: kept as typed unless the layout fix reads them.
        return make_plan(word, PlanKind::none, PlanReason::unknown);
    } else if (layout_on) {
        if (std::optional<std::string> repaired = fix_mixed_script(engine, word)) {
            text = std::move(*repaired);
            changed = true;
        } else if (decide_layout(engine, word, previous_language) ||
                   (options.typos && dictionaries && weigh_layout_or_typo(engine, word, previous_language))) {
            text = convert_to_other_layout(engine.keyboard, word);
            changed = true;
        }
    }
    // The backquote key is ё on the Russian layout, which the key maps leave out: between
    // the letters of a word converted to Russian it is that letter, never a stray mark.
    // At an edge it may be a real backquote ("`привет`" in a chat's code span).
    if (changed && text.find_first_of("`~") != std::string::npos) {
        std::string yo;
        yo.reserve(text.size() + 4);
        char32_t before = 0;
        for (auto it = code_points(text).begin(); it != code_points(text).end();) {
            const char32_t c = *it;
            const std::size_t at = it.offset();
            ++it;
            const char32_t after = it != code_points(text).end() ? *it : 0;
            const char32_t letter = russian_letter_on_mark_key(c, false);
            if (letter && is_cyrillic_letter(before) && is_cyrillic_letter(after))
                append_utf8(yo, letter);
            else
                yo.append(text, at, it != code_points(text).end() ? it.offset() - at : text.size() - at);
            before = c;
        }
        text = std::move(yo);
    }
    PlanKind kind = changed ? PlanKind::layout : PlanKind::none;
    PlanReason reason = changed ? PlanReason::layout : PlanReason::unknown;

    const std::optional<Affixes> a = split_affixes(text);
    if (!a) return WordPlan{std::move(text), kind, reason};
    const std::string_view core = a->core;
    const char32_t c1 = first_char(core);
    std::string fixed(core);
    // A capital inside a sentence marks a name: it is never typo-fixed, also after a
    // layout fix ("Пкуп" is "Greg", never "Grey"). Kept words only are reported as names.
    const bool capital_inside = !sentence_start && is_upper_letter(c1);
    const bool up = !changed && capital_inside;

    if (options.typos && dictionaries) {
        if (is_stuck_shift(core)) {
            std::size_t second = 0;
            decode_utf8(core, second);
            std::size_t third = second;
            decode_utf8(core, third);
            std::string candidate(core.substr(0, second));
            append_lower(candidate, core.substr(second, third - second));
            candidate.append(core.substr(third));
            if (is_known_word(engine, candidate)) {
                fixed = std::move(candidate);
                reason = PlanReason::stuck_shift;
                kind = changed ? PlanKind::layout : PlanKind::typo;
            }
        } else if (!capital_inside && !a->tail.starts_with('\'') && !a->lead.ends_with('\'')) {
            // An apostrophe at the word's edge marks a letter left out on purpose ("nothin'",
            // "'til"): a fix would leave it dangling.
            std::string f = fix_typo(engine, core);
            if (!f.empty()) {
                fixed = std::move(f);
                reason = PlanReason::typo;
                kind = changed ? PlanKind::layout : PlanKind::typo;
            }
        }
    }

    bool kept = false;
    if ((options.capital && sentence_start) || is_upper_letter(c1)) {
        // Also puts back the capital of a typed word whose fix came back in lower case.
        fixed = with_capital(fixed);
        if (kind == PlanKind::none) {
            if (fixed == core) {
                kept = true;
            } else {
                kind = PlanKind::cap;
                reason = PlanReason::cap;
            }
        }
    } else {
        kept = kind == PlanKind::none;
    }

    if (kept) {
        kind = PlanKind::none;
        fixed = std::string(core);
        if (!options.layout && !options.typos && !options.capital)
            reason = PlanReason::off;
        else if (triple)
            reason = PlanReason::repeat;
        else if (up)
            reason = PlanReason::name;
        else
            reason = is_known_word(engine, core) ? PlanReason::known : PlanReason::unknown;
    }

    std::string out;
    out.reserve(a->lead.size() + fixed.size() + a->tail.size());
    out.append(a->lead);
    out.append(fixed);
    out.append(a->tail);
    return WordPlan{std::move(out), kind, reason};
}

bool would_correct(const Engine& engine, std::string_view word, std::string_view previous_language) {
    const CorrectionOptions& options = engine.options;
    if (has_digit(word)) return false;
    // Words whose keys read as letters or marks on the other layout: the plan itself says.
    if (is_hyphenated(word) || holds_dot_key(word) || has_mark_key_edge(word) ||
        convert_marked_word(engine, word, previous_language, false))
        return plan_word(engine, word, false, previous_language).kind != PlanKind::none;
    const std::string_view core = letter_core(word);
    const std::string low = to_lower(core);
    if (low.empty()) return false;
    if (is_user_word(engine, low) || is_user_word(engine, word)) return false;
    const bool name = is_known_name(engine, core);
    if (options.layout && !name && !has_triple_letter(low)) {
        if (decide_layout(engine, word, previous_language)) return true;
        if (fix_mixed_script(engine, word)) return true;
    }
    if (!options.typos) return false;
    if (engine.learned_fixes.contains(low)) return true;
    if (!engine.dictionaries_present) return false;
    if (is_stuck_shift(core)) return true;
    if (char_count(low) < 3) return false;
    if (name) return false;
    if (has_cyrillic_letter(low)) {
        if (engine.ru_words.contains(low)) return false;
        if (forms_known(engine, low)) return false;
        if (!is_russian_word(engine, low)) return true;
        return split_word(engine, low, true, true).has_value();
    }
    return !engine.en_words.contains(low);
}

std::string_view word_status(const Engine& engine, std::string_view word) {
    const LowerWord low(letter_core(word));
    if (char_count(low.view()) < 2) return {};
    if (has_digit(word)) return {};
    if (engine.ru_words.contains(low.view()) || engine.en_words.contains(low.view()) ||
        is_user_word(engine, low.view()) || forms_known(engine, low.view()))
        return {};
    if (is_russian_word(engine, low.view()) || in_english_ranks(engine, low.view())) return "~";
    return "?";
}

std::string word_language(const Engine& engine, std::string_view word, std::string_view previous_language) {
    const std::string_view core = letter_core(word);
    if (core.empty()) return std::string(previous_language);
    if (all_of_script(core, true) && is_russian_word(engine, core)) return "ru";
    if (all_of_script(core, false) && is_english_word(engine, core)) return "en";
    return std::string(previous_language);
}

namespace {

// A one-letter token split into the quote key before the letter, the letter and the mark
// keys after it. On the English layout "@" is the quote and "?" "&" "$" "^" "@" "/" "."
// marks of the Russian one; on the Russian layout "Э" is the quote and "б" "ю" "ж" "Ж" "Э"
// marks of the English one.
struct LetterToken {
    std::string_view lead, letter, tail;
};

constexpr std::u32string_view kLatinTailKeys = U"?&$^@/.";
constexpr std::u32string_view kCyrillicTailKeys = U"бюжЖЭ";
constexpr std::size_t kLongestLetterTail = 3;

std::optional<LetterToken> letter_token(std::string_view token) {
    std::size_t pos = 0;
    if (token.empty()) return std::nullopt;
    char32_t c = decode_utf8(token, pos);
    std::size_t lead_end = 0;
    if (c == U'@' || c == U'Э') {
        const std::size_t after = pos;
        if (after >= token.size()) return c == U'Э' ? std::optional<LetterToken>(LetterToken{{}, token, {}}) : std::nullopt;
        const char32_t next = decode_utf8(token, pos);
        if (!is_letter(next) || is_cyrillic_letter(next) != (c == U'Э')) {
            if (c != U'Э') return std::nullopt;
            pos = after;  // Э is the letter itself
        } else {
            lead_end = after;
            c = next;
        }
    }
    if (!is_letter(c)) return std::nullopt;
    const std::size_t letter_end = pos;
    const std::u32string_view keys = is_cyrillic_letter(c) ? kCyrillicTailKeys : kLatinTailKeys;
    std::size_t tail = 0;
    while (pos < token.size()) {
        const char32_t t = decode_utf8(token, pos);
        if (keys.find(t) == std::u32string_view::npos || ++tail > kLongestLetterTail) return std::nullopt;
    }
    return LetterToken{token.substr(0, lead_end), token.substr(lead_end, letter_end - lead_end),
                       token.substr(letter_end)};
}

// The quote and mark keys as the other layout reads them ("." stays a dot after a letter).
void append_keys_read(std::string& out, const Engine& engine, std::string_view keys, bool to_russian) {
    for (char32_t c : code_points(keys)) {
        if (const char32_t r = shifted_key_reading(c, to_russian)) {
            append_utf8(out, r);
        } else if (to_russian) {
            append_utf8(out, c == U'/' ? U'.' : c);
        } else {
            out += convert_layout(engine.keyboard, to_utf8(c), false);
        }
    }
}

}  // namespace

bool is_initials(std::string_view text) noexcept {
    // "F/" or "F/ C/": capitals each followed by the key of the Russian dot, one space apart.
    if (text.size() < 2) return false;
    for (std::size_t i = 0; i < text.size(); i += 3) {
        if (i + 2 > text.size() || !is_latin_upper(static_cast<unsigned char>(text[i])) || text[i + 1] != '/')
            return false;
        if (i + 2 < text.size() && text[i + 2] != ' ') return false;
    }
    return true;
}

bool is_list_number(std::string_view text) noexcept {
    // "1/" to "999/": digits, then the key of the Russian dot.
    if (text.size() < 2 || text.size() > 4 || text.back() != '/') return false;
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

bool is_single_letter_token(std::string_view token) { return letter_token(token).has_value(); }

std::string layout_letter_fix(const Engine& engine, const std::optional<SingleLetter>& letter,
                              const WordPlan& plan) {
    if (!letter) return {};
    const bool to_latin = !has_cyrillic_letter(plan.text);
    // Initials before a name converted to Russian ("F/ C/ Geirby" is А. С. Пушкин).
    if (!to_latin && plan.kind == PlanKind::layout && is_initials(letter->text) &&
        is_capital_letter(first_char(letter_core(plan.text)))) {
        std::string out = convert_to_other_layout(engine.keyboard, letter->text);
        for (char& c : out)
            if (c == '/') c = '.';
        return out;
    }
    // A list number before a word converted to Russian, with nothing between them.
    if (is_list_number(letter->text)) {
        if (to_latin || plan.kind != PlanKind::layout || !letter->between.empty()) return {};
        std::string out = letter->text;
        out.back() = '.';
        return out;
    }
    const std::optional<LetterToken> token = letter_token(letter->text);
    if (!token) return {};
    const char32_t c = first_char(token->letter);
    if (to_latin ? !is_cyrillic_letter(c) : !is_latin_letter(c)) return {};
    if (plan.kind != PlanKind::layout && !letter->sentence_start && !letter->after_layout_fix) return {};

    std::string conv = convert_to_other_layout(engine.keyboard, token->letter);
    const std::string low = to_lower(conv);
    bool word = false;
    if (to_latin) {
        if (low == "i") conv = "I";
        word = low == "a" || low == "i";  // a capital A stays a capital
    } else {
        const std::u32string low32 = utf8_to_u32(low);
        word = low32.size() == 1 && kRussianOneLetterWords.find(low32[0]) != std::u32string_view::npos;
    }
    if (!word) return {};
    if (token->lead.empty() && token->tail.empty()) return conv;
    std::string out;
    append_keys_read(out, engine, token->lead, !to_latin);
    out += conv;
    append_keys_read(out, engine, token->tail, !to_latin);
    return out;
}

}  // namespace vl
