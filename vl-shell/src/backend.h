// The system side of the shell: the loop, native windows and the tray. Each operation
// is one or a few system calls; the shell calls them on the main thread, except wake().
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "vl-shell/src/shell.h"

namespace vl::shell {

class Backend {
public:
    virtual ~Backend() = default;

    // Runs the loop on the calling thread until quit(): calls shell.drain() after every
    // wake() and delivers the system's events through the shell.
    virtual void run(Shell& shell) = 0;
    // Any thread: makes the loop call drain() soon.
    virtual void wake() = 0;
    // Main thread: ends run() after the current dispatch.
    virtual void quit() = 0;

    // Creates the native window showing `url`; its handle, or nothing with `error` set.
    virtual std::optional<std::uintptr_t> create_window(const WindowAttrs& attrs, const std::string& url,
                                                        std::string& error) = 0;
    virtual void destroy_window(std::uintptr_t handle) = 0;
    virtual bool show(std::uintptr_t handle) = 0;
    virtual bool hide(std::uintptr_t handle) = 0;
    virtual bool focus(std::uintptr_t handle) = 0;
    virtual bool unminimize(std::uintptr_t handle) = 0;
    virtual bool set_position(std::uintptr_t handle, Position physical) = 0;
    // The client area's size in physical pixels (the frame, if any, around it).
    virtual bool set_inner_size(std::uintptr_t /*handle*/, Size /*physical*/) { return false; }
    virtual std::optional<Size> outer_size(std::uintptr_t handle) = 0;
    virtual std::optional<double> scale_factor(std::uintptr_t handle) = 0;
    virtual std::optional<bool> is_visible(std::uintptr_t handle) = 0;
    virtual std::optional<Monitor> primary_monitor() = 0;

    // The tray icon `id`, drawn from shell.tray_config(id). add() also redraws.
    virtual bool tray_add(const std::string& id, const TrayConfig& config, std::string& error) = 0;
    virtual bool tray_update(const std::string& id, const TrayConfig& config) = 0;

    // Why the windows cannot show their pages (no web view: its library or a runtime it
    // needs is missing), or nothing. Any thread; set once, by the time the first window
    // has been built.
    virtual std::optional<std::string> page_view_problem() { return std::nullopt; }
    // Opens the address in the user's default browser.
    virtual bool open_in_browser(const std::string& /*url*/) { return false; }
    // A notification of the tray icon `id` (a balloon) with the title and text.
    virtual bool tray_notify(const std::string& /*id*/, const std::string& /*title*/, const std::string& /*text*/) {
        return false;
    }

    // Records for the simulated shell; nothing elsewhere.
    virtual void note_emit(const std::string&, const std::string&, const std::string&) {}
    virtual void note_exit_request(std::optional<int>, bool /*refused*/) {}
};

}  // namespace vl::shell
