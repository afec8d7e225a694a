// The simulated shell: a real loop on the thread that runs it, native windows and the
// tray as records, and a driver that clicks the tray icon, chooses menu items and
// closes windows as a user would. Built everywhere; the tests, the Linux program and
// the page host run on it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "vl-shell/src/backend.h"

namespace vl::shell {

class SimBackend : public Backend {
public:
    struct WindowFacts {
        std::uintptr_t handle = 0;
        WindowAttrs attrs;
        std::string url;
        bool alive = true;
        bool visible = false;
        bool focused = false;
        bool minimized = false;
        Position position;
        Size outer;  // physical pixels
        double scale = 1.0;
    };
    struct TrayFacts {
        std::string id;
        IconImage icon;
        std::string tooltip;
        std::shared_ptr<Menu> menu;
        bool menu_on_left_click = true;
        int menu_opened = 0;  // times the menu popped up
    };
    struct Emitted {
        std::string label, event, payload;
    };
    struct ExitRequest {
        std::optional<int> code;
        bool refused = false;
    };
    struct TrayNotice {
        std::string id, title, text;
    };

    SimBackend();

    // Loop.
    void run(Shell& shell) override;
    void wake() override;
    void quit() override;

    // Native side.
    std::optional<std::uintptr_t> create_window(const WindowAttrs& attrs, const std::string& url,
                                                std::string& error) override;
    void destroy_window(std::uintptr_t handle) override;
    bool show(std::uintptr_t handle) override;
    bool hide(std::uintptr_t handle) override;
    bool focus(std::uintptr_t handle) override;
    bool unminimize(std::uintptr_t handle) override;
    bool set_position(std::uintptr_t handle, Position physical) override;
    bool set_inner_size(std::uintptr_t handle, Size physical) override;
    std::optional<Size> outer_size(std::uintptr_t handle) override;
    std::optional<double> scale_factor(std::uintptr_t handle) override;
    std::optional<bool> is_visible(std::uintptr_t handle) override;
    std::optional<Monitor> primary_monitor() override;
    bool tray_add(const std::string& id, const TrayConfig& config, std::string& error) override;
    bool tray_update(const std::string& id, const TrayConfig& config) override;
    void note_emit(const std::string& label, const std::string& event, const std::string& payload) override;
    std::optional<std::string> page_view_problem() override;
    bool open_in_browser(const std::string& url) override;
    bool tray_notify(const std::string& id, const std::string& title, const std::string& text) override;
    void note_exit_request(std::optional<int> code, bool refused) override;

    // Driver: each waits until the main thread has handled it; false when there is no
    // such icon, item or window, or the loop is not running.
    bool click_tray(const std::string& id, TrayEvent::Button button);
    bool choose_menu(const std::string& tray_id, const std::string& item_id);
    bool close_window(const std::string& label);
    bool minimize(const std::string& label);
    // The next build of `label` fails with `error`.
    void fail_next_build(const std::string& label, std::string error);
    void set_primary_monitor(std::optional<Monitor> monitor);
    // From now on the windows cannot show their pages, as on Windows without a web view:
    // they are built but never shown.
    void set_page_view_problem(std::string why);
    // SIGINT and SIGTERM ask the loop to exit with 0.
    void exit_on_signals();
    // Called on the main thread after each window build (the Linux program prints the
    // page's address, there being no web view to show it).
    void on_window_built(std::function<void(const WindowFacts&)> callback);
    // Where the native windows live: each build asks `make` for the window's handle (a
    // window of the simulated desktop, so that calls on the native handle land there).
    // Unset: plain handle values from 0x10010.
    void native_windows(std::function<std::uintptr_t(const WindowAttrs&)> make);

    // Records.
    std::optional<WindowFacts> window(const std::string& label) const;  // the live one
    std::vector<WindowFacts> windows() const;  // every one ever built, in order
    std::optional<TrayFacts> tray(const std::string& id) const;
    std::vector<Emitted> emits() const;
    std::vector<ExitRequest> exit_requests() const;
    std::vector<std::string> browser_opened() const;  // addresses, in order
    std::vector<TrayNotice> tray_notices() const;

private:
    Shell* running_shell();
    // Runs `body` on the loop with the tray's configuration; false when the loop, the tray or
    // `body` says no.
    bool with_tray(const std::string& id, const std::function<bool(Shell&, const TrayConfig&)>& body);
    WindowFacts* find(std::uintptr_t handle);
    // Changes one live window under the lock; false when there is none.
    template <class F>
    bool change_window(std::uintptr_t handle, F&& change) {
        std::lock_guard lock(mutex_);
        WindowFacts* w = find(handle);
        if (!w) return false;
        change(*w);
        return true;
    }
    void post_focus_change(const std::string& from, const std::string& to);

    Shell* shell_ = nullptr;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool woken_ = false;
    bool quit_ = false;
    bool watch_signals_ = false;
    std::uintptr_t next_handle_ = 0x10010;
    std::vector<WindowFacts> windows_;
    std::map<std::string, TrayFacts> trays_;
    std::vector<Emitted> emits_;
    std::vector<ExitRequest> exits_;
    std::optional<std::string> page_view_problem_;
    std::vector<std::string> browser_opened_;
    std::vector<TrayNotice> tray_notices_;
    std::map<std::string, std::string> fail_builds_;
    std::optional<Monitor> monitor_;
    std::function<void(const WindowFacts&)> on_built_;
    std::function<std::uintptr_t(const WindowAttrs&)> make_native_;
};

}  // namespace vl::shell
