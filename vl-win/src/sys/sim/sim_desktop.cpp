// The simulated desktop's construction, its driver API for tests, and its clock.
#include <algorithm>

#include "vl-core/src/fault.h"
#include "vl-win/src/sys/sim/sim_state.h"

namespace vl::sys {
namespace {

std::u16string widen(std::string_view utf8) {
    std::u16string out;
    for (std::size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        char32_t cp = c;
        std::size_t len = 1;
        if (c >= 0xF0) len = 4, cp = c & 0x07;
        else if (c >= 0xE0) len = 3, cp = c & 0x0F;
        else if (c >= 0xC0) len = 2, cp = c & 0x1F;
        for (std::size_t k = 1; k < len && i + k < utf8.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += len;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civil_from_days(std::int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
}

std::int64_t calendar_ms(const CalendarTime& t) {
    return days_from_civil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day)) * 86400000LL +
           ((t.hour * 60LL + t.minute) * 60 + t.second) * 1000 + t.millisecond;
}

std::int64_t real_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

SimDesktop::State::State() {
    SimProcess shell{next_pid, 0, u"C:\\Windows\\explorer.exe", kIntegrityMedium, true, next_gui_tid++};
    shell_pid = shell.pid;
    gui_threads[shell.gui_thread] = SimGuiThread{shell.gui_thread, shell.pid};
    procs[shell.pid] = shell;
    next_pid += 4;
    SimProcess self{next_pid, shell_pid, u"C:\\Program Files\\Velmora\\velmora.exe", kIntegrityMedium, true,
                    next_gui_tid++};
    self_pid = self.pid;
    gui_threads[self.gui_thread] = SimGuiThread{self.gui_thread, self.pid};
    procs[self.pid] = self;
    next_pid += 4;
    local_base_ms.store(calendar_ms(CalendarTime{2026, 1, 15, 12, 0, 0, 0}));
    local_base_at_ns.store(clock_ns());
    uia_tree = sim_make_uia_tree(*this);
}

std::int64_t SimDesktop::State::clock_ns() const {
    const std::int64_t base = frozen.load() ? frozen_at_ns.load() : real_ns();
    return base + offset_ns.load();
}

SimWindow* SimDesktop::State::find(Hwnd h) {
    auto it = windows.find(h);
    return it == windows.end() ? nullptr : &it->second;
}

const SimWindow* SimDesktop::State::find(Hwnd h) const {
    auto it = windows.find(h);
    return it == windows.end() ? nullptr : &it->second;
}

Hwnd SimDesktop::State::top_of(Hwnd h) const {
    const SimWindow* w = find(h);
    while (w && w->parent != 0) {
        const SimWindow* p = find(w->parent);
        if (!p) break;
        w = p;
    }
    return w ? w->h : 0;
}

// ---------------------------------------------------------------------------------------

SimDesktop::SimDesktop() : s_(std::make_unique<State>()) {
    s_->raw_thread = std::thread([s = s_.get()] { s->raw_loop(); });
    sim_register_desktop(s_.get());
    previous_ = install_backend(backend());
}

SimDesktop::~SimDesktop() {
    install_backend(previous_);
    sim_close_services(*s_);
    sim_unregister_desktop(s_.get());
    std::vector<std::shared_ptr<SimThreadQueue>> queues;
    std::shared_ptr<SimHookRequest> waiting;
    {
        std::lock_guard lock(s_->m);
        s_->stopping = true;
        for (auto& [tid, q] : s_->queues) queues.push_back(q);
        waiting = s_->waiting;
    }
    s_->fifo_cv.notify_all();
    if (waiting) {
        std::lock_guard rl(waiting->m);
        waiting->abandoned = true;
        waiting->cv.notify_all();
    }
    s_->raw_thread.join();
    for (auto& q : queues) {
        std::lock_guard lock(q->m);
        q->closed = true;
        q->cv.notify_all();
    }
}

Backend SimDesktop::backend() const {
    return Backend{&s_->os, &s_->input, &s_->desktop, &s_->edit, &s_->uia, &s_->clipboard, &s_->services};
}

Pid SimDesktop::process(std::string_view exe, SimProcessOptions options) {
    std::lock_guard lock(s_->m);
    SimProcess p;
    p.pid = s_->next_pid;
    s_->next_pid += 4;
    p.parent = options.parent ? options.parent : s_->shell_pid;
    p.path = options.folder + u"\\" + widen(exe);
    p.integrity = options.integrity;
    p.image_readable = options.image_readable;
    p.gui_thread = s_->next_gui_tid++;
    s_->gui_threads[p.gui_thread] = SimGuiThread{p.gui_thread, p.pid};
    s_->procs[p.pid] = p;
    return p.pid;
}

Pid SimDesktop::self() const { return s_->self_pid; }

Hwnd SimDesktop::window(Pid process, std::u16string_view title, SimWindowOptions options) {
    std::lock_guard lock(s_->m);
    auto it = s_->procs.find(process);
    VL_CHECK(it != s_->procs.end());
    SimWindow w;
    w.h = s_->next_hwnd;
    s_->next_hwnd += 0x10;
    w.thread = it->second.gui_thread;
    w.pid = process;
    w.cls = options.cls;
    w.title = std::u16string(title);
    w.owner = options.owner;
    w.style = options.style;
    w.rect = options.rect;
    Hwnd h = w.h;
    s_->windows[h] = std::move(w);
    return h;
}

bool SimDesktop::visible(Hwnd window) const {
    std::lock_guard lock(s_->m);
    const SimWindow* w = s_->find(window);
    return w && (w->style & kWsVisible) != 0;
}

std::int32_t SimDesktop::ex_style(Hwnd window) const {
    std::lock_guard lock(s_->m);
    const SimWindow* w = s_->find(window);
    return w ? w->ex_style : 0;
}

bool SimDesktop::topmost(Hwnd window) const {
    std::lock_guard lock(s_->m);
    const SimWindow* w = s_->find(window);
    return w && w->topmost;
}

Rect SimDesktop::rect(Hwnd window) const {
    std::lock_guard lock(s_->m);
    const SimWindow* w = s_->find(window);
    return w ? w->rect : Rect{};
}

void SimDesktop::set_rect(Hwnd window, Rect rect) {
    std::lock_guard lock(s_->m);
    if (SimWindow* w = s_->find(window)) w->rect = rect;
}

void SimDesktop::set_small_icon_width(int pixels) {
    std::lock_guard lock(s_->m);
    s_->small_icon_width = pixels;
}

Hwnd SimDesktop::edit(Hwnd parent, std::u16string_view cls, std::uint32_t style) {
    Hwnd h = control(parent, cls);
    std::lock_guard lock(s_->m);
    SimWindow* w = s_->find(h);
    w->style = style;
    w->field = std::make_unique<SimField>();
    std::u16string lower;
    for (char16_t c : cls) lower.push_back(c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c);
    w->field->kind = lower.rfind(u"richedit", 0) == 0 ? FieldKind::richedit : FieldKind::edit;
    return h;
}

Hwnd SimDesktop::control(Hwnd parent, std::u16string_view cls) {
    std::lock_guard lock(s_->m);
    SimWindow* p = s_->find(parent);
    VL_CHECK(p != nullptr);
    SimWindow w;
    w.h = s_->next_hwnd;
    s_->next_hwnd += 0x10;
    w.thread = p->thread;
    w.pid = p->pid;
    w.cls = std::u16string(cls);
    w.parent = parent;
    w.style = kWsChild | kWsVisible;
    w.rect = Rect{p->rect.left + 8, p->rect.top + 40, p->rect.right - 8, p->rect.bottom - 8};
    Hwnd h = w.h;
    s_->windows[h] = std::move(w);
    return h;
}

void SimDesktop::focus(Hwnd window) {
    std::lock_guard lock(s_->m);
    if (window == 0) {
        s_->foreground = 0;
        return;
    }
    SimWindow* w = s_->find(window);
    VL_CHECK(w != nullptr);
    Hwnd top = s_->top_of(window);
    s_->foreground = top;
    SimGuiThread& t = s_->gui_threads[w->thread];
    t.active = top;
    t.focus = window;
}

void SimDesktop::focus_within(Hwnd window) {
    std::lock_guard lock(s_->m);
    SimWindow* w = s_->find(window);
    VL_CHECK(w != nullptr);
    s_->gui_threads[w->thread].focus = window;
}

void SimDesktop::layout(Hwnd window, Hkl layout) {
    std::lock_guard lock(s_->m);
    SimWindow* w = s_->find(window);
    VL_CHECK(w != nullptr);
    s_->gui_threads[w->thread].layout = layout;
}

Hkl SimDesktop::layout_of(Hwnd window) const {
    std::lock_guard lock(s_->m);
    const SimWindow* w = s_->find(window);
    VL_CHECK(w != nullptr);
    return s_->gui_threads.at(w->thread).layout;
}

void SimDesktop::set_installed_layouts(std::vector<Hkl> layouts) {
    std::lock_guard lock(s_->m);
    s_->installed_layouts = std::move(layouts);
}

std::vector<Hkl> SimDesktop::installed_layouts() const {
    std::lock_guard lock(s_->m);
    return s_->installed_layouts;
}

void SimDesktop::set_text(Hwnd field, std::u16string_view text, std::size_t caret) {
    std::lock_guard lock(s_->m);
    SimWindow* w = s_->find(field);
    VL_CHECK(w != nullptr && w->field);
    w->field->text = std::u16string(text);
    std::size_t c = std::min(caret, text.size());
    w->field->anchor = w->field->active = c;
}

void SimDesktop::select(Hwnd field, std::size_t start, std::size_t end) {
    std::lock_guard lock(s_->m);
    SimWindow* w = s_->find(field);
    VL_CHECK(w != nullptr && w->field);
    w->field->anchor = std::min(start, w->field->text.size());
    w->field->active = std::min(end, w->field->text.size());
}

std::u16string SimDesktop::text(Hwnd field) const {
    std::lock_guard lock(s_->m);
    const SimWindow* w = s_->find(field);
    VL_CHECK(w != nullptr);
    return w->field ? w->field->text : w->title;
}

EditSelection SimDesktop::selection(Hwnd field) const {
    std::lock_guard lock(s_->m);
    const SimWindow* w = s_->find(field);
    VL_CHECK(w != nullptr && w->field);
    return EditSelection{static_cast<std::uint16_t>(w->field->lo()), static_cast<std::uint16_t>(w->field->hi())};
}

std::size_t SimDesktop::caret(Hwnd field) const {
    std::lock_guard lock(s_->m);
    const SimWindow* w = s_->find(field);
    VL_CHECK(w != nullptr && w->field);
    return w->field->active;
}

void SimDesktop::set_hung(Hwnd window, bool hung) {
    std::lock_guard lock(s_->m);
    SimWindow* w = s_->find(window);
    VL_CHECK(w != nullptr);
    w->hung = hung;
}

void SimDesktop::set_reply_delay(Hwnd window, std::chrono::milliseconds delay) {
    std::lock_guard lock(s_->m);
    SimWindow* w = s_->find(window);
    VL_CHECK(w != nullptr);
    w->reply_delay = delay;
}

std::size_t SimDesktop::edit_messages(Hwnd field) const {
    std::lock_guard lock(s_->m);
    const SimWindow* w = s_->find(field);
    VL_CHECK(w != nullptr && w->field);
    return w->field->messages;
}

void SimDesktop::destroy(Hwnd window) {
    std::lock_guard lock(s_->m);
    std::vector<Hwnd> gone{window};
    for (std::size_t i = 0; i < gone.size(); ++i)
        for (auto& [h, w] : s_->windows)
            if (w.parent == gone[i]) gone.push_back(h);
    for (Hwnd h : gone) {
        s_->windows.erase(h);
        if (s_->foreground == h) s_->foreground = 0;
        for (auto& [tid, t] : s_->gui_threads) {
            if (t.focus == h) t.focus = 0;
            if (t.active == h) t.active = 0;
        }
    }
}

// --- physical input

void SimDesktop::key_down(std::uint16_t key, bool extended) {
    SimRawEvent e;
    e.key.message = kWmKeyDown;
    e.key.vk = key;
    e.key.scan = sim_scan_of(key);
    e.key.flags = extended || sim_is_extended_key(key) ? kLlkhfExtended : 0;
    e.physical = true;
    std::lock_guard lock(s_->m);
    s_->enqueue(std::move(e));
}

void SimDesktop::key_up(std::uint16_t key, bool extended) {
    SimRawEvent e;
    e.key.message = kWmKeyUp;
    e.key.vk = key;
    e.key.scan = sim_scan_of(key);
    e.key.flags = (extended || sim_is_extended_key(key) ? kLlkhfExtended : 0) | kLlkhfUp;
    e.physical = true;
    std::lock_guard lock(s_->m);
    s_->enqueue(std::move(e));
}

void SimDesktop::tap(std::uint16_t key, bool extended) {
    key_down(key, extended);
    key_up(key, extended);
}

void SimDesktop::type(std::string_view keys) {
    std::u16string text = widen(keys);
    for (char16_t c : text) {
        SimKeyStroke k = sim_us_stroke(c);
        VL_CHECK(k.vk != 0);  // a character no key of the US keyboard types
        if (k.shift) key_down(vk::lshift);
        tap(k.vk);
        if (k.shift) key_up(vk::lshift);
    }
}

void SimDesktop::click(Hwnd window) {
    SimRawEvent down;
    down.keyboard = false;
    down.mouse.message = kWmLButtonDown;
    down.click_target = window;
    SimRawEvent up = down;
    up.mouse.message = kWmLButtonUp;
    up.click_target = 0;
    std::lock_guard lock(s_->m);
    if (const SimWindow* w = s_->find(window)) {
        down.mouse.pt = up.mouse.pt = Point{(w->rect.left + w->rect.right) / 2, (w->rect.top + w->rect.bottom) / 2};
    }
    s_->enqueue(std::move(down));
    s_->enqueue(std::move(up));
}

bool SimDesktop::settle(std::chrono::milliseconds limit) {
    std::unique_lock lock(s_->m);
    return s_->idle_cv.wait_for(lock, limit, [&] { return s_->fifo.empty() && !s_->in_flight; });
}

// --- hooks and knobs

void SimDesktop::set_hook_timeout(std::chrono::milliseconds timeout) {
    std::lock_guard lock(s_->m);
    s_->hook_timeout = timeout;
}

void SimDesktop::set_hook_chain_delay(std::chrono::microseconds per_event, std::uint32_t stall_every,
                                      std::chrono::microseconds stall) {
    std::lock_guard lock(s_->m);
    s_->chain_delay = per_event;
    s_->chain_stall_every = stall_every;
    s_->chain_stall = stall;
    s_->chain_events = 0;
}

void SimDesktop::stall_next_key_event(std::chrono::microseconds stall, bool injected_only) {
    std::lock_guard lock(s_->m);
    s_->once_stall = stall;
    s_->once_stall_injected = injected_only;
}

void SimDesktop::set_hook_removal_after(std::uint32_t overruns) {
    std::lock_guard lock(s_->m);
    s_->removal_after = overruns;
}

bool SimDesktop::keyboard_hook_installed() const {
    std::lock_guard lock(s_->m);
    return std::any_of(s_->hooks.begin(), s_->hooks.end(), [](const SimHook& h) { return h.keyboard; });
}

bool SimDesktop::mouse_hook_installed() const {
    std::lock_guard lock(s_->m);
    return std::any_of(s_->hooks.begin(), s_->hooks.end(), [](const SimHook& h) { return !h.keyboard; });
}

void SimDesktop::set_send_limit(std::optional<std::uint32_t> limit) {
    std::lock_guard lock(s_->m);
    s_->send_limit = limit;
}

bool SimDesktop::key_is_down(std::uint16_t key) const {
    std::lock_guard lock(s_->m);
    return s_->key_down[key & 0xFF];
}

bool SimDesktop::caps_lock() const {
    std::lock_guard lock(s_->m);
    return s_->caps_on;
}

// --- clock

void SimDesktop::advance(std::chrono::milliseconds by) {
    s_->offset_ns.fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(by).count());
}

void SimDesktop::freeze_clock(bool frozen) {
    if (frozen == s_->frozen.load()) return;
    if (frozen) {
        s_->frozen_at_ns.store(real_ns());
        s_->frozen.store(true);
    } else {
        // Carry on from the frozen reading: the time it stood still goes into the offset.
        s_->offset_ns.fetch_add(s_->frozen_at_ns.load() - real_ns());
        s_->frozen.store(false);
    }
}

void SimDesktop::set_local_time(const CalendarTime& time) {
    s_->local_base_ms.store(calendar_ms(time));
    s_->local_base_at_ns.store(s_->clock_ns());
}

void SimDesktop::set_env(std::u16string_view name, std::optional<std::u16string> value) {
    std::lock_guard lock(s_->m);
    if (value) s_->env[std::u16string(name)] = *value;
    else s_->env.erase(std::u16string(name));
}

// --- records

std::vector<SimHookCall> SimDesktop::hook_calls() const {
    std::lock_guard lock(s_->m);
    return s_->hook_calls;
}

std::vector<SimSend> SimDesktop::sends() const {
    std::lock_guard lock(s_->m);
    return s_->sends;
}

std::vector<SimPost> SimDesktop::posts() const {
    std::lock_guard lock(s_->m);
    return s_->posts;
}

std::vector<SimLayoutLoad> SimDesktop::layout_loads() const {
    std::lock_guard lock(s_->m);
    return s_->layout_loads;
}

std::uint32_t SimDesktop::hook_overruns() const {
    std::lock_guard lock(s_->m);
    return s_->overruns;
}

std::vector<std::u16string> SimDesktop::shell_calls() const {
    std::lock_guard lock(s_->m);
    return s_->shell_calls;
}

void SimDesktop::clear_records() {
    std::lock_guard lock(s_->m);
    s_->hook_calls.clear();
    s_->sends.clear();
    s_->posts.clear();
    s_->layout_loads.clear();
    s_->shell_calls.clear();
    s_->pick_requests.clear();
}

// --- os

std::chrono::nanoseconds SimOs::now() { return std::chrono::nanoseconds(s_.clock_ns()); }

CalendarTime SimOs::local_time() {
    std::int64_t ms = (s_.clock_ns() - s_.local_base_at_ns.load()) / 1000000;
    if (ms < 0) ms = 0;
    const std::int64_t total = s_.local_base_ms.load() + ms;
    CalendarTime t;
    std::int64_t days = total / 86400000LL;
    std::int64_t rest = total % 86400000LL;
    civil_from_days(days, t.year, t.month, t.day);
    t.hour = static_cast<int>(rest / 3600000);
    t.minute = static_cast<int>(rest / 60000 % 60);
    t.second = static_cast<int>(rest / 1000 % 60);
    t.millisecond = static_cast<int>(rest % 1000);
    return t;
}

CalendarTime SimOs::utc_time() { return local_time(); }

std::optional<std::u16string> SimOs::env(std::u16string_view name) {
    std::lock_guard lock(s_.m);
    auto it = s_.env.find(std::u16string(name));
    if (it == s_.env.end()) return std::nullopt;
    return it->second;
}

SysResult<std::u16string> SimOs::exe_path() {
    std::lock_guard lock(s_.m);
    if (s_.script.exe_path_fails) return SysError{kErrorInvalidParameter, u"GetModuleFileNameW: failed"};
    if (s_.script.exe_path) return *s_.script.exe_path;
    return s_.procs.at(s_.self_pid).path;
}

}  // namespace vl::sys
