// Where the user is typing on screen, and where a small floating window goes next to it:
// the rectangle of the foreground window's text input (the focused text field through UI
// Automation, else the Win32 caret, else the whole window) and the placement inside the
// nearest monitor's work area, every offset scaled.
#pragma once

#include <cstdint>

#include "vl-core/src/platform.h"
#include "vl-win/src/sys/types.h"

namespace vl::win {

enum class AnchorKind : std::uint32_t {
    Caret = 0,   // a caret or a text field's rectangle
    Window = 1,  // the whole foreground window: no caret was found
    None = 2,    // nothing found; the edges mean nothing
};

// What a floating window is placed next to; screen coordinates in physical pixels.
struct PillAnchor {
    AnchorKind kind = AnchorKind::None;
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    friend bool operator==(const PillAnchor&, const PillAnchor&) = default;
};

struct CaretRect {
    WindowHandle window = 0;  // the foreground window this answer was taken from
    AnchorKind kind = AnchorKind::None;
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    PillAnchor anchor() const { return PillAnchor{kind, left, top, right, bottom}; }
    friend bool operator==(const CaretRect&, const CaretRect&) = default;
};

// Half the width of the rectangle put around a Win32 caret, and its least height; plain
// pixels.
inline constexpr std::int32_t kCaretHalfWidth = 40;
inline constexpr std::int32_t kCaretMinHeight = 16;
// A text element's rectangle is taken when at least this wide and between these heights.
inline constexpr std::int32_t kFieldMinWidth = 20;
inline constexpr std::int32_t kFieldMinHeight = 8;
inline constexpr std::int32_t kFieldMaxHeight = 500;
// The focused element and up to five ancestors are tried.
inline constexpr int kCaretElementsTried = 6;

// With only_window, an answer only while `window` is still the foreground window.
CaretRect caret_rect(bool only_window, WindowHandle window);

// The top-left corner for a window of width × height (physical pixels, scale its scale
// factor) next to the anchor (kind Caret or Window).
sys::Point place_near_caret(const PillAnchor& anchor, std::int32_t width, std::int32_t height, double scale);

// c × scale truncated toward zero, saturated to the i32 range, NaN giving 0.
std::int32_t scaled(double c, double scale);

}  // namespace vl::win
