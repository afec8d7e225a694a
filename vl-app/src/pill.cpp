#include "vl-app/src/pill.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include <nlohmann/json.hpp>

#include "vl-core/src/fault.h"
#include "vl-win/src/sys/backend.h"

namespace vl::app {

namespace {

using Clock = std::chrono::steady_clock;

nlohmann::ordered_json optional_text(const std::optional<std::string>& v) {
    return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
}

std::int32_t scaled(double c, double scale) {
    const double v = c * scale;
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
    if (v <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

}  // namespace

std::string pill_json(const PillRequest& r) {
    nlohmann::ordered_json j;
    j["kind"] = r.kind;
    j["text"] = r.text;
    j["hk"] = optional_text(r.hk);
    j["action"] = optional_text(r.action);
    j["act"] = optional_text(r.act);
    j["theme"] = r.theme;
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

CaretRect caret_rect(bool only_window, sys::Hwnd window) {
    auto& d = sys::desktop();
    CaretRect r;
    const sys::Hwnd fg = d.foreground_window();
    if (fg == 0 || (only_window && fg != window)) return r;
    r.window = fg;
    const sys::WindowOwner owner = d.window_owner(fg);
    if (owner.thread != 0) {
        auto info = d.gui_thread_info(owner.thread);
        if (info.ok() && info.value().caret != 0) {
            const auto& c = info.value().caret_rect;
            auto p = d.client_to_screen(info.value().caret, sys::Point{c.left, c.top});
            if (p.ok()) {
                const std::int32_t x = p.value().x, y = p.value().y;
                const std::int32_t h = c.bottom - c.top;
                r.kind = AnchorKind::Caret;
                r.left = x - 40;
                r.top = y;
                r.right = x + 40;
                r.bottom = y + (h > 16 ? h : 16);
                return r;
            }
        }
    }
    if (auto wr = d.window_rect(fg); wr.ok()) {
        r.kind = AnchorKind::Window;
        r.left = wr.value().left;
        r.top = wr.value().top;
        r.right = wr.value().right;
        r.bottom = wr.value().bottom;
        return r;
    }
    r.kind = AnchorKind::None;
    return r;
}

PillPosition place_near_caret(const PillAnchor& a, std::int32_t width, std::int32_t height, double scale) {
    const std::int32_t d8 = scaled(8, scale), d40 = scaled(40, scale), d72 = scaled(72, scale), m = scaled(6, scale);
    const sys::Rect rect{a.left, a.top, a.right, a.bottom};
    auto work = sys::desktop().monitor_work_area(rect);
    std::int32_t x = a.left + (a.right - a.left) / 2 - width / 2;
    std::int32_t y = 0;
    if (a.kind == AnchorKind::Window) {
        y = a.bottom - d72;
    } else if (a.top < d40) {
        y = a.bottom + d8;
    } else {
        y = a.top - d8 - height;
        const std::int32_t limit = work.ok() ? work.value().top : a.top;
        if (y < limit) y = a.bottom + d8;
    }
    const sys::Rect b = work.ok() ? work.value() : rect;
    auto clamp = [m](std::int32_t v, std::int32_t lo_edge, std::int32_t hi_edge, std::int32_t size) {
        const std::int32_t lo = lo_edge + m, hi = hi_edge - size - m;
        if (v < lo) return lo;
        return std::min(v, std::max(lo, hi));
    };
    return PillPosition{clamp(x, b.left, b.right, width), clamp(y, b.top, b.bottom, height)};
}

void show_pill(shell::Shell& shell, PillRequest request, std::uint64_t duration_ms) {
    auto app = app_of(shell);
    if (!app) return;
    {
        std::lock_guard lock(app->settings_lock);
        request.theme = app->settings.theme;
    }
    (void)shell.emit("pill", "pill", pill_json(request));
    const std::uint64_t generation = app->pill_generation.fetch_add(1) + 1;
    spawn_thread([&shell, duration_ms, generation] { follow_caret(shell, duration_ms, generation); }).detach();
}

void follow_caret(shell::Shell& shell, std::uint64_t duration_ms, std::uint64_t generation) {
    auto app = app_of(shell);
    if (!app) return;
    const auto step_every = app->services.limits.pill_step;
    const bool has_deadline = duration_ms != 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(duration_ms);
    bool first = true;
    AnchorKind last_kind = AnchorKind::None;
    std::optional<CaretRect> last;
    std::optional<sys::Hwnd> fixed;
    for (;;) {
        const CaretRect r = caret_rect(fixed.has_value(), fixed.value_or(0));
        bool changed = first;
        if (r.kind != AnchorKind::None) {
            if (!fixed) fixed = r.window;
            changed = first || r.kind != last_kind || !last || r.left != last->left || r.top != last->top ||
                      r.right != last->right || r.bottom != last->bottom;
        }
        const bool expired = has_deadline && Clock::now() >= deadline;
        if (changed) {
            last_kind = r.kind;
            last = r;
        }
        PillStep step{generation, r, changed, first, expired};
        // A failed post is ignored; once the loop has ended nothing would show the pill.
        if (!shell.post([&shell, step] { apply_pill_anchor(shell, step); }) && shell.ended()) return;
        if (expired) return;
        if (app->pill_generation.load() != generation) return;
        auto sleep = std::chrono::duration_cast<Clock::duration>(step_every);
        if (has_deadline) {
            const auto left = deadline - Clock::now();
            if (left < sleep) sleep = left < Clock::duration::zero() ? Clock::duration::zero() : left;
        }
        std::this_thread::sleep_for(sleep);
        first = false;
    }
}

void apply_pill_anchor(shell::Shell& shell, const PillStep& step) {
    auto app = app_of(shell);
    if (!app || app->pill_generation.load() != step.generation) return;
    if (step.changed) {
        {
            std::lock_guard lock(app->anchor_lock);
            app->pill_anchor = PillAnchor{step.rect.kind, step.rect.left, step.rect.top, step.rect.right,
                                          step.rect.bottom};
        }
        place_pill(shell);
    }
    if (step.first) set_pill_visible(shell, true);
    if (step.expired) set_pill_visible(shell, false);
}

void place_pill(shell::Shell& shell) {
    auto app = app_of(shell);
    if (!app) return;
    PillAnchor anchor;
    {
        std::lock_guard lock(app->anchor_lock);
        anchor = app->pill_anchor;
    }
    auto w = shell.window("pill");
    if (!w || anchor.kind == AnchorKind::None) return;
    auto size = w->outer_size();
    auto scale = w->scale_factor();
    if (!size || !scale) return;
    const PillPosition p = place_near_caret(anchor, static_cast<std::int32_t>(size->width),
                                            static_cast<std::int32_t>(size->height), *scale);
    (void)w->set_position(shell::Position{p.x, p.y});
}

void set_pill_visible(shell::Shell& shell, bool visible) {
    auto w = shell.window("pill");
    if (!w) return;
    auto h = w->native_handle();
    if (!h) return;
    auto& d = sys::desktop();
    if (visible) {
        (void)d.set_window_pos(*h, sys::kHwndTopmost, 0, 0, 0, 0,
                               sys::kSwpNoSize | sys::kSwpNoMove | sys::kSwpNoActivate | sys::kSwpShowWindow);
    } else {
        (void)d.show_window(*h, sys::kSwHide);
    }
}

}  // namespace vl::app
