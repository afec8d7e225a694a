#include "vl-app/src/pill.h"

#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "vl-core/src/fault.h"
#include "vl-win/src/caret.h"
#include "vl-win/src/sys/backend.h"

namespace vl::app {

namespace {

using Clock = std::chrono::steady_clock;

nlohmann::ordered_json optional_text(const std::optional<std::string>& v) {
    return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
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

// The runtime's own lookup: the focused field through UI Automation first, so that in
// browsers and documents the notice sits at the field rather than at the window.
CaretRect caret_rect(bool only_window, sys::Hwnd window) {
    const win::CaretRect found = win::caret_rect(only_window, static_cast<WindowHandle>(window));
    CaretRect r;
    r.window = static_cast<sys::Hwnd>(found.window);
    r.kind = static_cast<AnchorKind>(found.kind);
    r.left = found.left;
    r.top = found.top;
    r.right = found.right;
    r.bottom = found.bottom;
    return r;
}

PillPosition place_near_caret(const PillAnchor& a, std::int32_t width, std::int32_t height, double scale) {
    const win::PillAnchor anchor{static_cast<win::AnchorKind>(a.kind), a.left, a.top, a.right, a.bottom};
    const sys::Point p = win::place_near_caret(anchor, width, height, scale);
    return PillPosition{p.x, p.y};
}

void show_pill(shell::Shell& shell, PillRequest request, std::uint64_t duration_ms) {
    auto app = app_of(shell);
    if (!app) return;
    if (shell.page_view_problem()) {
        // The pill window would be an empty box over the user's text: the tray tells it.
        if (!request.text.empty()) (void)shell.tray_notify("main", "Velmora", request.text);
        return;
    }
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
