// Field text through UI Automation: the text just before the caret of the focused field
// of a process (or of one of its descendants), a one-line description of that field for
// the diagnostics, and the focused element with the embedded-browser fallback. Every
// failure inside a read becomes a fixed text naming the step; only the description
// shows it. Characters are code points.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "vl-win/src/sys/uia.h"

namespace vl::win {

using sys::Pid;

inline constexpr std::uint32_t kUiaTimeoutMs = 400;  // connection and transaction
inline constexpr std::size_t kUiaAncestorSteps = 3;  // the element and three parents
inline constexpr std::size_t kUiaNameChars = 40;     // of the name in the description
// How many characters more than asked a read fetches before the caret, so that a
// provider whose character unit differs a little from a code point still gives N.
inline constexpr std::size_t kUiaReadSlack = 8;

inline constexpr std::string_view kOriginFocus = "фокус";
inline constexpr std::string_view kOriginEmbedded = "внутри встроенного браузера";

// The text, or the fixed failure text of the step that failed.
struct UiaText {
    bool ok = false;
    std::string text;  // the text when ok, else the failure text
    static UiaText success(std::string t) { return UiaText{true, std::move(t)}; }
    static UiaText failure(std::string t) { return UiaText{false, std::move(t)}; }
};

struct FocusedElement {
    sys::UiaElement element;
    std::string_view origin;  // kOriginFocus or kOriginEmbedded
};

// CR LF and every remaining CR or vertical tab become LF; no-break spaces become spaces.
std::string clean_field_text(std::string_view text);

// The platform error as the failure texts show it: "{message} (0x{HRESULT})", the code
// alone without a message.
std::string uia_error_text(const sys::SysError& error);

// The element or one of its first three raw-view parents offers a text pattern.
bool has_text_pattern(sys::UiaSession& uia, const sys::UiaElement& element);

// The focused element when it belongs to pid's process tree, with the fallback into an
// embedded browser's document when it offers no text pattern.
std::optional<FocusedElement> uia_focused_element(sys::UiaSession& uia, Pid pid);

// The text before the caret of `field`, through the first text pattern on it or on one
// of its three raw-view parents.
UiaText uia_text_before_caret(sys::UiaSession& uia, const sys::UiaElement& field, std::size_t n);

// The text before a degenerate range (the caret), at most n code points, limited by the
// field range when there is one.
UiaText text_before_range(sys::UiaSession& uia, const sys::UiaRange& caret, std::size_t n,
                          const sys::UiaRange* field);

// Up to n characters before the caret of the focused field of pid's process tree;
// nothing on any failure. Opens UI Automation with the 400 ms time-outs.
std::optional<std::string> uia_read_before_caret(Pid pid, std::size_t n);

// The description line of the focused field for the diagnostics log.
std::string uia_focused_text(Pid pid);

}  // namespace vl::win
