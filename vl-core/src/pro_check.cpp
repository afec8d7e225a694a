#include "vl-core/src/pro_check.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include "vl-core/src/plan.h"
#include "vl-core/src/pro_prepare.h"
#include "vl-core/src/text.h"
#include "vl-core/src/unicode_tables.h"

namespace vl {

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

bool is_alnum(char32_t c) noexcept { return is_alphabetic(c) || is_number(c); }

bool has_alnum(std::string_view text) noexcept {
    for (char32_t c : code_points(text))
        if (is_alnum(c)) return true;
    return false;
}

// Characters as decode_utf8 counts them, so that malformed input counts the same
// everywhere in the check.
std::size_t chars_of(std::string_view text) noexcept {
    std::size_t n = 0;
    for (auto it = code_points(text).begin(); it != code_points(text).end(); ++it) ++n;
    return n;
}

char32_t first_char(std::string_view text) noexcept {
    if (text.empty()) return 0;
    std::size_t pos = 0;
    return decode_utf8(text, pos);
}

char32_t last_char(std::string_view text) noexcept {
    char32_t last = 0;
    for (char32_t c : code_points(text)) last = c;
    return last;
}

bool is_word_token(std::string_view token) noexcept { return is_alnum(first_char(token)); }
bool is_space_token(std::string_view token) noexcept { return is_white_space(first_char(token)); }

bool tokens_match(std::string_view a, std::string_view b) noexcept {
    return a == b || (!a.empty() && !b.empty() && is_space_token(a) && is_space_token(b));
}

// Latin against Cyrillic letters of a text.
struct Leaning {
    std::size_t latin = 0;
    std::size_t cyrillic = 0;
    bool letterless() const noexcept { return latin == 0 && cyrillic == 0; }
    bool latin_leaning() const noexcept { return latin > cyrillic; }
    void add(char32_t c) noexcept {
        if (is_latin_letter(c)) ++latin;
        else if (is_cyrillic_letter(c)) ++cyrillic;
    }
};

Leaning leaning_of(std::string_view text) noexcept {
    Leaning l;
    for (char32_t c : code_points(text)) l.add(c);
    return l;
}

bool lean_alike(const Leaning& a, const Leaning& b) noexcept {
    if (a.letterless() || b.letterless()) return a.letterless() && b.letterless();
    return a.latin_leaning() == b.latin_leaning();
}

bool has_both_scripts(std::string_view text) noexcept {
    const Leaning l = leaning_of(text);
    return l.latin > 0 && l.cyrillic > 0;
}

// Longest-common-subsequence lengths of token suffixes, filled backwards and read
// forwards by the walk. Cells never exceed the sentence's token count.
template <class Cell>
std::vector<DiffHunk> align(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
    const std::size_t na = a.size(), nb = b.size(), w = nb + 1;
    std::vector<Cell> table((na + 1) * w, 0);
    auto at = [&](std::size_t i, std::size_t j) -> Cell& { return table[i * w + j]; };
    for (std::size_t i = na; i-- > 0;)
        for (std::size_t j = nb; j-- > 0;)
            at(i, j) = tokens_match(a[i], b[j]) ? static_cast<Cell>(at(i + 1, j + 1) + 1)
                                                : std::max(at(i + 1, j), at(i, j + 1));

    std::vector<DiffHunk> hunks;
    DiffHunk open;
    std::size_t i = 0, j = 0;
    while (i < na || j < nb) {
        if (i < na && j < nb && tokens_match(a[i], b[j])) {
            if (!open.old_tokens.empty() || !open.new_tokens.empty()) {
                hunks.push_back(std::move(open));
                open = {};
            }
            hunks.push_back(DiffHunk{{i}, {j}});
            ++i;
            ++j;
        } else if (j < nb && (i == na || at(i, j + 1) >= at(i + 1, j))) {
            open.new_tokens.push_back(j++);  // on a tie the answer's token goes first
        } else {
            open.old_tokens.push_back(i++);
        }
    }
    if (!open.old_tokens.empty() || !open.new_tokens.empty()) hunks.push_back(std::move(open));
    return hunks;
}

bool is_match(const DiffHunk& h, const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
    return h.old_tokens.size() == 1 && h.new_tokens.size() == 1 && a[h.old_tokens[0]] == b[h.new_tokens[0]];
}

bool is_trailing_mark(char32_t c) noexcept {
    switch (c) {
        case U'!': case U',': case U'.': case U';': case U'?': case U':': case U'"': case U')': case U'\u00BB':
            return true;
        default:
            return false;
    }
}

bool is_code_char(char32_t c) noexcept {
    switch (c) {
        case U'<': case U'=': case U'#': case U'/': case U'>': case U'@': case U'[': case U'\\': case U']':
        case U'_': case U'{': case U'}':
            return true;
        default:
            return false;
    }
}

// Three or more Cyrillic letters of which only the last is a capital ("мамА").
bool cyrillic_with_final_capital(std::u32string_view letters) noexcept {
    if (letters.size() < 3 || !is_cyrillic_upper(letters.back())) return false;
    for (std::size_t i = 0; i + 1 < letters.size(); ++i)
        if (!is_cyrillic_lower(letters[i])) return false;
    return true;
}

bool is_protected_chunk(std::u32string_view w) {
    bool latin = false, letter = false, digit = false, outside_cyrillic = false;
    std::u32string letters;
    for (char32_t c : w) {
        if (is_code_char(c)) return true;
        latin = latin || is_latin_letter(c);
        letter = letter || is_letter(c);
        digit = digit || (c >= U'0' && c <= U'9');
        if (is_latin_letter(c) || is_alphabetic(c)) {
            letters.push_back(c);
            outside_cyrillic = outside_cyrillic || !is_cyrillic_letter(c);
        }
    }
    for (std::size_t k = 1; k + 1 < w.size(); ++k)
        if (w[k] == U'.' && is_alnum(w[k - 1]) && is_alnum(w[k + 1]) && (latin || !is_uppercase(w[k + 1])))
            return true;
    if (digit && letter) return true;
    const std::string text = u32_to_utf8(w);
    if (has_inner_capital(text) && !cyrillic_with_final_capital(letters) && (outside_cyrillic || digit)) return true;
    const std::string_view core = letter_core(text);
    return chars_of(core) >= 2 && to_upper(core) == core;
}

bool overlaps_protected(const std::vector<ProtectedSpan>& spans, std::size_t start, std::size_t end, bool empty_old) {
    for (const auto& s : spans) {
        if (empty_old ? (s.start < start && start < s.end) : (s.start < end && start < s.end)) return true;
    }
    return false;
}

Rejection whole_answer(std::string_view sentence, std::string_view answer, std::string_view reason) {
    return Rejection{std::string(sentence), std::string(answer), reason};
}

ProofreadVerdict clean(std::string_view sentence, std::vector<Rejection> rejections = {}) {
    return ProofreadVerdict{std::string(sentence), {}, std::move(rejections), VerdictKind::Clean};
}

}  // namespace

std::string_view verdict_kind_name(VerdictKind kind) noexcept {
    switch (kind) {
        case VerdictKind::Clean: return "clean";
        case VerdictKind::Fixed: return "fixed";
        case VerdictKind::Rewritten: return "rewritten";
    }
    return "clean";
}

bool is_function_word(std::string_view text) noexcept {
    return std::find(function_words.begin(), function_words.end(), text) != function_words.end();
}

std::vector<std::string_view> split_tokens(std::string_view text) {
    std::vector<std::string_view> tokens;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const char32_t c = decode_utf8(text, pos);
        if (is_alnum(c)) {
            while (pos < text.size()) {
                std::size_t next = pos;
                const char32_t d = decode_utf8(text, next);
                if (is_alnum(d)) {
                    pos = next;
                    continue;
                }
                if ((d == U'\'' || d == U'-' || d == U'\u2019') && next < text.size()) {
                    std::size_t after = next;
                    if (is_alnum(decode_utf8(text, after))) {
                        pos = after;
                        continue;
                    }
                }
                break;
            }
        } else if (is_white_space(c)) {
            while (pos < text.size()) {
                std::size_t next = pos;
                if (!is_white_space(decode_utf8(text, next))) break;
                pos = next;
            }
        }
        tokens.push_back(text.substr(start, pos - start));
    }
    return tokens;
}

std::u32string normalize_chars(std::string_view text) {
    std::u32string out;
    for (char32_t c : code_points(text)) {
        if (!is_alnum(c)) continue;
        const CaseMapping lower = lower_full(c);
        for (char32_t l : lower.view()) out.push_back(l == U'\u0451' ? U'\u0435' : l);
    }
    return out;
}

bool is_similar(std::string_view a, std::string_view b) {
    const std::u32string x = normalize_chars(a);
    const std::u32string y = normalize_chars(b);
    const std::size_t d = edit_distance(x, y);
    return d <= std::max<std::size_t>(1, std::max(x.size(), y.size()) / 2);
}

std::vector<ProtectedSpan> protected_spans(std::string_view sentence) {
    const std::u32string s = utf8_to_u32(sentence);
    std::vector<ProtectedSpan> spans;
    std::size_t i = 0;
    while (i < s.size()) {
        if (is_white_space(s[i])) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < s.size() && !is_white_space(s[i])) ++i;
        std::u32string_view w(s.data() + start, i - start);
        while (!w.empty() && is_trailing_mark(w.back())) w.remove_suffix(1);
        if (!w.empty() && is_protected_chunk(w)) spans.push_back(ProtectedSpan{start, i});
    }
    return spans;
}

namespace {

enum class Script : std::uint8_t { other, latin, cyrillic, greek };

Script script_of(char32_t c) noexcept {
    if ((c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= 0x00C0 && c <= 0x024F && c != 0x00D7 && c != 0x00F7))
        return Script::latin;
    if (c >= 0x0400 && c <= 0x052F) return Script::cyrillic;
    if (c >= 0x0370 && c <= 0x03FF) return Script::greek;
    return Script::other;
}

// Letters of Cyrillic and Greek that print like a Latin letter, with that letter.
struct LookAlike {
    char32_t c;
    char32_t latin;
};
constexpr LookAlike kLookAlikes[] = {
    {0x0391, U'A'}, {0x0392, U'B'}, {0x0395, U'E'}, {0x0396, U'Z'}, {0x0397, U'H'}, {0x0399, U'I'},
    {0x039A, U'K'}, {0x039C, U'M'}, {0x039D, U'N'}, {0x039F, U'O'}, {0x03A1, U'P'}, {0x03A4, U'T'},
    {0x03A5, U'Y'}, {0x03A7, U'X'}, {0x03BF, U'o'}, {0x0405, U'S'}, {0x0406, U'I'}, {0x0408, U'J'},
    {0x0410, U'A'}, {0x0412, U'B'}, {0x0415, U'E'}, {0x041A, U'K'}, {0x041C, U'M'}, {0x041D, U'H'},
    {0x041E, U'O'}, {0x0420, U'P'}, {0x0421, U'C'}, {0x0422, U'T'}, {0x0425, U'X'}, {0x0430, U'a'},
    {0x0435, U'e'}, {0x043E, U'o'}, {0x0440, U'p'}, {0x0441, U'c'}, {0x0443, U'y'}, {0x0445, U'x'},
    {0x0455, U's'}, {0x0456, U'i'}, {0x0458, U'j'}, {0x04BB, U'h'},
};

char32_t skeleton(char32_t c) noexcept {
    const auto* end = std::end(kLookAlikes);
    const auto* it = std::lower_bound(std::begin(kLookAlikes), end, c,
                                      [](const LookAlike& l, char32_t v) { return l.c < v; });
    return it != end && it->c == c ? it->latin : c;
}

// The runs of letters of a text, as [start, end) into its characters.
std::vector<std::pair<std::size_t, std::size_t>> letter_runs(const std::u32string& s) {
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    std::size_t i = 0;
    while (i < s.size()) {
        if (script_of(s[i]) == Script::other) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < s.size() && script_of(s[i]) != Script::other) ++i;
        runs.emplace_back(start, i);
    }
    return runs;
}

bool mixes_scripts(std::u32string_view w) noexcept {
    for (char32_t c : w)
        if (script_of(c) != script_of(w.front())) return true;
    return false;
}

// `b` is `a` with at least one letter swapped for a look-alike of another script.
bool swapped_look_alikes(std::u32string_view a, std::u32string_view b) noexcept {
    if (a.size() != b.size() || a == b) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && (skeleton(a[i]) != skeleton(b[i]) || script_of(a[i]) == script_of(b[i]))) return false;
    return true;
}

// A word of the answer the user would read as another one: letters of two scripts in one
// word ("пoшёл" with a Latin o), or a word of the sentence with look-alikes of the other
// script put in.
bool has_look_alike_word(std::string_view sentence, std::string_view answer) {
    const std::u32string s = utf8_to_u32(sentence), a = utf8_to_u32(answer);
    const auto sentence_runs = letter_runs(s);
    auto in_sentence = [&](std::u32string_view w) {
        for (const auto& [from, to] : sentence_runs)
            if (std::u32string_view(s).substr(from, to - from) == w) return true;
        return false;
    };
    // A whole word put into the other script counts only against the sentence's leaning:
    // "Мах" typed among English words may come back as "Max", never the other way.
    std::size_t latin = 0, other = 0;
    for (char32_t c : s) {
        const Script k = script_of(c);
        if (k == Script::latin) ++latin;
        else if (k != Script::other) ++other;
    }
    const Script leaning = latin > other ? Script::latin : Script::cyrillic;
    for (const auto& [from, to] : letter_runs(a)) {
        const std::u32string_view w = std::u32string_view(a).substr(from, to - from);
        if (in_sentence(w)) continue;
        if (mixes_scripts(w)) return true;
        if (script_of(w.front()) == leaning) continue;
        for (const auto& [sf, st] : sentence_runs)
            if (swapped_look_alikes(std::u32string_view(s).substr(sf, st - sf), w)) return true;
    }
    return false;
}

}  // namespace

bool is_default_ignorable(char32_t c) noexcept {
    const unicode::CodeRange* begin = unicode::default_ignorable_ranges;
    const unicode::CodeRange* end = begin + unicode::default_ignorable_ranges_size;
    const unicode::CodeRange* it =
        std::lower_bound(begin, end, c, [](const unicode::CodeRange& r, char32_t v) { return r.last < v; });
    return it != end && it->first <= c;
}

std::string_view invisible_reason(std::string_view sentence, std::string_view answer) noexcept {
    // The most telling class found wins: direction, control, format, then other invisible
    // characters; a look-alike word only when none of them is there.
    int rank = 0;
    for (char32_t c : code_points(answer)) {
        const int own = is_bidi_control(c)        ? 4
                        : is_control(c)           ? 3
                        : is_format(c)            ? 2
                        : is_default_ignorable(c) ? 1
                                                  : 0;
        if (own <= rank) continue;
        bool typed = false;
        for (char32_t s : code_points(sentence))
            if (s == c) {
                typed = true;
                break;
            }
        if (!typed) rank = own;
    }
    if (rank == 0 && has_look_alike_word(sentence, answer)) return "lookalike";
    return rank == 4 ? "direction" : rank == 3 ? "control" : rank == 2 ? "format" : rank == 1 ? "invisible" : "";
}

std::size_t added_lead(std::string_view sentence, std::string_view answer) {
    const std::vector<std::string_view> a = split_tokens(sentence);
    const std::vector<std::string_view> b = split_tokens(answer);
    if (a.empty() || b.empty()) return 0;
    const std::vector<DiffHunk> hunks = std::min(a.size(), b.size()) < std::numeric_limits<std::uint16_t>::max()
                                            ? align<std::uint16_t>(a, b)
                                            : align<std::uint32_t>(a, b);
    const DiffHunk& first = hunks.front();
    if (is_match(first, a, b) || first.new_tokens.empty()) return 0;
    std::vector<std::string_view> old_words;
    std::vector<std::size_t> new_words;  // token indices
    for (std::size_t i : first.old_tokens)
        if (is_word_token(a[i])) old_words.push_back(a[i]);
    for (std::size_t j : first.new_tokens)
        if (is_word_token(b[j])) new_words.push_back(j);
    if (new_words.empty()) return 0;

    // The answer's tokens of the first hunk are 0, 1, ...: the lead is b[0..lead_end).
    std::size_t lead_end = 0;
    if (first.old_tokens.empty()) {
        lead_end = first.new_tokens.back() + 1;  // words put in front of everything sent
    } else if (!old_words.empty() && new_words.size() > old_words.size()) {
        // "пошол" answered "Я пошёл": the sentence's first word comes back further on.
        std::size_t m = 0;
        while (m < new_words.size() && !is_similar(old_words[0], b[new_words[m]])) ++m;
        if (m == 0 || m > new_words.size() - old_words.size()) return 0;
        lead_end = new_words[m];
    } else {
        return 0;
    }
    std::size_t bytes = 0;
    for (std::size_t j = 0; j < lead_end; ++j) bytes += b[j].size();
    return bytes;
}

CheckedAnswer check_reply_answer(std::string_view sentence, std::string_view answer, bool partial,
                                 const TextSet& personal_words, const Pairs& fixes) {
    CheckedAnswer out;
    std::string dotless = partial ? leading_dots(sentence, answer) : std::string(answer);
    if (partial) {
        if (const std::size_t lead = added_lead(sentence, dotless); lead > 0) {
            out.lead = std::string(trim_space(std::string_view(dotless).substr(0, lead)));
            dotless = leading_dots(sentence, std::string_view(dotless).substr(lead));
        }
    }
    out.prepared = sentence_end_marks(sentence, dotless);
    out.verdict = check_answer(sentence, out.prepared, personal_words, fixes);
    if (!out.lead.empty() && out.verdict.kind != VerdictKind::Rewritten)
        out.verdict.rejections.insert(out.verdict.rejections.begin(), Rejection{"", out.lead, "lead"});
    return out;
}

ProofreadVerdict check_answer(std::string_view sentence, std::string_view answer, const TextSet& personal_words,
                              const Pairs& fixes) {
    const std::string_view trimmed = trim_space(answer);
    if (trimmed == sentence) return clean(sentence);

    // An invisible or direction character the user never typed would reach the field
    // unseen: nothing of such an answer is put in.
    if (const std::string_view reason = invisible_reason(sentence, trimmed); !reason.empty())
        return ProofreadVerdict{std::string(sentence), {}, {whole_answer(sentence, trimmed, reason)},
                                VerdictKind::Rewritten};

    // The length rule needs no alignment; it runs first so that an oversized answer from
    // the network never gets a table built for it.
    const std::size_t lo = chars_of(sentence), la = chars_of(trimmed);
    const std::size_t limit = std::max<std::size_t>(12, lo / 4);
    if ((la > lo ? la - lo : lo - la) > limit)
        return ProofreadVerdict{std::string(sentence), {}, {whole_answer(sentence, trimmed, "length")},
                                VerdictKind::Rewritten};

    const std::vector<std::string_view> a = split_tokens(sentence);
    std::vector<std::string_view> b = split_tokens(trimmed);
    std::vector<DiffHunk> hunks = std::min(a.size(), b.size()) < std::numeric_limits<std::uint16_t>::max()
                                      ? align<std::uint16_t>(a, b)
                                      : align<std::uint32_t>(a, b);

    // Wherever the spacing is aligned, the user's spacing wins.
    for (const auto& h : hunks)
        if (h.old_tokens.size() == 1 && h.new_tokens.size() == 1 && is_space_token(a[h.old_tokens[0]]) &&
            is_space_token(b[h.new_tokens[0]]))
            b[h.new_tokens[0]] = a[h.old_tokens[0]];

    std::size_t words = 0;
    for (auto t : a) words += is_word_token(t) ? 1 : 0;
    words = std::max<std::size_t>(words, 1);

    const std::vector<ProtectedSpan> spans = protected_spans(sentence);

    // A change, a space and a change are one group: "a b" answered "x y" is one change.
    std::vector<DiffHunk> groups;
    for (std::size_t k = 0; k < hunks.size(); ++k) {
        DiffHunk& h = hunks[k];
        if (is_match(h, a, b) && is_space_token(a[h.old_tokens[0]]) && !groups.empty() &&
            !is_match(groups.back(), a, b) && k + 1 < hunks.size() && !is_match(hunks[k + 1], a, b)) {
            DiffHunk& g = groups.back();
            for (const DiffHunk* part : {&h, &hunks[k + 1]}) {
                g.old_tokens.insert(g.old_tokens.end(), part->old_tokens.begin(), part->old_tokens.end());
                g.new_tokens.insert(g.new_tokens.end(), part->new_tokens.begin(), part->new_tokens.end());
            }
            ++k;
            continue;
        }
        groups.push_back(std::move(h));
    }

    std::string result;
    Pairs changes;
    std::vector<Rejection> rejections;
    std::size_t serious = 0, accepted = 0, pos = 0;
    const std::u32string sentence_chars = utf8_to_u32(sentence);

    for (const DiffHunk& g : groups) {
        std::string old_text, new_text;
        std::vector<std::string_view> old_words;
        std::size_t new_words = 0;
        for (std::size_t i : g.old_tokens) {
            old_text += a[i];
            if (is_word_token(a[i])) old_words.push_back(a[i]);
        }
        for (std::size_t j : g.new_tokens) {
            new_text += b[j];
            new_words += is_word_token(b[j]) ? 1 : 0;
        }
        const std::size_t start = pos, end = start + chars_of(old_text);
        pos = end;
        if (old_text == new_text) {
            result += old_text;
            continue;
        }
        const std::string_view old_trim = trim_space(old_text), new_trim = trim_space(new_text);

        auto refuse = [&](std::string_view reason, bool counts) {
            result += old_text;
            rejections.push_back(Rejection{std::string(old_trim), std::string(new_trim), reason});
            serious += counts ? 1 : 0;
        };

        // 1. Spacing alone stays as typed, except a space missing after punctuation.
        if (old_trim.empty() && new_trim.empty()) {
            const char32_t r_last = last_char(result);
            const bool space_after_mark = old_text.empty() && new_text == " " && !result.empty() &&
                                          (r_last == U'!' || r_last == U',' || r_last == U'.' || r_last == U';' ||
                                           r_last == U'?' || r_last == U':');
            if (!space_after_mark) {
                result += old_text;
                continue;
            }
        }
        // 2. Too many words at once.
        if (old_words.size() > 3 || new_words > 3) {
            refuse("phrase", true);
            continue;
        }
        // 3. The user's own words.
        bool personal = false;
        for (auto w : old_words) {
            const std::string span = to_lower(letter_core(w));
            if (span.empty()) continue;
            if (personal_words.contains(span)) {
                personal = true;
                break;
            }
            for (const auto& p : personal_words)
                if (same_stem(span, p)) {
                    personal = true;
                    break;
                }
            if (personal) break;
        }
        if (personal) {
            refuse("personal", false);
            continue;
        }
        // 4. A capitalised word in mid-sentence is taken for a name, unless the tracker's
        // own fix put the capital there.
        {
            const std::string_view r_trim = trim_space_end(result);
            const char32_t r_last = last_char(r_trim);
            if (!r_trim.empty() && r_last != U'!' && r_last != U'.' && r_last != U'?' && r_last != U'\u2026' &&
                old_words.size() == 1 && new_words <= 1 && is_upper_letter(first_char(old_words[0])) &&
                normalize_chars(old_text) != normalize_chars(new_text)) {
                const std::string_view core = letter_core(old_words[0]);
                const bool own_fix =
                    std::any_of(fixes.begin(), fixes.end(), [&](const auto& f) { return f.second == core; });
                if (!own_fix) {
                    refuse("name", false);
                    continue;
                }
            }
        }
        // 5. Links, code, versions and the like.
        if (overlaps_protected(spans, start, end, old_text.empty())) {
            refuse("protected", false);
            continue;
        }

        bool similar = is_similar(old_text, new_text);
        if (!similar) {
            const Leaning new_lean = leaning_of(new_text);
            bool fits = lean_alike(new_lean, leaning_of(old_text)) || new_lean.letterless();
            if (!fits) {
                Leaning context;
                for (std::size_t i = 0; i < sentence_chars.size(); ++i)
                    if (i < start || i >= end) context.add(sentence_chars[i]);
                fits = context.letterless() || lean_alike(new_lean, context);
            }
            if (fits) {
                // The answer may put back, or nearly, what the user typed before the
                // tracker's own fix.
                const std::string_view old_core = letter_core(old_text);
                const std::string_view new_core = letter_core(new_text);
                for (const auto& f : fixes) {
                    if (f.second == old_core && is_similar(f.first, new_core)) {
                        similar = true;
                        break;
                    }
                }
                if (!similar) {
                    bool layout_related = false;
                    for (auto w : old_words) {
                        const std::string_view core = letter_core(w);
                        if (has_both_scripts(w) ||
                            std::any_of(fixes.begin(), fixes.end(), [&](const auto& f) {
                                return f.second == core && !lean_alike(leaning_of(f.first), leaning_of(f.second));
                            })) {
                            layout_related = true;
                            break;
                        }
                    }
                    if (layout_related)
                        similar = is_similar(convert_to_other_layout(keyboard_tables(), old_text), new_text);
                }
            }
        }

        if (!has_alnum(old_text)) {
            // Punctuation and inserted function words pass; other inserted words do not.
            if (has_alnum(new_text) && !is_function_word(to_lower(new_trim))) {
                refuse("added", false);
                continue;
            }
        } else if (!has_alnum(new_text)) {
            refuse("removed", true);
            continue;
        } else if (!similar) {
            refuse(new_words == old_words.size() ? "heavy" : "words", true);
            continue;
        }
        result += new_text;
        changes.emplace_back(std::string(old_trim), std::string(new_trim));
        ++accepted;
    }

    if (serious > std::max<std::size_t>(1, words / 6) || accepted > std::max<std::size_t>(4, words / 2))
        return ProofreadVerdict{std::string(sentence), {}, {whole_answer(sentence, trimmed, "rewrite")},
                                VerdictKind::Rewritten};
    if (!changes.empty() && result != sentence)
        return ProofreadVerdict{std::move(result), std::move(changes), std::move(rejections), VerdictKind::Fixed};
    return clean(sentence, std::move(rejections));
}

}  // namespace vl
