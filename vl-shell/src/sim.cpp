#include "vl-shell/src/sim.h"

#include <chrono>
#include <cmath>
#include <csignal>

namespace vl::shell {
namespace {

// Set by the signal handler; the loop looks at it between waits.
std::atomic<bool> g_stop_signal{false};

extern "C" void on_stop_signal(int) { g_stop_signal.store(true); }

Size physical(double logical, double logical_h, double scale) {
    return Size{static_cast<std::uint32_t>(std::lround(logical * scale)),
                static_cast<std::uint32_t>(std::lround(logical_h * scale))};
}

}  // namespace

SimBackend::SimBackend() {
    Monitor m;
    m.size = {1920, 1080};
    m.work_size = {1920, 1040};
    m.scale = 1.0;
    monitor_ = m;
}

void SimBackend::run(Shell& shell) {
    shell_ = &shell;
    for (;;) {
        bool stop = false;
        {
            std::unique_lock lock(mutex_);
            auto ready = [&] { return woken_ || quit_; };
            if (watch_signals_) {
                cv_.wait_for(lock, std::chrono::milliseconds(50), ready);
            } else {
                cv_.wait(lock, ready);
            }
            if (quit_) break;
            woken_ = false;
            stop = watch_signals_ && g_stop_signal.exchange(false);
        }
        if (stop) shell.exit(0);
        shell.drain();
    }
    std::lock_guard lock(mutex_);
    shell_ = nullptr;
}

void SimBackend::wake() {
    {
        std::lock_guard lock(mutex_);
        woken_ = true;
    }
    cv_.notify_one();
}

void SimBackend::quit() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    cv_.notify_one();
}

void SimBackend::exit_on_signals() {
    {
        std::lock_guard lock(mutex_);
        watch_signals_ = true;
    }
    std::signal(SIGINT, on_stop_signal);
    std::signal(SIGTERM, on_stop_signal);
}

SimBackend::WindowFacts* SimBackend::find(std::uintptr_t handle) {
    for (auto& w : windows_) {
        if (w.handle == handle && w.alive) return &w;
    }
    return nullptr;
}

void SimBackend::post_focus_change(const std::string& from, const std::string& to) {
    // As on the system, focus changes reach the windows as events after the call.
    if (!shell_ || from == to) return;
    Shell* shell = shell_;
    shell->post([shell, from, to] {
        if (!from.empty()) shell->deliver_window_event(from, WindowEvent::blurred);
        if (!to.empty()) shell->deliver_window_event(to, WindowEvent::focused);
    });
}

void SimBackend::native_windows(std::function<std::uintptr_t(const WindowAttrs&)> make) {
    std::lock_guard lock(mutex_);
    make_native_ = std::move(make);
}

std::optional<std::uintptr_t> SimBackend::create_window(const WindowAttrs& attrs, const std::string& url,
                                                        std::string& error) {
    std::string blurred;
    WindowFacts facts;
    {
        std::lock_guard lock(mutex_);
        if (auto it = fail_builds_.find(attrs.label); it != fail_builds_.end()) {
            error = it->second;
            fail_builds_.erase(it);
            return std::nullopt;
        }
        if (make_native_) {
            facts.handle = make_native_(attrs);
        } else {
            facts.handle = next_handle_;
            next_handle_ += 0x10;
        }
        facts.attrs = attrs;
        facts.url = url;
        facts.scale = monitor_ ? monitor_->scale : 1.0;
        facts.outer = physical(attrs.width, attrs.height, facts.scale);
        facts.visible = attrs.visible && !page_view_problem_;
        if (attrs.centered && monitor_) {
            facts.position.x = monitor_->work_position.x +
                               (static_cast<std::int32_t>(monitor_->work_size.width) -
                                static_cast<std::int32_t>(facts.outer.width)) / 2;
            facts.position.y = monitor_->work_position.y +
                               (static_cast<std::int32_t>(monitor_->work_size.height) -
                                static_cast<std::int32_t>(facts.outer.height)) / 2;
        }
        if (facts.visible && attrs.focused) {
            for (auto& w : windows_) {
                if (w.alive && w.focused) {
                    w.focused = false;
                    blurred = w.attrs.label;
                }
            }
            facts.focused = true;
        }
        windows_.push_back(facts);
    }
    if (facts.focused) post_focus_change(blurred, attrs.label);
    std::function<void(const WindowFacts&)> built;
    {
        std::lock_guard lock(mutex_);
        built = on_built_;
    }
    if (built) built(facts);
    return facts.handle;
}

void SimBackend::destroy_window(std::uintptr_t handle) {
    std::lock_guard lock(mutex_);
    if (auto* w = find(handle)) {
        w->alive = false;
        w->visible = false;
        w->focused = false;
    }
}

bool SimBackend::show(std::uintptr_t handle) {
    return change_window(handle, [&](WindowFacts& w) { w.visible = !page_view_problem_; });
}

bool SimBackend::hide(std::uintptr_t handle) {
    std::string blurred;
    {
        std::lock_guard lock(mutex_);
        auto* w = find(handle);
        if (!w) return false;
        w->visible = false;
        if (w->focused) {
            w->focused = false;
            blurred = w->attrs.label;
        }
    }
    post_focus_change(blurred, "");
    return true;
}

bool SimBackend::focus(std::uintptr_t handle) {
    std::string from, to;
    {
        std::lock_guard lock(mutex_);
        auto* w = find(handle);
        if (!w || !w->visible) return false;
        if (w->focused) return true;
        for (auto& other : windows_) {
            if (other.alive && other.focused) {
                other.focused = false;
                from = other.attrs.label;
            }
        }
        w->focused = true;
        to = w->attrs.label;
    }
    post_focus_change(from, to);
    return true;
}

bool SimBackend::unminimize(std::uintptr_t handle) {
    return change_window(handle, [&](WindowFacts& w) { w.minimized = false; });
}

bool SimBackend::set_position(std::uintptr_t handle, Position p) {
    return change_window(handle, [&](WindowFacts& w) { w.position = p; });
}

// Our simulated windows carry no frame: the outer size is the inner one.
bool SimBackend::set_inner_size(std::uintptr_t handle, Size s) {
    return change_window(handle, [&](WindowFacts& w) { w.outer = s; });
}

std::optional<Size> SimBackend::outer_size(std::uintptr_t handle) {
    std::lock_guard lock(mutex_);
    auto* w = find(handle);
    if (!w) return std::nullopt;
    return w->outer;
}

std::optional<double> SimBackend::scale_factor(std::uintptr_t handle) {
    std::lock_guard lock(mutex_);
    auto* w = find(handle);
    if (!w) return std::nullopt;
    return w->scale;
}

std::optional<bool> SimBackend::is_visible(std::uintptr_t handle) {
    std::lock_guard lock(mutex_);
    auto* w = find(handle);
    if (!w) return std::nullopt;
    return w->visible;
}

std::optional<Monitor> SimBackend::primary_monitor() {
    std::lock_guard lock(mutex_);
    return monitor_;
}

bool SimBackend::tray_add(const std::string& id, const TrayConfig& config, std::string& error) {
    std::lock_guard lock(mutex_);
    if (config.icon.bytes.empty()) {
        error = "tray icon without an image";
        return false;
    }
    TrayFacts facts{id, config.icon, config.tooltip, config.menu, config.menu_on_left_click, 0};
    trays_[id] = std::move(facts);
    return true;
}

bool SimBackend::tray_update(const std::string& id, const TrayConfig& config) {
    std::lock_guard lock(mutex_);
    auto it = trays_.find(id);
    if (it == trays_.end()) return false;
    it->second.icon = config.icon;
    it->second.tooltip = config.tooltip;
    it->second.menu = config.menu;
    it->second.menu_on_left_click = config.menu_on_left_click;
    return true;
}

void SimBackend::note_emit(const std::string& label, const std::string& event, const std::string& payload) {
    std::lock_guard lock(mutex_);
    emits_.push_back({label, event, payload});
}

std::optional<std::string> SimBackend::page_view_problem() {
    std::lock_guard lock(mutex_);
    return page_view_problem_;
}

bool SimBackend::open_in_browser(const std::string& url) {
    std::lock_guard lock(mutex_);
    browser_opened_.push_back(url);
    return true;
}

bool SimBackend::tray_notify(const std::string& id, const std::string& title, const std::string& text) {
    std::lock_guard lock(mutex_);
    if (!trays_.count(id)) return false;
    tray_notices_.push_back({id, title, text});
    return true;
}

void SimBackend::set_page_view_problem(std::string why) {
    std::lock_guard lock(mutex_);
    page_view_problem_ = std::move(why);
}

std::vector<std::string> SimBackend::browser_opened() const {
    std::lock_guard lock(mutex_);
    return browser_opened_;
}

std::vector<SimBackend::TrayNotice> SimBackend::tray_notices() const {
    std::lock_guard lock(mutex_);
    return tray_notices_;
}

void SimBackend::note_exit_request(std::optional<int> code, bool refused) {
    std::lock_guard lock(mutex_);
    exits_.push_back({code, refused});
}

// ---- driver

Shell* SimBackend::running_shell() {
    std::lock_guard lock(mutex_);
    return shell_;
}

bool SimBackend::with_tray(const std::string& id, const std::function<bool(Shell&, const TrayConfig&)>& body) {
    Shell* shell = running_shell();
    if (!shell) return false;
    bool done = false;
    const bool ran = shell->post_and_wait([&] {
        if (const TrayConfig* config = shell->tray_config(id)) done = body(*shell, *config);
    });
    return ran && done;
}

bool SimBackend::click_tray(const std::string& id, TrayEvent::Button button) {
    return with_tray(id, [&](Shell& shell, const TrayConfig& config) {
        shell.deliver_tray_event(id, TrayEvent{TrayEvent::Kind::click, button, false});
        shell.deliver_tray_event(id, TrayEvent{TrayEvent::Kind::click, button, true});
        const bool opens = button == TrayEvent::Button::right ||
                           (button == TrayEvent::Button::left && config.menu_on_left_click);
        if (opens && config.menu) {
            std::lock_guard lock(mutex_);
            ++trays_[id].menu_opened;
        }
        return true;
    });
}

bool SimBackend::choose_menu(const std::string& tray_id, const std::string& item_id) {
    return with_tray(tray_id, [&](Shell& shell, const TrayConfig& config) {
        if (!config.menu) return false;
        auto item = config.menu->find(item_id);
        // A submenu opens; only its items can be chosen.
        if (!item || item->kind == MenuItem::Kind::submenu) return false;
        shell.deliver_menu(tray_id, item_id);
        return true;
    });
}

bool SimBackend::close_window(const std::string& label) {
    Shell* shell = running_shell();
    if (!shell) return false;
    auto w = shell->window(label);
    return w && w->close();
}

bool SimBackend::minimize(const std::string& label) {
    std::lock_guard lock(mutex_);
    for (auto& w : windows_) {
        if (w.alive && w.attrs.label == label) {
            w.minimized = true;
            w.focused = false;
            return true;
        }
    }
    return false;
}

void SimBackend::fail_next_build(const std::string& label, std::string error) {
    std::lock_guard lock(mutex_);
    fail_builds_[label] = std::move(error);
}

void SimBackend::on_window_built(std::function<void(const WindowFacts&)> callback) {
    std::lock_guard lock(mutex_);
    on_built_ = std::move(callback);
}

void SimBackend::set_primary_monitor(std::optional<Monitor> monitor) {
    std::lock_guard lock(mutex_);
    monitor_ = monitor;
}

std::optional<SimBackend::WindowFacts> SimBackend::window(const std::string& label) const {
    std::lock_guard lock(mutex_);
    for (const auto& w : windows_) {
        if (w.alive && w.attrs.label == label) return w;
    }
    return std::nullopt;
}

std::vector<SimBackend::WindowFacts> SimBackend::windows() const {
    std::lock_guard lock(mutex_);
    return windows_;
}

std::optional<SimBackend::TrayFacts> SimBackend::tray(const std::string& id) const {
    std::lock_guard lock(mutex_);
    auto it = trays_.find(id);
    if (it == trays_.end()) return std::nullopt;
    return it->second;
}

std::vector<SimBackend::Emitted> SimBackend::emits() const {
    std::lock_guard lock(mutex_);
    return emits_;
}

std::vector<SimBackend::ExitRequest> SimBackend::exit_requests() const {
    std::lock_guard lock(mutex_);
    return exits_;
}

}  // namespace vl::shell
