// The clipboard as the translation worker and the settings window use it: a snapshot of
// every format it holds, put back afterwards; its text; a text put on it. Each operation
// opens the clipboard (25 tries, 10 ms after each failed one), closes it before it
// returns and reports only by its result.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vl::win {

struct ClipboardEntry {
    std::uint32_t format = 0;
    std::string data;
    friend bool operator==(const ClipboardEntry&, const ClipboardEntry&) = default;
};

// The formats in enumeration order, without those that are GDI objects or drawn by
// their owner; empty when the clipboard is empty or did not open.
using ClipboardSnapshot = std::vector<ClipboardEntry>;

ClipboardSnapshot clipboard_snapshot();
// The same, but nothing when the clipboard did not open (another program holds it), so
// that a busy clipboard is told from an empty one.
std::optional<ClipboardSnapshot> try_clipboard_snapshot();
// The CF_UNICODETEXT text as UTF-8 (unpaired surrogates as U+FFFD); nothing without one
// or when the clipboard did not open.
std::optional<std::string> clipboard_text();
// True when every entry was put back; an empty snapshot is false without opening.
bool clipboard_restore(const ClipboardSnapshot& snapshot);
// True when the text is on the clipboard. Temporary text (put there only to be pasted,
// then replaced by what was there before) is kept out of clipboard history and sync.
bool set_clipboard_text(std::string_view text, bool temporary = false);

}  // namespace vl::win
