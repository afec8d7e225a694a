#include "vl-shell/src/shell.h"

#include <condition_variable>
#include <stdexcept>

#include "vl-core/src/fault.h"
#include "vl-shell/src/backend.h"
#include "vl-shell/src/page_server.h"

namespace vl::shell {
namespace {

// Runs one closure of the queue; an escaped exception is an internal fault.
void run_closure(const std::function<void()>& f) {
    try {
        f();
    } catch (...) {
        ::vl::fault(__FILE__, __LINE__);
    }
}

// The waiter's side of post_and_wait: set when the closure has run, or when it was
// dropped unrun (the loop ended first).
struct Wait {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    bool ran = false;
    void finish(bool has_run) {
        {
            std::lock_guard lock(mutex);
            if (done) return;
            done = true;
            ran = has_run;
        }
        cv.notify_all();
    }
};

struct WaitSignal {
    explicit WaitSignal(std::shared_ptr<Wait> w) : wait(std::move(w)) {}
    WaitSignal(const WaitSignal&) = delete;
    WaitSignal& operator=(const WaitSignal&) = delete;
    ~WaitSignal() { wait->finish(false); }
    std::shared_ptr<Wait> wait;
};

}  // namespace

// ---- menus

bool MenuItem::checked() const {
    std::lock_guard lock(mutex_);
    return checked_;
}

void MenuItem::set_checked(bool on) {
    std::lock_guard lock(mutex_);
    checked_ = on;
}

std::shared_ptr<MenuItem> Menu::add_item(std::string id, std::string text) {
    auto item = std::make_shared<MenuItem>();
    item->kind = MenuItem::Kind::item;
    item->id = std::move(id);
    item->text = std::move(text);
    items.push_back(item);
    return item;
}

std::shared_ptr<MenuItem> Menu::add_check(std::string id, std::string text, bool checked) {
    auto item = add_item(std::move(id), std::move(text));
    item->kind = MenuItem::Kind::check;
    item->set_checked(checked);
    return item;
}

void Menu::add_separator() {
    auto item = std::make_shared<MenuItem>();
    item->kind = MenuItem::Kind::separator;
    items.push_back(std::move(item));
}

std::shared_ptr<MenuItem> Menu::add_submenu(std::string id, std::string text) {
    auto item = add_item(std::move(id), std::move(text));
    item->kind = MenuItem::Kind::submenu;
    return item;
}

namespace {
std::shared_ptr<MenuItem> find_in(const std::vector<std::shared_ptr<MenuItem>>& items, const std::string& id) {
    for (const auto& item : items) {
        if (item->kind != MenuItem::Kind::separator && item->id == id) return item;
        if (auto inner = find_in(item->children, id)) return inner;
    }
    return nullptr;
}
}  // namespace

std::shared_ptr<MenuItem> Menu::find(const std::string& id) const { return find_in(items, id); }

// ---- the shell

Shell::Shell(ShellConfig config, std::shared_ptr<Backend> backend)
    : config_(std::move(config)), backend_(std::move(backend)) {
    if (!backend_) throw std::runtime_error("no shell backend");
    if (!config_.pages) throw std::runtime_error("no page source");
    PageServer::Hooks hooks;
    hooks.post = [this](std::function<void()> f) { return post(std::move(f)); };
    hooks.on_command = [this](const std::string& label, const std::string& cmd, const std::string& args) {
        if (!config_.on_command) return CommandResult::failure("no_handler");
        return config_.on_command(label, cmd, args);
    };
    server_ = std::make_unique<PageServer>(config_.pages, std::move(hooks));
}

Shell::~Shell() {
    // The server's thread may still post; stop it before the queue goes.
    server_.reset();
    std::vector<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
        dropped.swap(queue_);
    }
}

int Shell::run() {
    {
        std::lock_guard lock(mutex_);
        VL_CHECK(!running_ && !ended_);
        running_ = true;
        main_id_ = std::this_thread::get_id();
    }
    // The setup hook comes before anything posted so far.
    if (config_.setup) {
        std::optional<std::string> error;
        try {
            error = config_.setup(*this);
        } catch (...) {
            ::vl::fault(__FILE__, __LINE__);
        }
        if (error) ::vl::fault(__FILE__, __LINE__);
    }
    bool quit_already = false;
    {
        std::lock_guard lock(mutex_);
        quit_already = ended_;
    }
    if (!quit_already) {
        backend_->wake();
        backend_->run(*this);
    }
    std::vector<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
        dropped.swap(queue_);
    }
    dropped.clear();  // releases the waiters of closures that never ran
    return exit_code_;
}

bool Shell::post(std::function<void()> closure) {
    {
        std::lock_guard lock(mutex_);
        if (ended_) return false;
        queue_.push_back(std::move(closure));
    }
    backend_->wake();
    return true;
}

bool Shell::post_and_wait(std::function<void()> closure) {
    if (on_main_thread()) {
        run_closure(closure);
        return true;
    }
    auto wait = std::make_shared<Wait>();
    auto signal = std::make_shared<WaitSignal>(wait);
    const bool queued = post([closure = std::move(closure), signal, wait] {
        run_closure(closure);
        wait->finish(true);
    });
    signal.reset();
    if (!queued) return false;
    std::unique_lock lock(wait->mutex);
    wait->cv.wait(lock, [&] { return wait->done; });
    return wait->ran;
}

bool Shell::on_main_thread() const {
    std::lock_guard lock(mutex_);
    return running_ && std::this_thread::get_id() == main_id_;
}

bool Shell::ended() const {
    std::lock_guard lock(mutex_);
    return ended_;
}

void Shell::drain() {
    if (building_) return;  // resumed once the build is over
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(queue_);
    }
    for (auto& f : batch) {
        run_closure(f);
        f = nullptr;  // a waiter is released as soon as its closure is done
        if (ended()) break;
    }
}

template <class R>
std::optional<R> Shell::on_main(const std::function<R()>& f) {
    if (on_main_thread()) return f();
    std::optional<R> out;
    if (!post_and_wait([&] { out = f(); })) return std::nullopt;
    return out;
}

void Shell::exit(int code) {
    if (on_main_thread()) {
        exit_request(code);
    } else {
        post([this, code] { exit_request(code); });
    }
}

void Shell::request_exit() {
    if (on_main_thread()) {
        exit_request(std::nullopt);
    } else {
        post([this] { exit_request(std::nullopt); });
    }
}

void Shell::exit_request(std::optional<int> code) {
    if (ended()) return;
    RunEvent event{code};
    if (config_.on_run_event) config_.on_run_event(*this, event);
    backend_->note_exit_request(code, event.refused);
    if (event.refused) return;
    exit_code_ = code.value_or(0);
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
    }
    backend_->quit();
}

// ---- windows

Shell::Built Shell::build_window(const WindowAttrs& attrs) {
    Built built;
    auto result = on_main<bool>([&] {
        {
            std::lock_guard lock(mutex_);
            if (windows_.count(attrs.label)) {
                built.error = "a window labelled '" + attrs.label + "' already exists";
                return false;
            }
        }
        const std::string url = server_->open(attrs.label, attrs.page);
        std::string error;
        building_ = true;
        std::optional<std::uintptr_t> handle;
        try {
            handle = backend_->create_window(attrs, url, error);
        } catch (...) {
            building_ = false;
            throw;
        }
        building_ = false;
        backend_->wake();  // whatever was posted meanwhile
        if (!handle) {
            server_->retire(attrs.label);
            built.error = error.empty() ? "window build failed" : error;
            return false;
        }
        auto window = std::shared_ptr<Window>(new Window(*this, attrs.label, url, *handle));
        std::lock_guard lock(mutex_);
        windows_[attrs.label] = window;
        built.window = std::move(window);
        return true;
    });
    if (!result && built.error.empty()) built.error = "the event loop has ended";
    return built;
}

std::shared_ptr<Window> Shell::window(const std::string& label) const {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second;
}

std::vector<std::string> Shell::labels() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& [label, w] : windows_) out.push_back(label);
    return out;
}

std::optional<Monitor> Shell::primary_monitor() {
    auto r = on_main<std::optional<Monitor>>([&] { return backend_->primary_monitor(); });
    return r ? *r : std::nullopt;
}

bool Shell::emit(const std::string& label, const std::string& event, const std::string& payload_json) {
    if (!window(label)) return false;
    if (!server_->emit(label, event, payload_json)) return false;
    backend_->note_emit(label, event, payload_json);
    return true;
}

void Shell::deliver_window_event(const std::string& label, WindowEvent event) {
    auto w = window(label);
    if (!w || !w->alive_) return;
    auto listeners = w->listeners_;
    for (auto& l : listeners) l(event);
    if (event == WindowEvent::close_requested) window_gone(label);
}

void Shell::window_gone(const std::string& label) {
    std::shared_ptr<Window> w;
    bool none_left = false;
    {
        std::lock_guard lock(mutex_);
        auto it = windows_.find(label);
        if (it == windows_.end()) return;
        w = it->second;
        windows_.erase(it);
        none_left = windows_.empty();
    }
    w->alive_ = false;
    server_->retire(label);
    backend_->destroy_window(w->handle_);
    auto listeners = w->listeners_;
    for (auto& l : listeners) l(WindowEvent::destroyed);
    if (none_left) exit_request(std::nullopt);
}

bool Window::show() {
    return shell_.on_main<bool>([&] { return alive_ && shell_.backend_->show(handle_); }).value_or(false);
}
bool Window::hide() {
    return shell_.on_main<bool>([&] { return alive_ && shell_.backend_->hide(handle_); }).value_or(false);
}
bool Window::focus() {
    return shell_.on_main<bool>([&] { return alive_ && shell_.backend_->focus(handle_); }).value_or(false);
}
bool Window::unminimize() {
    return shell_.on_main<bool>([&] { return alive_ && shell_.backend_->unminimize(handle_); }).value_or(false);
}
bool Window::set_position(Position p) {
    return shell_.on_main<bool>([&] { return alive_ && shell_.backend_->set_position(handle_, p); }).value_or(false);
}
bool Window::set_inner_size(Size s) {
    return shell_.on_main<bool>([&] { return alive_ && shell_.backend_->set_inner_size(handle_, s); }).value_or(false);
}
std::optional<Size> Window::outer_size() {
    auto r = shell_.on_main<std::optional<Size>>([&]() -> std::optional<Size> {
        if (!alive_) return std::nullopt;
        return shell_.backend_->outer_size(handle_);
    });
    return r ? *r : std::nullopt;
}
std::optional<double> Window::scale_factor() {
    auto r = shell_.on_main<std::optional<double>>([&]() -> std::optional<double> {
        if (!alive_) return std::nullopt;
        return shell_.backend_->scale_factor(handle_);
    });
    return r ? *r : std::nullopt;
}
std::optional<bool> Window::is_visible() {
    auto r = shell_.on_main<std::optional<bool>>([&]() -> std::optional<bool> {
        if (!alive_) return std::nullopt;
        return shell_.backend_->is_visible(handle_);
    });
    return r ? *r : std::nullopt;
}
std::optional<std::uintptr_t> Window::native_handle() {
    auto r = shell_.on_main<std::optional<std::uintptr_t>>([&]() -> std::optional<std::uintptr_t> {
        if (!alive_) return std::nullopt;
        return handle_;
    });
    return r ? *r : std::nullopt;
}
void Window::on_event(std::function<void(WindowEvent)> listener) {
    shell_.on_main<bool>([&] {
        listeners_.push_back(std::move(listener));
        return true;
    });
}
bool Window::close() {
    return shell_.on_main<bool>([&] {
        if (!alive_) return false;
        shell_.deliver_window_event(label_, WindowEvent::close_requested);
        return true;
    }).value_or(false);
}

// ---- tray

Shell::BuiltTray Shell::build_tray(TrayConfig config) {
    BuiltTray built;
    auto ok = on_main<bool>([&] {
        if (tray_configs_.count(config.id)) {
            built.error = "a tray icon '" + config.id + "' already exists";
            return false;
        }
        std::string error;
        if (!backend_->tray_add(config.id, config, error)) {
            built.error = error.empty() ? "tray icon failed" : error;
            return false;
        }
        const std::string id = config.id;
        tray_configs_.emplace(id, std::move(config));
        auto icon = std::shared_ptr<TrayIcon>(new TrayIcon(*this, id));
        std::lock_guard lock(mutex_);
        trays_[id] = icon;
        built.tray = icon;
        return true;
    });
    if (!ok && built.error.empty()) built.error = "the event loop has ended";
    return built;
}

std::shared_ptr<TrayIcon> Shell::tray(const std::string& id) const {
    std::lock_guard lock(mutex_);
    auto it = trays_.find(id);
    return it == trays_.end() ? nullptr : it->second;
}

const TrayConfig* Shell::tray_config(const std::string& id) const {
    auto it = tray_configs_.find(id);
    return it == tray_configs_.end() ? nullptr : &it->second;
}

void Shell::deliver_tray_event(const std::string& id, const TrayEvent& event) {
    const TrayConfig* config = tray_config(id);
    if (config && config->on_event) config->on_event(event);
}

void Shell::deliver_menu(const std::string& tray_id, const std::string& item_id) {
    const TrayConfig* config = tray_config(tray_id);
    if (config && config->on_menu) config->on_menu(item_id);
}

bool TrayIcon::set_icon(IconImage icon) {
    return shell_.on_main<bool>([&] {
        auto it = shell_.tray_configs_.find(id_);
        if (it == shell_.tray_configs_.end()) return false;
        it->second.icon = std::move(icon);
        return shell_.backend_->tray_update(id_, it->second);
    }).value_or(false);
}

bool TrayIcon::set_tooltip(std::string text) {
    return shell_.on_main<bool>([&] {
        auto it = shell_.tray_configs_.find(id_);
        if (it == shell_.tray_configs_.end()) return false;
        it->second.tooltip = std::move(text);
        return shell_.backend_->tray_update(id_, it->second);
    }).value_or(false);
}

bool TrayIcon::set_menu(std::shared_ptr<Menu> menu) {
    return shell_.on_main<bool>([&] {
        auto it = shell_.tray_configs_.find(id_);
        if (it == shell_.tray_configs_.end()) return false;
        it->second.menu = std::move(menu);
        return shell_.backend_->tray_update(id_, it->second);
    }).value_or(false);
}

// ---- state store

bool Shell::manage_erased(std::type_index type, std::shared_ptr<void> value) {
    std::lock_guard lock(mutex_);
    return store_.emplace(type, std::move(value)).second;
}

std::shared_ptr<void> Shell::state_erased(std::type_index type) const {
    std::lock_guard lock(mutex_);
    auto it = store_.find(type);
    return it == store_.end() ? nullptr : it->second;
}

std::optional<std::string> Shell::page_view_problem() { return backend_->page_view_problem(); }

// Both on the main thread, where the tray lives and COM is set up for the system's
// shell; the caller never waits for it.
bool Shell::open_in_browser(const std::string& url) {
    return post([this, url] { (void)backend_->open_in_browser(url); });
}

bool Shell::tray_notify(const std::string& tray_id, const std::string& title, const std::string& text) {
    return post([this, tray_id, title, text] { (void)backend_->tray_notify(tray_id, title, text); });
}

std::string Shell::base_url() const { return server_->base_url(); }
PageServer& Shell::pages() { return *server_; }

}  // namespace vl::shell
