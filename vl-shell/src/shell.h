// The desktop shell: one event loop on the main thread, closures posted to it from any
// thread, windows known by label (each showing a page of the loopback page server),
// the tray icon with its menu, events emitted to one window, and a once-set store of
// the application's state. The system side is a Backend (sim everywhere, win32 on
// Windows); everything here is written once above it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <typeindex>
#include <vector>

#include "vl-shell/src/page_source.h"

namespace vl::shell {

class Backend;
class PageServer;
class Shell;

struct Size {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const Size&) const = default;
};

struct Position {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const Position&) const = default;
};

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Rgba&) const = default;
};

// A monitor in physical pixels, with its work area (the screen less the taskbar).
struct Monitor {
    Position position;
    Size size;
    Position work_position;
    Size work_size;
    double scale = 1.0;
};

// Everything a window is built with. Sizes are logical pixels; what is left unset
// keeps the shell's default.
struct WindowAttrs {
    std::string label;
    std::string page;   // asset path of its page, e.g. "index.html"
    std::string title;
    double width = 800;
    double height = 600;
    std::optional<Size> min_size;
    bool resizable = true;
    bool decorations = true;
    std::optional<bool> shadow;  // unset: the system's default
    bool always_on_top = false;
    bool visible = true;
    bool focused = true;
    bool skip_taskbar = false;
    bool centered = false;
    bool transparent = false;
    std::optional<Rgba> background;  // window and page
    // Extended styles the native window gets once built (no activation, tool window).
    bool no_activate = false;
    bool tool_window = false;
};

enum class WindowEvent : std::uint8_t { close_requested, destroyed, focused, blurred, moved, resized };

// A window by label. Every operation runs on the main thread (the caller waits when
// it is elsewhere) and reports failure, e.g. once the window has gone.
class Window {
public:
    const std::string& label() const { return label_; }
    const std::string& url() const { return url_; }

    bool show();
    bool hide();
    bool focus();
    bool unminimize();
    bool set_position(Position physical);
    bool set_inner_size(Size physical);
    std::optional<Size> outer_size();
    std::optional<double> scale_factor();
    std::optional<bool> is_visible();
    std::optional<std::uintptr_t> native_handle();
    // Listener of this window's events, called on the main thread.
    void on_event(std::function<void(WindowEvent)> listener);
    // Closes the window as its frame would: close_requested, then destroyed.
    bool close();

private:
    friend class Shell;
    Window(Shell& shell, std::string label, std::string url, std::uintptr_t handle)
        : shell_(shell), label_(std::move(label)), url_(std::move(url)), handle_(handle) {}

    Shell& shell_;
    std::string label_;
    std::string url_;
    std::uintptr_t handle_;
    bool alive_ = true;  // main thread only
    std::vector<std::function<void(WindowEvent)>> listeners_;
};

// The tray menu, a tree of items. Check marks may change in place (from any thread);
// the rest of a menu is replaced whole.
struct MenuItem {
    enum class Kind : std::uint8_t { item, check, separator, submenu };
    Kind kind = Kind::item;
    std::string id;
    std::string text;  // a check item's "text\tkey" shows the key as a second column
    std::vector<std::shared_ptr<MenuItem>> children;  // submenu only

    bool checked() const;
    void set_checked(bool on);

private:
    mutable std::mutex mutex_;
    bool checked_ = false;
};

struct Menu {
    std::vector<std::shared_ptr<MenuItem>> items;

    std::shared_ptr<MenuItem> add_item(std::string id, std::string text);
    std::shared_ptr<MenuItem> add_check(std::string id, std::string text, bool checked);
    void add_separator();
    // A submenu; its children are added to the returned item's `children`.
    std::shared_ptr<MenuItem> add_submenu(std::string id, std::string text);
    // The item with that id anywhere in the tree (submenus included), or nullptr.
    std::shared_ptr<MenuItem> find(const std::string& id) const;
};

// One image of an ICO file, as stored there (PNG or bitmap bytes) with its size.
struct IconImage {
    std::vector<std::uint8_t> bytes;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct TrayEvent {
    enum class Kind : std::uint8_t { click, double_click, enter, move, leave };
    enum class Button : std::uint8_t { left, right, middle };
    Kind kind = Kind::click;
    Button button = Button::left;
    bool released = true;
};

struct TrayConfig {
    std::string id;
    IconImage icon;
    std::string tooltip;
    std::shared_ptr<Menu> menu;
    bool menu_on_left_click = true;  // the system's habit; the application turns it off
    std::function<void(const TrayEvent&)> on_event;       // main thread
    std::function<void(const std::string& id)> on_menu;   // main thread
};

class TrayIcon {
public:
    const std::string& id() const { return id_; }
    bool set_icon(IconImage icon);
    bool set_tooltip(std::string text);
    bool set_menu(std::shared_ptr<Menu> menu);

private:
    friend class Shell;
    TrayIcon(Shell& shell, std::string id) : shell_(shell), id_(std::move(id)) {}
    Shell& shell_;
    std::string id_;
};

// A request to end the event loop. Without a code it is the shell's own (its last
// window has closed); the handler may refuse it.
struct RunEvent {
    std::optional<int> exit_code;
    bool refused = false;
    void refuse() { refused = true; }
};

struct ShellConfig {
    // Called once on the main thread when the loop starts, before any other event.
    // A returned error is a fatal fault.
    std::function<std::optional<std::string>(Shell&)> setup;
    std::function<void(Shell&, RunEvent&)> on_run_event;
    CommandHandler on_command;  // main thread, with the calling window's label
    std::shared_ptr<PageSource> pages;
};

class Shell {
public:
    // Builds the shell on its backend: starts the page server. Throws std::runtime_error
    // when that fails.
    Shell(ShellConfig config, std::shared_ptr<Backend> backend);
    ~Shell();
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    // Runs the event loop on the calling thread, which becomes the main thread, until an
    // exit request proceeds; returns its code. Runs once.
    int run();

    // From any thread. False once the loop has ended (the closure is dropped).
    bool post(std::function<void()> closure);
    // Runs the closure on the main thread and waits for it; runs it at once on the main
    // thread itself. False when the loop ended before it ran.
    bool post_and_wait(std::function<void()> closure);
    bool on_main_thread() const;
    bool ended() const;

    // Exit requests, from any thread; the run-event handler sees them on the main thread.
    void exit(int code);
    void request_exit();

    // Windows: built on the main thread from any thread; one per label.
    struct Built {
        std::shared_ptr<Window> window;
        std::string error;  // when window is null
    };
    Built build_window(const WindowAttrs& attrs);
    std::shared_ptr<Window> window(const std::string& label) const;
    std::vector<std::string> labels() const;
    std::optional<Monitor> primary_monitor();

    // Queues an event for one window's page (any thread; never waits). False when no
    // window has that label or the payload is not JSON.
    bool emit(const std::string& label, const std::string& event, const std::string& payload_json);

    // Tray icons by id.
    struct BuiltTray {
        std::shared_ptr<TrayIcon> tray;
        std::string error;
    };
    BuiltTray build_tray(TrayConfig config);
    std::shared_ptr<TrayIcon> tray(const std::string& id) const;

    // The state store: one value per type, set once; a second value is dropped.
    template <class T>
    bool manage(std::shared_ptr<T> value) {
        return manage_erased(std::type_index(typeid(T)), std::move(value));
    }
    template <class T>
    std::shared_ptr<T> state() const {
        return std::static_pointer_cast<T>(state_erased(std::type_index(typeid(T))));
    }

    // Without a web view: why (the backend's words), else nothing. Any thread.
    std::optional<std::string> page_view_problem();
    // The address in the default browser; a notification of a tray icon. Any thread.
    bool open_in_browser(const std::string& url);
    bool tray_notify(const std::string& tray_id, const std::string& title, const std::string& text);

    // The page server's address ("http://127.0.0.1:PORT").
    std::string base_url() const;
    PageServer& pages();
    Backend& backend() { return *backend_; }

    // Backend callbacks (main thread): the system's events for windows and the tray.
    void deliver_window_event(const std::string& label, WindowEvent event);
    void deliver_tray_event(const std::string& id, const TrayEvent& event);
    void deliver_menu(const std::string& tray_id, const std::string& item_id);
    // What the backend needs to draw a tray: its current config (main thread).
    const TrayConfig* tray_config(const std::string& id) const;
    // Called by the backend's loop whenever it is woken: runs the queued closures.
    void drain();

private:
    friend class Window;
    friend class TrayIcon;

    bool manage_erased(std::type_index type, std::shared_ptr<void> value);
    std::shared_ptr<void> state_erased(std::type_index type) const;
    void exit_request(std::optional<int> code);
    void window_gone(const std::string& label);
    template <class R>
    std::optional<R> on_main(const std::function<R()>& f);

    ShellConfig config_;
    std::shared_ptr<Backend> backend_;
    std::unique_ptr<PageServer> server_;

    mutable std::mutex mutex_;  // queue, windows, trays, state store, loop flags
    std::vector<std::function<void()>> queue_;
    bool running_ = false;
    bool ended_ = false;
    bool building_ = false;  // main thread: a window build may pump messages
    std::thread::id main_id_;
    int exit_code_ = 0;
    std::map<std::string, std::shared_ptr<Window>> windows_;
    std::map<std::string, std::shared_ptr<TrayIcon>> trays_;
    std::map<std::string, TrayConfig> tray_configs_;  // main thread
    std::map<std::type_index, std::shared_ptr<void>> store_;
};

}  // namespace vl::shell
