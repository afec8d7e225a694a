#include "vl-core/src/sentence.h"

#include <cstddef>

#include "vl-core/src/text.h"

namespace vl {
namespace {

// Abbreviations after which "." does not end a sentence, lower case, single spaces.
// Searched in place: this runs at every typed ".", so no table is built.
constexpr std::string_view kAbbreviations =
    "гг стр рис см ул пр кв корп руб коп тыс млн млрд ок напр др им проф акад доц тел "
    "вкл откл мин макс мм шт ед кол зам нач тов гр mr mrs ms dr vs etc inc ltd st no";
// The longest entry has 4 letters; a longer word cannot be an abbreviation.
constexpr std::size_t kMaxAbbreviationLetters = 4;

bool is_abbreviation(std::string_view letters) noexcept {
    std::string_view rest = kAbbreviations;
    while (!rest.empty()) {
        std::size_t space = rest.find(' ');
        std::string_view entry = rest.substr(0, space);
        if (entry == letters) return true;
        if (space == std::string_view::npos) break;
        rest.remove_prefix(space + 1);
    }
    return false;
}


bool is_sentence_mark(char32_t c) noexcept { return c == U'.' || c == U'!' || c == U'?'; }

}  // namespace

bool is_sentence_end(std::string_view word, char32_t mark) noexcept {
    if (mark != U'.') return true;
    if (word.empty()) return false;
    // Lower-cased letters of the word; only the first few matter, and they fit a small
    // buffer (two bytes per letter at most).
    char buf[kMaxAbbreviationLetters * 2];
    std::size_t len = 0;
    std::size_t letters = 0;
    for (char32_t c : code_points(word)) {
        if (!is_letter(c)) continue;
        if (++letters > kMaxAbbreviationLetters) continue;
        char32_t lower = lower_char(c);
        if (lower < 0x80) {
            buf[len++] = static_cast<char>(lower);
        } else {  // a Cyrillic letter: two bytes
            buf[len++] = static_cast<char>(0xC0 | (lower >> 6));
            buf[len++] = static_cast<char>(0x80 | (lower & 0x3F));
        }
    }
    if (letters == 1) return false;  // an initial
    if (letters > kMaxAbbreviationLetters) return true;
    if (letters == 0) return true;  // a number
    return !is_abbreviation(std::string_view(buf, len));
}

bool is_plain_text(std::string_view text) noexcept {
    constexpr std::u32string_view kPunctuation = U" !\"'(),-./;?[]";
    for (char32_t c : code_points(text)) {
        if (is_letter(c) || (c >= U'0' && c <= U'9')) continue;
        if (kPunctuation.find(c) == std::u32string_view::npos) return false;
    }
    return true;
}

bool at_sentence_start(std::string_view text) noexcept {
    std::size_t end = text.size();
    std::size_t start = 0;
    char32_t c = 0;
    bool dropped = false;
    while (end > 0) {
        start = decode_utf8_before(text, end, c);
        if (c != U' ' && c != U'\u00A0' && c != U'\t') break;
        end = start;
        dropped = true;
    }
    if (end == 0) return true;
    // A line break starts a sentence whatever came before it.
    if (c == U'\n' || c == U'\r' || c == U'\u2028' || c == U'\u2029' || c == U'\uFFFC') return true;
    // A mark counts only once a blank has followed it (the user may still be typing "...").
    if (!dropped) return false;
    if (c == U'!' || c == U'?') return true;
    if (c != U'.') return false;
    std::size_t run_start = start;
    while (run_start > 0) {
        char32_t p = 0;
        std::size_t s = decode_utf8_before(text, run_start, p);
        if (p == U'.' || is_white_space(p)) break;
        run_start = s;
    }
    return is_sentence_end(text.substr(run_start, start - run_start), U'.');
}

bool ends_with_sentence_end(std::string_view text) noexcept {
    std::size_t end = text.size();
    while (end > 0 && (text[end - 1] == ' ' || (text[end - 1] >= '\t' && text[end - 1] <= '\r'))) --end;
    if (end == text.size() || end == 0) return false;
    return is_sentence_mark(static_cast<unsigned char>(text[end - 1]));
}

}  // namespace vl
