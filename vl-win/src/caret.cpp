#include "vl-win/src/caret.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "vl-win/src/process_tree.h"
#include "vl-win/src/sys/backend.h"

namespace vl::win {
namespace {

// The focused Edit or Document element of the foreground window's process tree, or its
// nearest such control-view ancestor, when its rectangle looks like a text field's.
std::optional<sys::Rect> field_rect(sys::Pid pid) {
    auto session = sys::uia().open(0);
    if (!session.ok() || !session.value()) return std::nullopt;
    sys::UiaSession& uia = *session.value();
    auto walker = uia.control_view_walker();
    if (!walker.ok() || !walker.value()) return std::nullopt;
    auto focused = uia.focused_element();
    if (!focused.ok() || !focused.value()) return std::nullopt;
    const auto process = uia.process_id(focused.value());
    if (!process.ok() || !is_descendant_process(process.value(), pid)) return std::nullopt;
    sys::UiaElement e = std::move(focused.value());
    for (int tried = 0; tried < kCaretElementsTried; ++tried) {
        if (tried > 0) {
            auto parent = uia.parent(walker.value(), e);
            if (!parent.ok() || !parent.value()) return std::nullopt;
            e = std::move(parent.value());
        }
        const auto type = uia.control_type(e);
        if (!type.ok()) return std::nullopt;
        if (type.value() != sys::kUiaEditControlType && type.value() != sys::kUiaDocumentControlType) continue;
        const auto rect = uia.bounding_rectangle(e);
        if (!rect.ok()) return std::nullopt;
        const sys::Rect r = rect.value();
        const std::int64_t w = std::int64_t{r.right} - r.left, h = std::int64_t{r.bottom} - r.top;
        if (w >= kFieldMinWidth && h >= kFieldMinHeight && h <= kFieldMaxHeight) return r;
        return std::nullopt;
    }
    return std::nullopt;
}

std::int32_t clamp_axis(std::int32_t v, std::int32_t lo_edge, std::int32_t hi_edge, std::int32_t size,
                        std::int32_t margin) {
    const std::int64_t lo = std::int64_t{lo_edge} + margin;
    const std::int64_t hi = std::int64_t{hi_edge} - size - margin;
    const std::int64_t x = v < lo ? lo : std::min<std::int64_t>(v, std::max(lo, hi));
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(x, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

std::int32_t scaled(double c, double scale) {
    const double v = c * scale;
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);  // truncates toward zero
}

CaretRect caret_rect(bool only_window, WindowHandle window) {
    sys::Desktop& desk = sys::desktop();
    const sys::Hwnd fg = desk.foreground_window();
    CaretRect out;
    out.window = fg;
    if (fg == 0 || (only_window && fg != window)) return out;
    const sys::WindowOwner owner = desk.window_owner(fg);

    if (const auto r = field_rect(owner.process)) {
        out.kind = AnchorKind::Caret;
        out.left = r->left, out.top = r->top, out.right = r->right, out.bottom = r->bottom;
        return out;
    }
    if (const auto info = desk.gui_thread_info(owner.thread); info.ok() && info->caret != 0) {
        const sys::Rect c = info->caret_rect;
        if (const auto p = desk.client_to_screen(info->caret, sys::Point{c.left, c.top}); p.ok()) {
            out.kind = AnchorKind::Caret;
            out.left = p->x - kCaretHalfWidth;
            out.top = p->y;
            out.right = p->x + kCaretHalfWidth;
            out.bottom = p->y + std::max(kCaretMinHeight, c.bottom - c.top);
            return out;
        }
    }
    if (const auto r = desk.window_rect(fg); r.ok()) {
        out.kind = AnchorKind::Window;
        out.left = r->left, out.top = r->top, out.right = r->right, out.bottom = r->bottom;
        return out;
    }
    return out;
}

sys::Point place_near_caret(const PillAnchor& a, std::int32_t width, std::int32_t height, double scale) {
    const std::int32_t d8 = scaled(8, scale), d40 = scaled(40, scale), d72 = scaled(72, scale),
                       d6 = scaled(6, scale);
    const sys::Rect rect{a.left, a.top, a.right, a.bottom};
    const std::int64_t x = std::int64_t{a.left} + (std::int64_t{a.right} - a.left) / 2 - width / 2;
    std::int64_t y;
    if (a.kind == AnchorKind::Window) {
        y = std::int64_t{a.bottom} - d72;
    } else if (a.top < d40) {
        y = std::int64_t{a.bottom} + d8;
    } else {
        y = std::int64_t{a.top} - d8 - height;
        const auto work = sys::desktop().monitor_work_area(rect);
        const std::int64_t limit = work.ok() ? work->top : a.top;
        if (y < limit) y = std::int64_t{a.bottom} + d8;
    }
    const auto work = sys::desktop().monitor_work_area(rect);
    const sys::Rect bounds = work.ok() ? work.value() : rect;
    auto fit = [](std::int64_t v) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                                  std::numeric_limits<std::int32_t>::max()));
    };
    return sys::Point{clamp_axis(fit(x), bounds.left, bounds.right, width, d6),
                      clamp_axis(fit(y), bounds.top, bounds.bottom, height, d6)};
}

}  // namespace vl::win
