// Where sentences end and begin in typed text, and whether text is plain typing.
// The tracker uses these to decide when the next word gets its capital letter and
// whether a fix may be applied while typed text is still waiting.
//
// A letter here is A-Z, a-z, U+0410..U+044F, Ё or ё; nothing else counts.
// All functions are pure and safe on any thread.
#pragma once

#include <string_view>

namespace vl {

// True when `mark` (".", "!" or "?"), typed right after `word` (the characters since
// the last separator), ends a sentence. "!" and "?" always do; "." does not after an
// empty word, a single letter (an initial) or a known abbreviation ("см", "Dr", ...).
bool is_sentence_end(std::string_view word, char32_t mark) noexcept;

// True when every character is a letter, a digit or one of  !"'(),-./;?[]  (and space).
// The empty text is plain.
bool is_plain_text(std::string_view text) noexcept;

// True when a new sentence begins right after `text` (the text before the caret):
// empty or blank text, a line break, or a sentence mark that ends a sentence followed
// by at least one space, no-break space or tab.
bool at_sentence_start(std::string_view text) noexcept;

// True when `text` ends with ".", "!" or "?" followed by at least one ASCII blank
// (tab, line feed, vertical tab, form feed, carriage return or space). No abbreviation
// test: "см. " gives true.
bool ends_with_sentence_end(std::string_view text) noexcept;

}  // namespace vl
