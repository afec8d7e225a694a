// Text helpers shared by the engine, the tracker and the runtime: UTF-8 decoding and
// encoding, the two alphabets the engine knows (Latin A-Z and Russian Cyrillic), Unicode
// case mapping and character properties, and the small word tests used by the decisions.
//
// Texts are UTF-8 std::string / std::string_view; a character is a char32_t Unicode
// scalar value. Nothing here keeps state, allocates behind the caller's back (apart from
// functions returning a new string) or fails: malformed UTF-8 decodes as U+FFFD.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

namespace vl {

// ---------------------------------------------------------------------------------------
// UTF-8

inline constexpr char32_t kReplacementChar = U'\uFFFD';

// Decodes the character starting at byte `pos` of `text` and moves `pos` past it.
// A malformed sequence yields U+FFFD and `pos` moves past its maximal ill-formed subpart
// (always at least one byte), as the Unicode standard recommends. Precondition:
// pos < text.size().
char32_t decode_utf8(std::string_view text, std::size_t& pos) noexcept;

// Decodes the character that ends at byte `end` (0 < end <= text.size()) into `c` and
// returns the byte where it starts; a byte that ends no well-formed character counts as
// one U+FFFD. The backward twin of decode_utf8.
std::size_t decode_utf8_before(std::string_view text, std::size_t end, char32_t& c) noexcept;

// The whole text as characters (malformed parts as U+FFFD).
std::u32string utf8_to_u32(std::string_view text);

// Appends the UTF-8 form of `c`; a surrogate or a value above U+10FFFF is written as
// U+FFFD so the output is always valid UTF-8.
void append_utf8(std::string& out, char32_t c);
std::string to_utf8(char32_t c);
std::string u32_to_utf8(std::u32string_view text);

// Number of bytes of a UTF-8 lead byte's sequence: 1 for ASCII and for bytes that cannot
// start a sequence, else 2 to 4.
inline constexpr std::size_t utf8_seq_len(unsigned char lead) noexcept {
    return lead < 0xC2 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 1;
}

// Byte offset of the character with index `n` (counted as `decode_utf8` counts); the
// text's size when it has n characters or fewer.
std::size_t utf8_offset(std::string_view text, std::size_t n) noexcept;

// Forward iteration over the characters of a UTF-8 text without copying it:
//   for (char32_t c : code_points(text)) ...
// `offset()` is the byte position of the current character.
class Utf8Iterator {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = char32_t;
    using difference_type = std::ptrdiff_t;
    using pointer = const char32_t*;
    using reference = char32_t;

    Utf8Iterator() = default;
    Utf8Iterator(std::string_view text, std::size_t pos) noexcept : text_(text), pos_(pos) { load(); }

    char32_t operator*() const noexcept { return cur_; }
    std::size_t offset() const noexcept { return pos_; }
    std::size_t next_offset() const noexcept { return next_; }
    Utf8Iterator& operator++() noexcept {
        pos_ = next_;
        load();
        return *this;
    }
    Utf8Iterator operator++(int) noexcept {
        Utf8Iterator old = *this;
        ++*this;
        return old;
    }
    friend bool operator==(const Utf8Iterator& a, const Utf8Iterator& b) noexcept { return a.pos_ == b.pos_; }

private:
    void load() noexcept {
        next_ = pos_;
        cur_ = pos_ < text_.size() ? decode_utf8(text_, next_) : U'\0';
    }
    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t next_ = 0;
    char32_t cur_ = 0;
};

struct Utf8Range {
    std::string_view text;
    Utf8Iterator begin() const noexcept { return {text, 0}; }
    Utf8Iterator end() const noexcept { return {text, text.size()}; }
};

inline Utf8Range code_points(std::string_view text) noexcept { return Utf8Range{text}; }

// ---------------------------------------------------------------------------------------
// The engine's two alphabets. A letter is A-Z, a-z, U+0410..U+044F, Ё (U+0401) or
// ё (U+0451); accented Latin letters and other Cyrillic letters are not letters here.

inline constexpr bool is_latin_upper(char32_t c) noexcept { return c >= U'A' && c <= U'Z'; }
inline constexpr bool is_latin_lower(char32_t c) noexcept { return c >= U'a' && c <= U'z'; }
inline constexpr bool is_latin_letter(char32_t c) noexcept { return is_latin_upper(c) || is_latin_lower(c); }
inline constexpr bool is_cyrillic_upper(char32_t c) noexcept {
    return (c >= U'\u0410' && c <= U'\u042F') || c == U'\u0401';
}
inline constexpr bool is_cyrillic_lower(char32_t c) noexcept {
    return (c >= U'\u0430' && c <= U'\u044F') || c == U'\u0451';
}
inline constexpr bool is_cyrillic_letter(char32_t c) noexcept { return is_cyrillic_upper(c) || is_cyrillic_lower(c); }
inline constexpr bool is_letter(char32_t c) noexcept { return is_latin_letter(c) || is_cyrillic_letter(c); }
// Capital / small letter of either alphabet.
inline constexpr bool is_capital_letter(char32_t c) noexcept { return is_latin_upper(c) || is_cyrillic_upper(c); }
inline constexpr bool is_small_letter(char32_t c) noexcept { return is_latin_lower(c) || is_cyrillic_lower(c); }

// ---------------------------------------------------------------------------------------
// Unicode case mapping and properties (tables generated from the Unicode Character
// Database; no language- or context-dependent rules).

// The full case mapping of one character: one to three characters.
struct CaseMapping {
    std::array<char32_t, 3> chars{};
    std::uint8_t size = 0;

    std::u32string_view view() const noexcept { return {chars.data(), size}; }
};

// Full mappings: the simple mapping of UnicodeData.txt, replaced by an unconditional
// multi-character mapping of SpecialCasing.txt where there is one (ß -> "SS").
CaseMapping lower_full(char32_t c) noexcept;
CaseMapping upper_full(char32_t c) noexcept;

// Simple one-to-one mappings of UnicodeData.txt (ß upper-cases to ß here); the character
// itself when it has none. ASCII is handled inline.
char32_t lower_char(char32_t c) noexcept;
char32_t upper_char(char32_t c) noexcept;

// Unicode properties: White_Space and Bidi_Control (PropList), Alphabetic, Uppercase,
// Lowercase (DerivedCoreProperties), "number" (general category Nd, Nl or No), "control"
// (general category Cc) and "format" (general category Cf).
bool is_white_space(char32_t c) noexcept;
bool is_alphabetic(char32_t c) noexcept;
bool is_uppercase(char32_t c) noexcept;
bool is_lowercase(char32_t c) noexcept;
bool is_number(char32_t c) noexcept;
bool is_bidi_control(char32_t c) noexcept;
inline constexpr bool is_control(char32_t c) noexcept { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }
bool is_format(char32_t c) noexcept;

// ---------------------------------------------------------------------------------------
// Word helpers

// Every character replaced by its full lower / upper case mapping (ЁЛКА -> ёлка,
// ß -> SS, a final Σ -> σ).
std::string to_lower(std::string_view text);
std::string to_upper(std::string_view text);
// Same, appending to `out` (lets hot paths reuse a buffer).
void append_lower(std::string& out, std::string_view text);
void append_upper(std::string& out, std::string_view text);
// Character-sequence versions.
std::u32string to_lower(std::u32string_view text);
std::u32string to_upper(std::u32string_view text);

// Number of bytes that are not UTF-8 continuation bytes (0x80..0xBF): the number of
// characters of valid UTF-8.
std::size_t char_count(std::string_view text) noexcept;

// View into `text` from its first letter to its last letter, both included; empty when
// the text has no letter. Inner non-letters (apostrophe, hyphen) stay.
std::string_view letter_core(std::string_view text) noexcept;

// True when every character is a letter (true for an empty text).
bool is_all_letters(std::string_view text) noexcept;

// Whether the text holds an ASCII digit / a Russian letter / a Latin letter (the
// alphabets above).
bool has_digit(std::string_view text) noexcept;
bool has_cyrillic_letter(std::string_view text) noexcept;
bool has_latin_letter(std::string_view text) noexcept;

// The text without Unicode White_Space at either end.
std::string_view trim_white_space(std::string_view text) noexcept;

// Optimal string alignment distance over characters: Levenshtein distance where an
// exchange of two adjacent characters also costs 1 ("ca" vs "abc" is 3).
std::size_t edit_distance(std::string_view a, std::string_view b);
std::size_t edit_distance(std::u32string_view a, std::u32string_view b);

// Whether typed text `a` and stored text `b` count as the same word stem: equal texts, or
// a shares b's first max(4, chars(b) - 2) characters, the lengths differ by at most 3,
// b has at least 4 characters, and both or neither are all-Cyrillic.
bool same_stem(std::string_view a, std::string_view b);

// Two capitals followed only by small letters, at least 3 characters ("HEllo",
// "ПРивет"); a 3-character word ending in "s" ("CDs") is not.
bool is_stuck_shift(std::string_view word) noexcept;

// A capital after the first character, the word not being a stuck-Shift word
// ("McDonald", "NASA"; not "HEllo").
bool has_inner_capital(std::string_view word) noexcept;

}  // namespace vl
