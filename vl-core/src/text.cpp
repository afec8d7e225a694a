#include "vl-core/src/text.h"

#include <algorithm>
#include <vector>

#include "vl-core/src/unicode_tables.h"

namespace vl {

// ---------------------------------------------------------------------------------------
// UTF-8

char32_t decode_utf8(std::string_view text, std::size_t& pos) noexcept {
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    // Allowed range of the first continuation byte excludes overlong forms, surrogates
    // and values above U+10FFFF; later continuation bytes are always 0x80..0xBF.
    std::size_t more = 0;
    char32_t cp = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        more = 1;
        cp = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        more = 2;
        cp = lead & 0x0Fu;
        if (lead == 0xE0) lo = 0xA0;
        if (lead == 0xED) hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        more = 3;
        cp = lead & 0x07u;
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;
    } else {
        ++pos;
        return kReplacementChar;
    }
    std::size_t i = pos + 1;
    for (std::size_t k = 0; k < more; ++k, ++i) {
        if (i >= text.size()) {
            pos = i;
            return kReplacementChar;
        }
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < lo || b > hi) {
            pos = i;  // the offending byte starts the next character
            return kReplacementChar;
        }
        lo = 0x80;
        hi = 0xBF;
        cp = (cp << 6) | (b & 0x3Fu);
    }
    pos = i;
    return cp;
}

std::size_t decode_utf8_before(std::string_view text, std::size_t end, char32_t& c) noexcept {
    std::size_t start = end - 1;
    const std::size_t limit = end >= 4 ? end - 4 : 0;
    while (start > limit && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t pos = start;
    c = decode_utf8(text, pos);
    if (pos != end) {
        c = kReplacementChar;
        return end - 1;
    }
    return start;
}

std::u32string utf8_to_u32(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) out.push_back(decode_utf8(text, pos));
    return out;
}

void append_utf8(std::string& out, char32_t c) {
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = kReplacementChar;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string to_utf8(char32_t c) {
    std::string out;
    append_utf8(out, c);
    return out;
}

std::string u32_to_utf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) append_utf8(out, c);
    return out;
}

std::size_t utf8_offset(std::string_view text, std::size_t n) noexcept {
    std::size_t pos = 0;
    for (; n > 0 && pos < text.size(); --n) decode_utf8(text, pos);
    return pos;
}

// ---------------------------------------------------------------------------------------
// Unicode tables

namespace {

using unicode::CaseRun;
using unicode::CodeRange;
using unicode::SpecialCase;

bool in_ranges(const CodeRange* ranges, std::size_t size, char32_t c) noexcept {
    const CodeRange* end = ranges + size;
    // First range whose last code point is not below c.
    const CodeRange* it = std::lower_bound(ranges, end, c, [](const CodeRange& r, char32_t v) { return r.last < v; });
    return it != end && it->first <= c;
}

char32_t map_runs(const CaseRun* runs, std::size_t size, char32_t c) noexcept {
    const CaseRun* end = runs + size;
    const CaseRun* it = std::lower_bound(runs, end, c, [](const CaseRun& r, char32_t v) { return r.last < v; });
    if (it == end || it->first > c || (c - it->first) % it->step != 0) return c;
    return static_cast<char32_t>(static_cast<std::int32_t>(c) + it->delta);
}

const SpecialCase* find_special(const SpecialCase* table, std::size_t size, char32_t c) noexcept {
    const SpecialCase* end = table + size;
    const SpecialCase* it = std::lower_bound(table, end, c, [](const SpecialCase& s, char32_t v) { return s.cp < v; });
    return it != end && it->cp == c ? it : nullptr;
}

CaseMapping single(char32_t c) noexcept {
    CaseMapping m;
    m.chars[0] = c;
    m.size = 1;
    return m;
}

CaseMapping from_special(const SpecialCase& s) noexcept {
    CaseMapping m;
    std::copy(s.chars, s.chars + 3, m.chars.begin());
    m.size = s.size;
    return m;
}

}  // namespace

char32_t lower_char(char32_t c) noexcept {
    if (c < 0x80) return (c >= U'A' && c <= U'Z') ? c + 32 : c;
    return map_runs(unicode::lower_runs, unicode::lower_runs_size, c);
}

char32_t upper_char(char32_t c) noexcept {
    if (c < 0x80) return (c >= U'a' && c <= U'z') ? c - 32 : c;
    return map_runs(unicode::upper_runs, unicode::upper_runs_size, c);
}

CaseMapping lower_full(char32_t c) noexcept {
    if (c >= 0x80) {
        if (const SpecialCase* s = find_special(unicode::special_lower, unicode::special_lower_size, c)) {
            return from_special(*s);
        }
    }
    return single(lower_char(c));
}

CaseMapping upper_full(char32_t c) noexcept {
    if (c >= 0x80) {
        if (const SpecialCase* s = find_special(unicode::special_upper, unicode::special_upper_size, c)) {
            return from_special(*s);
        }
    }
    return single(upper_char(c));
}

bool is_white_space(char32_t c) noexcept {
    return in_ranges(unicode::white_space_ranges, unicode::white_space_ranges_size, c);
}
bool is_alphabetic(char32_t c) noexcept {
    return in_ranges(unicode::alphabetic_ranges, unicode::alphabetic_ranges_size, c);
}
bool is_uppercase(char32_t c) noexcept {
    return in_ranges(unicode::uppercase_ranges, unicode::uppercase_ranges_size, c);
}
bool is_lowercase(char32_t c) noexcept {
    return in_ranges(unicode::lowercase_ranges, unicode::lowercase_ranges_size, c);
}
bool is_number(char32_t c) noexcept {
    return in_ranges(unicode::number_ranges, unicode::number_ranges_size, c);
}
bool is_format(char32_t c) noexcept {
    return in_ranges(unicode::format_ranges, unicode::format_ranges_size, c);
}
bool is_bidi_control(char32_t c) noexcept {
    return in_ranges(unicode::bidi_control_ranges, unicode::bidi_control_ranges_size, c);
}

// ---------------------------------------------------------------------------------------
// Word helpers

namespace {

template <class Map>
void append_mapped(std::string& out, std::string_view text, Map map) {
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = decode_utf8(text, pos);
        const CaseMapping m = map(c);
        for (std::uint8_t i = 0; i < m.size; ++i) append_utf8(out, m.chars[i]);
    }
}

template <class Map>
std::u32string map_u32(std::u32string_view text, Map map) {
    std::u32string out;
    out.reserve(text.size());
    for (char32_t c : text) out.append(map(c).view());
    return out;
}

}  // namespace

void append_lower(std::string& out, std::string_view text) { append_mapped(out, text, lower_full); }
void append_upper(std::string& out, std::string_view text) { append_mapped(out, text, upper_full); }

std::string to_lower(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    append_lower(out, text);
    return out;
}

std::string to_upper(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    append_upper(out, text);
    return out;
}

std::u32string to_lower(std::u32string_view text) { return map_u32(text, lower_full); }
std::u32string to_upper(std::u32string_view text) { return map_u32(text, upper_full); }

std::size_t char_count(std::string_view text) noexcept {
    std::size_t n = 0;
    for (char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80 || b > 0xBF) ++n;
    }
    return n;
}

std::string_view letter_core(std::string_view text) noexcept {
    std::size_t first = std::string_view::npos;
    std::size_t end = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        if (is_letter(decode_utf8(text, pos))) {
            if (first == std::string_view::npos) first = start;
            end = pos;
        }
    }
    if (first == std::string_view::npos) return {};
    return text.substr(first, end - first);
}

bool is_all_letters(std::string_view text) noexcept {
    for (std::size_t pos = 0; pos < text.size();) {
        if (!is_letter(decode_utf8(text, pos))) return false;
    }
    return true;
}

bool has_digit(std::string_view text) noexcept {
    for (char c : text)
        if (c >= '0' && c <= '9') return true;
    return false;
}

bool has_cyrillic_letter(std::string_view text) noexcept {
    for (char32_t c : code_points(text))
        if (is_cyrillic_letter(c)) return true;
    return false;
}

bool has_latin_letter(std::string_view text) noexcept {
    for (char32_t c : code_points(text))
        if (is_latin_letter(c)) return true;
    return false;
}

std::string_view trim_white_space(std::string_view text) noexcept {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t next = begin;
        if (!is_white_space(decode_utf8(text, next))) break;
        begin = next;
    }
    std::size_t end = text.size();
    while (end > begin) {
        char32_t c = 0;
        const std::size_t start = decode_utf8_before(text, end, c);
        if (!is_white_space(c)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::size_t edit_distance(std::u32string_view a, std::u32string_view b) {
    const std::size_t m = a.size();
    const std::size_t n = b.size();
    const std::size_t w = n + 1;
    std::vector<std::size_t> d((m + 1) * w);
    for (std::size_t i = 0; i <= m; ++i) d[i * w] = i;
    for (std::size_t j = 0; j <= n; ++j) d[j] = j;
    for (std::size_t i = 1; i <= m; ++i) {
        for (std::size_t j = 1; j <= n; ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            std::size_t v = std::min({d[(i - 1) * w + j] + 1, d[i * w + j - 1] + 1, d[(i - 1) * w + j - 1] + cost});
            if (i >= 2 && j >= 2 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                v = std::min(v, d[(i - 2) * w + j - 2] + 1);
            }
            d[i * w + j] = v;
        }
    }
    return d[m * w + n];
}

std::size_t edit_distance(std::string_view a, std::string_view b) {
    return edit_distance(std::u32string_view(utf8_to_u32(a)), std::u32string_view(utf8_to_u32(b)));
}

namespace {

std::size_t decoded_count(std::string_view text) noexcept {
    std::size_t n = 0;
    for (std::size_t pos = 0; pos < text.size(); ++n) decode_utf8(text, pos);
    return n;
}

bool all_cyrillic(std::string_view text) noexcept {
    for (std::size_t pos = 0; pos < text.size();) {
        if (!is_cyrillic_letter(decode_utf8(text, pos))) return false;
    }
    return true;
}

}  // namespace

bool same_stem(std::string_view a, std::string_view b) {
    if (a == b) return true;
    const std::size_t m = decoded_count(a);
    const std::size_t n = decoded_count(b);
    if (n < 4 || (m > n ? m - n : n - m) > 3) return false;
    const std::size_t k = std::max<std::size_t>(4, n - 2);
    if (m < k) return false;
    std::size_t pa = 0;
    std::size_t pb = 0;
    for (std::size_t i = 0; i < k; ++i) {
        if (decode_utf8(a, pa) != decode_utf8(b, pb)) return false;
    }
    return all_cyrillic(a) == all_cyrillic(b);
}

bool is_stuck_shift(std::string_view word) noexcept {
    std::size_t count = 0;
    char32_t third = 0;
    for (std::size_t pos = 0; pos < word.size(); ++count) {
        const char32_t c = decode_utf8(word, pos);
        if (count < 2) {
            if (!is_capital_letter(c)) return false;
        } else {
            if (!is_small_letter(c)) return false;
            if (count == 2) third = c;
        }
    }
    if (count < 3) return false;
    return !(count == 3 && third == U's');
}

bool has_inner_capital(std::string_view word) noexcept {
    if (word.empty()) return false;
    std::size_t pos = 0;
    decode_utf8(word, pos);  // the first character may be a capital
    while (pos < word.size()) {
        if (is_capital_letter(decode_utf8(word, pos))) return !is_stuck_shift(word);
    }
    return false;
}

}  // namespace vl
