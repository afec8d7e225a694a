// Checking a proofreading answer against the sentence as the user typed it. The answer
// may not simply replace the sentence: the service may reword it, touch names, links,
// codes and the user's own words, or change the spacing. The check aligns the two texts
// token by token, cuts the differences into change groups, accepts the small corrections,
// refuses the rest with a reason, and refuses the whole answer when it is much longer or
// shorter or changes too much. Pure: it reads the personal words and the shared keyboard
// tables and keeps nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vl-core/src/keyboard.h"

namespace vl {

enum class VerdictKind : std::uint8_t { Clean = 0, Fixed = 1, Rewritten = 2 };

// "clean", "fixed", "rewritten".
std::string_view verdict_kind_name(VerdictKind kind) noexcept;

// One refused change. For "length" and "rewrite" the whole sentence and the whole
// trimmed answer.
struct Rejection {
    std::string typed;        // the group's text in the sentence, trimmed
    std::string proposed;     // the answer's text for it, trimmed
    std::string_view reason;  // a fixed text: "length", "phrase", "personal", ...

    friend bool operator==(const Rejection&, const Rejection&) = default;
};

struct ProofreadVerdict {
    std::string text;  // what should stand in place of the sentence
    std::vector<std::pair<std::string, std::string>> changes;  // accepted (old, new), trimmed
    std::vector<Rejection> rejections;                         // refused, in sentence order
    VerdictKind kind = VerdictKind::Clean;
};

// One group of the token alignment: indices into the sentence's and the answer's tokens.
// One index on each side with equal tokens is a match; anything else is a change.
struct DiffHunk {
    std::vector<std::size_t> old_tokens;
    std::vector<std::size_t> new_tokens;
};

// A character range [start, end) of the sentence that the answer must not change.
struct ProtectedSpan {
    std::size_t start = 0;
    std::size_t end = 0;
    friend bool operator==(const ProtectedSpan&, const ProtectedSpan&) = default;
};

// Prepositions, conjunctions and articles that an answer may insert.
inline constexpr std::array<std::string_view, 39> function_words = {
    "в",  "во",  "на", "с",  "со", "к",  "ко", "у",   "о",   "об",  "по",  "за",  "из",
    "от", "до",  "не", "ни", "и",  "а",  "но", "же",  "ли",  "бы",  "то",  "для", "при",
    "про", "без", "над", "под", "a", "an", "the", "to", "of", "in", "on", "at", "is",
};
bool is_function_word(std::string_view text) noexcept;

// Tokens of a text, as views into it: a word (alphanumeric characters, with ' - ’ inside
// when an alphanumeric character follows), a run of whitespace, or any other single
// character. Joined in order they give the text back.
std::vector<std::string_view> split_tokens(std::string_view text);

// The lower-cased alphanumeric characters of the text, ё read as е; everything else dropped.
std::u32string normalize_chars(std::string_view text);

// Whether two texts are close variants: the edit distance of their normalized characters
// is at most max(1, half the longer).
bool is_similar(std::string_view a, std::string_view b);

// The whitespace-separated chunks of the sentence that look like links, paths, code,
// versions, abbreviations, letters mixed with digits, inner capitals or all capitals.
std::vector<ProtectedSpan> protected_spans(std::string_view sentence);

// The verdict on `answer` (already cleaned) for `sentence` (as sent, without a leading
// ellipsis). `fixes` are the request's (before, after) word fixes.
ProofreadVerdict check_answer(std::string_view sentence, std::string_view answer, const TextSet& personal_words,
                              const std::vector<std::pair<std::string, std::string>>& fixes);

// Why an answer holding characters the sentence does not hold and the user would not see
// is refused as a whole: "direction" for a bidirectional control (it turns the text after
// it around), "control" for general category Cc, "format" for Cf, "invisible" for any
// other default-ignorable character (U+034F, variation selectors, Hangul fillers), and
// "lookalike" for a word of the answer that mixes Latin, Cyrillic or Greek letters, or
// that is a word of the sentence with letters swapped for look-alikes of another script;
// empty when it holds none of these.
std::string_view invisible_reason(std::string_view sentence, std::string_view answer) noexcept;

// Unicode Default_Ignorable_Code_Point: shows nothing where it stands.
bool is_default_ignorable(char32_t c) noexcept;

// For a sentence sent without its start: the bytes at the front of `answer` (trimmed and
// freed of its leading dots) that stand before the counterpart of the sentence's first
// word. The field already holds whatever came before that word, so such a lead would be
// typed in a second time. 0 when the answer adds nothing there.
std::size_t added_lead(std::string_view sentence, std::string_view answer);

// A reply's answer checked as the reply step checks it: cleaned (leading dots of a partial
// sentence, end marks the sentence did not have), the added lead of a partial sentence
// dropped and listed as a rejection "lead", then check_answer.
struct CheckedAnswer {
    std::string prepared;  // the answer as check_answer saw it
    std::string lead;      // what was dropped from its front, trimmed; empty for none
    ProofreadVerdict verdict;
};
CheckedAnswer check_reply_answer(std::string_view sentence, std::string_view answer, bool partial,
                                 const TextSet& personal_words,
                                 const std::vector<std::pair<std::string, std::string>>& fixes);

}  // namespace vl
