// TEMPORARY word plan: keeps every word as typed. It lets the tracker be built and tested
// before the real decisions exist and is meant to be replaced whole by them.
#include "vl-core/src/plan.h"

#include "vl-core/src/text.h"

namespace vl {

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
    static constexpr std::string_view names[] = {"known",  "unknown", "digit", "personal", "learned", "layout",
                                                 "typo",   "stuck_shift", "cap", "name", "off", "repeat"};
    auto i = static_cast<std::size_t>(reason);
    return i < std::size(names) ? names[i] : std::string_view{"unknown"};
}

WordPlan plan_word(const Engine&, std::string_view word, bool, std::string_view) {
    return WordPlan{std::string(word), PlanKind::none, PlanReason::unknown};
}

bool would_correct(const Engine&, std::string_view, std::string_view) { return false; }

std::string_view word_status(const Engine&, std::string_view) { return {}; }

// The language of the core's script alone: all Cyrillic "ru", all Latin "en".
std::string word_language(const Engine&, std::string_view word, std::string_view previous_language) {
    std::string_view core = letter_core(word);
    if (core.empty()) return std::string(previous_language);
    bool cyr = true, lat = true;
    for (char32_t c : code_points(core)) {
        cyr = cyr && is_cyrillic_letter(c);
        lat = lat && is_latin_letter(c);
    }
    if (cyr) return "ru";
    if (lat) return "en";
    return std::string(previous_language);
}

std::string layout_letter_fix(const Engine&, const std::optional<SingleLetter>&, const WordPlan&) { return {}; }

std::optional<Affixes> split_affixes(std::string_view token) noexcept {
    std::size_t first = token.size();
    for (auto it = code_points(token).begin(); it != code_points(token).end(); ++it) {
        if (is_letter(*it)) {
            first = it.offset();
            break;
        }
    }
    if (first == token.size()) return std::nullopt;
    std::size_t end = first;
    auto it = Utf8Iterator(token, first);
    for (; it != code_points(token).end() && is_letter(*it); ++it) end = it.next_offset();
    for (; it != code_points(token).end(); ++it)
        if (is_letter(*it)) return std::nullopt;
    return Affixes{token.substr(0, first), token.substr(first, end - first), token.substr(end)};
}

bool has_triple_letter(std::string_view text) {
    char32_t a = 0, b = 0;
    int n = 0;
    for (char32_t c : code_points(text)) {
        c = lower_char(c);
        if (n >= 2 && a == b && b == c && is_letter(a)) return true;
        a = b;
        b = c;
        ++n;
    }
    return false;
}

bool is_upper_letter(char32_t c) {
    std::string s = to_utf8(c);
    return to_upper(s) == s && to_lower(s) != s;
}

}  // namespace vl
