// Pill notices: a one-line notice in the small always-on-top window "pill", shown next
// to where the user types without taking the focus, following the caret while it lasts.
// A newer notice replaces an older one at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "vl-app/src/app.h"
#include "vl-shell/src/shell.h"
#include "vl-win/src/sys/types.h"

namespace vl::app {

struct PillRequest {
    std::string kind = "info";  // "info", "learned", "listen", "paused", "process", "done", "error"
    std::string text;
    std::optional<std::string> hk;
    std::optional<std::string> action;
    std::optional<std::string> act;
    std::string theme;  // replaced with the settings' theme
};

// {"kind","text","hk","action","act","theme"} in that order; absent values as null.
std::string pill_json(const PillRequest& request);

// A caret rectangle in screen pixels and the foreground window it was found in.
struct CaretRect {
    sys::Hwnd window = 0;
    AnchorKind kind = AnchorKind::None;
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// The runtime's caret lookup: the focused text field through UI Automation, else the
// Win32 caret, else the foreground window itself, else None. With only_window, None
// unless `window` is still the foreground window.
CaretRect caret_rect(bool only_window, sys::Hwnd window);
// The top-left corner of a width x height window next to the anchor, inside the work
// area of the nearest monitor, every offset scaled.
struct PillPosition {
    std::int32_t x = 0, y = 0;
    bool operator==(const PillPosition&) const = default;
};
PillPosition place_near_caret(const PillAnchor& anchor, std::int32_t width, std::int32_t height, double scale);

// From any thread; never waits for the main thread. duration_ms 0: until replaced.
void show_pill(shell::Shell& shell, PillRequest request, std::uint64_t duration_ms);

struct PillStep {
    std::uint64_t generation = 0;
    CaretRect rect;
    bool changed = false, first = false, expired = false;
};
void follow_caret(shell::Shell& shell, std::uint64_t duration_ms, std::uint64_t generation);
void apply_pill_anchor(shell::Shell& shell, const PillStep& step);  // main thread
void place_pill(shell::Shell& shell);
void set_pill_visible(shell::Shell& shell, bool visible);

}  // namespace vl::app
