// The simulated input pipeline. Physical and injected events wait in one queue; a raw-
// input thread takes them one at a time, hands each to the low-level hooks (the most
// recently installed first) on the threads that installed them and waits for each
// verdict up to the hook time-out, then updates the key state and delivers what was not
// swallowed to the focused window. The desktop lock is never held while a procedure runs
// or while the pipeline waits for one.
#include <pthread.h>

#include <algorithm>
#include <memory>
#include <thread>

#include "vl-core/src/fault.h"
#include "vl-win/src/sys/sim/sim_state.h"

namespace vl::sys {
namespace {

constexpr std::uint32_t kErrorInvalidHookHandle = 1404;
constexpr std::uint32_t kErrorInvalidThreadId = 1444;

bool is_up(const KeyHookRecord& k) { return (k.flags & kLlkhfUp) != 0; }

std::uint32_t specific_vk(std::uint32_t key, std::uint32_t scan, bool extended) {
    switch (key) {
        case vk::shift: return scan == 0x36 ? vk::rshift : vk::lshift;
        case vk::control: return extended ? vk::rcontrol : vk::lcontrol;
        case vk::menu: return extended ? vk::rmenu : vk::lmenu;
        default: return key;
    }
}

}  // namespace

Tid sim_real_thread_id() {
    static std::atomic<Tid> next{0x100000};
    thread_local Tid id = next.fetch_add(4);
    return id;
}

namespace {

std::mutex g_desktops_mutex;
std::vector<SimDesktop::State*> g_desktops;

// The end of a thread that installed a hook takes the thread's hooks and message queue
// away. A thread-specific value's destructor notices that end: unlike a thread_local
// object's destructor, the MinGW runtime runs it reliably before the thread's join
// returns.
void thread_ended(void* value) {
    const std::unique_ptr<Tid> tid(static_cast<Tid*>(value));
    std::lock_guard g(g_desktops_mutex);
    for (SimDesktop::State* s : g_desktops) {
        std::lock_guard lock(s->m);
        std::erase_if(s->hooks, [&](const SimHook& h) { return h.thread == *tid; });
        s->queues.erase(*tid);
    }
}

pthread_key_t thread_exit_key() {
    static const pthread_key_t key = [] {
        pthread_key_t k{};
        VL_CHECK(pthread_key_create(&k, thread_ended) == 0);
        return k;
    }();
    return key;
}

}  // namespace

void sim_register_desktop(SimDesktop::State* s) {
    std::lock_guard g(g_desktops_mutex);
    g_desktops.push_back(s);
}

void sim_unregister_desktop(SimDesktop::State* s) {
    std::lock_guard g(g_desktops_mutex);
    std::erase(g_desktops, s);
}

void sim_watch_thread_exit() {
    const pthread_key_t key = thread_exit_key();
    if (pthread_getspecific(key) == nullptr) (void)pthread_setspecific(key, new Tid(sim_real_thread_id()));
}

bool SimDesktop::State::shift_down() const { return key_down[vk::lshift] || key_down[vk::rshift] || key_down[vk::shift]; }
bool SimDesktop::State::ctrl_down() const {
    return key_down[vk::lcontrol] || key_down[vk::rcontrol] || key_down[vk::control];
}
bool SimDesktop::State::alt_down() const { return key_down[vk::lmenu] || key_down[vk::rmenu] || key_down[vk::menu]; }

void SimDesktop::State::state_bytes(std::uint8_t (&state)[256]) const {
    for (int i = 0; i < 256; ++i) state[i] = key_down[i] ? 0x80 : 0;
    if (caps_on) state[vk::capital] |= 0x01;
}

void SimDesktop::State::enqueue(SimRawEvent event) {
    // Stamped as it enters the stream, as Windows does: a key that waits behind a slow hook
    // keeps the time it was pressed (or injected without a time of its own).
    const auto stamp = static_cast<std::uint32_t>(clock_ns() / 1000000);
    if (event.keyboard && event.key.time == 0) event.key.time = stamp;
    if (!event.keyboard && event.mouse.time == 0) event.mouse.time = stamp;
    fifo.push_back(std::move(event));
    fifo_cv.notify_one();
}

void SimDesktop::State::raw_loop() {
    std::unique_lock lock(m);
    for (;;) {
        fifo_cv.wait(lock, [&] { return stopping || !fifo.empty(); });
        if (stopping) break;
        SimRawEvent e = std::move(fifo.front());
        fifo.pop_front();
        in_flight = true;

        if (e.keyboard) {
            KeyHookRecord& k = e.key;
            // The keyboard sends Pause with Ctrl held as Break: the system reports VK_CANCEL.
            if (e.physical && k.vk == vk::pause && ctrl_down()) {
                k.vk = vk::cancel;
                k.flags |= kLlkhfExtended;
            }
            const bool menu_key = k.vk == vk::lmenu || k.vk == vk::rmenu;
            const bool sys = menu_key ? !is_up(k) : (alt_down() && !ctrl_down());
            k.message = is_up(k) ? (sys ? kWmSysKeyUp : kWmKeyUp) : (sys ? kWmSysKeyDown : kWmKeyDown);
            if (alt_down() || (menu_key && !is_up(k))) k.flags |= kLlkhfAltDown;
        }

        const bool stalls_once = e.keyboard && once_stall.count() > 0 &&
                                 (!once_stall_injected || (e.key.flags & kLlkhfInjected) != 0);
        if (e.keyboard && (chain_delay.count() > 0 || chain_stall_every != 0 || stalls_once)) {
            auto wait = chain_delay;
            if (chain_stall_every != 0 && ++chain_events % chain_stall_every == 0) wait += chain_stall;
            if (stalls_once) {
                wait += once_stall;
                once_stall = std::chrono::microseconds(0);
            }
            lock.unlock();
            const auto until = std::chrono::steady_clock::now() + wait;
            // Sleeping the last stretch would overshoot a delay of a few microseconds.
            while (std::chrono::steady_clock::now() + std::chrono::microseconds(200) < until)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            while (std::chrono::steady_clock::now() < until) std::this_thread::yield();
            lock.lock();
            if (stopping) break;
        }

        std::vector<SimHook> chain;
        for (const SimHook& h : hooks)
            if (h.keyboard == e.keyboard) chain.push_back(h);

        bool swallowed = false;
        for (const SimHook& h : chain) {
            auto req = std::make_shared<SimHookRequest>();
            req->keyboard = e.keyboard;
            req->kproc = h.kproc;
            req->mproc = h.mproc;
            req->key = e.key;
            req->mouse = e.mouse;
            const auto timeout = hook_timeout;
            const auto at = std::chrono::nanoseconds(clock_ns());
            waiting = req;
            lock.unlock();

            const auto t0 = std::chrono::steady_clock::now();
            {
                std::lock_guard ql(h.queue->m);
                if (!h.queue->closed) {
                    h.queue->hook_calls.push_back(req);
                    h.queue->cv.notify_one();
                }
            }
            bool answered = false;
            bool verdict = false;
            {
                std::unique_lock rl(req->m);
                answered = req->cv.wait_for(rl, timeout, [&] { return req->done || req->abandoned; });
                answered = answered && req->done;
                verdict = req->swallow;
            }
            const auto took = std::chrono::steady_clock::now() - t0;

            lock.lock();
            waiting.reset();
            if (stopping) break;
            SimHookCall call;
            call.keyboard = e.keyboard;
            call.key = e.key;
            call.mouse = e.mouse;
            call.overran = !answered;
            call.swallowed = answered && verdict;
            call.duration = std::chrono::duration_cast<std::chrono::microseconds>(took);
            call.at = at;
            hook_calls.push_back(call);
            if (!answered) {
                // The system gives up on the procedure and lets the event go on; after
                // enough overruns it removes the hook without telling anyone.
                ++overruns;
                auto it = std::find_if(hooks.begin(), hooks.end(), [&](const SimHook& x) { return x.id == h.id; });
                if (it != hooks.end()) {
                    ++it->overruns;
                    if (removal_after != 0 && it->overruns >= removal_after) hooks.erase(it);
                }
            }
            if (call.swallowed) {
                swallowed = true;
                break;
            }
            if (stopping) break;
        }
        if (stopping) break;
        if (!swallowed) deliver(e);
        in_flight = false;
        if (fifo.empty()) idle_cv.notify_all();
    }
    in_flight = false;
    idle_cv.notify_all();
}

void SimDesktop::State::apply_key_state(const KeyHookRecord& k) {
    if (k.vk == vk::packet || k.vk > 0xFF) return;
    const bool down = !is_up(k);
    if (k.vk == vk::capital && down && !key_down[vk::capital]) caps_on = !caps_on;
    key_down[k.vk] = down;
    key_down[vk::shift] = key_down[vk::lshift] || key_down[vk::rshift];
    key_down[vk::control] = key_down[vk::lcontrol] || key_down[vk::rcontrol];
    key_down[vk::menu] = key_down[vk::lmenu] || key_down[vk::rmenu];
}

void SimDesktop::State::deliver(const SimRawEvent& e) {
    if (!e.keyboard) {
        const bool press = e.mouse.message == kWmLButtonDown || e.mouse.message == kWmRButtonDown ||
                           e.mouse.message == kWmMButtonDown;
        if (press && e.click_target != 0) {
            if (SimWindow* w = find(e.click_target)) {
                Hwnd top = top_of(w->h);
                foreground = top;
                SimGuiThread& t = gui_threads[w->thread];
                t.active = top;
                t.focus = w->h;
            }
        }
        return;
    }
    apply_key_state(e.key);
    if (!is_up(e.key)) deliver_key(e.key, e.unicode);
}

void SimDesktop::State::deliver_key(const KeyHookRecord& k, bool unicode) {
    SimWindow* top = find(foreground);
    if (!top) return;
    SimGuiThread& thread = gui_threads[top->thread];
    SimWindow* target = find(thread.focus ? thread.focus : foreground);
    if (!target || !target->field || target->hung) return;
    if (!target_apps.empty() && sim_target_app_key(*this, target->h, k)) return;
    SimField& f = *target->field;
    const bool multiline = (target->style & kEsMultiline) != 0;

    if (k.vk == vk::packet) {
        // Only a Unicode injection carries a character; a bare VK_PACKET types nothing.
        if (unicode) sim_field_type_char(f, static_cast<char16_t>(k.scan), multiline);
        return;
    }
    switch (k.vk) {
        case vk::del: case vk::left: case vk::right: case vk::home: case vk::end: case vk::up: case vk::down:
            sim_field_key(f, k.vk, shift_down(), ctrl_down(), multiline);
            return;
        default: break;
    }
    std::uint8_t state[256];
    state_bytes(state);
    for (char16_t c : sim_key_text(thread.layout, k.vk, state)) sim_field_type_char(f, c, multiline);
}

// ---------------------------------------------------------------------------------------

Tid SimInput::current_thread_id() { return sim_real_thread_id(); }

SysResult<HookId> SimInput::add_hook(bool keyboard, KeyboardHookProc kproc, MouseHookProc mproc) {
    const Tid tid = sim_real_thread_id();
    sim_watch_thread_exit();
    std::lock_guard lock(s_.m);
    auto& q = s_.queues[tid];
    if (!q) q = std::make_shared<SimThreadQueue>();
    SimHook h;
    h.id = s_.next_hook++;
    h.keyboard = keyboard;
    h.kproc = std::move(kproc);
    h.mproc = std::move(mproc);
    h.thread = tid;
    h.queue = q;
    s_.hooks.insert(s_.hooks.begin(), std::move(h));
    return s_.hooks.front().id;
}

SysResult<HookId> SimInput::set_keyboard_hook(KeyboardHookProc proc) {
    if (!proc) return SysError{kErrorInvalidParameter, u"SetWindowsHookExW: no procedure"};
    return add_hook(true, std::move(proc), {});
}

SysResult<HookId> SimInput::set_mouse_hook(MouseHookProc proc) {
    if (!proc) return SysError{kErrorInvalidParameter, u"SetWindowsHookExW: no procedure"};
    return add_hook(false, {}, std::move(proc));
}

SysStatus SimInput::unhook(HookId hook) {
    std::lock_guard lock(s_.m);
    auto it = std::find_if(s_.hooks.begin(), s_.hooks.end(), [&](const SimHook& h) { return h.id == hook; });
    if (it == s_.hooks.end()) return SysError{kErrorInvalidHookHandle, u"UnhookWindowsHookEx: invalid hook handle"};
    s_.hooks.erase(it);
    return {};
}

int SimInput::run_message_loop() {
    const Tid tid = sim_real_thread_id();
    std::shared_ptr<SimThreadQueue> q;
    {
        std::lock_guard lock(s_.m);
        auto& slot = s_.queues[tid];
        if (!slot) slot = std::make_shared<SimThreadQueue>();
        q = slot;
    }
    std::unique_lock ql(q->m);
    for (;;) {
        q->cv.wait(ql, [&] { return q->closed || q->quit || !q->hook_calls.empty(); });
        // Sent messages (hook calls) go before the quit, as GetMessageW takes them.
        if (!q->hook_calls.empty()) {
            std::shared_ptr<SimHookRequest> req = std::move(q->hook_calls.front());
            q->hook_calls.pop_front();
            ql.unlock();
            const bool swallow = req->keyboard ? req->kproc(0, req->key) : req->mproc(0, req->mouse);
            {
                std::lock_guard rl(req->m);
                req->swallow = swallow;
                req->done = true;
            }
            req->cv.notify_all();
            ql.lock();
            continue;
        }
        if (q->quit) {
            q->quit = false;
            return q->quit_code;
        }
        return 0;  // the desktop has gone
    }
}

SysStatus SimInput::post_quit(Tid thread, int code) {
    std::shared_ptr<SimThreadQueue> q;
    {
        std::lock_guard lock(s_.m);
        auto it = s_.queues.find(thread);
        if (it == s_.queues.end())
            return SysError{kErrorInvalidThreadId, u"PostThreadMessageW: the thread has no message queue"};
        q = it->second;
    }
    std::lock_guard ql(q->m);
    q->quit = true;
    q->quit_code = code;
    q->cv.notify_all();
    return {};
}

std::uint32_t SimInput::send_input(std::span<const KeyInput> inputs) {
    if (inputs.empty()) return 0;
    std::lock_guard lock(s_.m);
    std::uint32_t n = static_cast<std::uint32_t>(inputs.size());
    if (s_.send_limit) n = std::min(n, *s_.send_limit);
    for (std::uint32_t i = 0; i < n; ++i) {
        const KeyInput& in = inputs[i];
        SimRawEvent e;
        KeyHookRecord& k = e.key;
        const bool up = (in.flags & kKeyUp) != 0;
        const bool ext = (in.flags & kKeyExtended) != 0;
        if (in.flags & kKeyUnicode) {
            k.vk = vk::packet;
            k.scan = in.scan;
            e.unicode = true;
        } else {
            std::uint32_t key = (in.flags & kKeyScanCode) ? sim_vk_of_scan(in.scan) : in.vk;
            k.vk = specific_vk(key, in.scan, ext);
            k.scan = in.scan;
        }
        k.flags = kLlkhfInjected | (ext ? kLlkhfExtended : 0) | (up ? kLlkhfUp : 0);
        k.time = in.time;
        k.extra = in.extra;
        s_.enqueue(std::move(e));
    }
    s_.sends.push_back(SimSend{std::vector<KeyInput>(inputs.begin(), inputs.end()), n, sim_real_thread_id(),
                               std::chrono::nanoseconds(s_.clock_ns())});
    return n;
}

std::uint16_t SimInput::async_key_state(int key) {
    std::lock_guard lock(s_.m);
    return (key >= 0 && key < 256 && s_.key_down[key]) ? 0x8000 : 0;
}

std::uint16_t SimInput::key_state(int key) {
    std::lock_guard lock(s_.m);
    std::uint16_t v = (key >= 0 && key < 256 && s_.key_down[key]) ? 0x8000 : 0;
    if (key == vk::capital && s_.caps_on) v |= 1;
    return v;
}

Hkl SimInput::keyboard_layout(Tid thread) {
    const Tid self = sim_real_thread_id();
    std::lock_guard lock(s_.m);
    if (thread == 0) thread = self;
    if (auto it = s_.gui_threads.find(thread); it != s_.gui_threads.end()) return it->second.layout;
    if (auto it = s_.real_thread_layouts.find(thread); it != s_.real_thread_layouts.end()) return it->second;
    return thread == self ? kUs : 0;
}

std::vector<Hkl> SimInput::keyboard_layout_list() {
    std::lock_guard lock(s_.m);
    return s_.installed_layouts;
}

SysResult<Hkl> SimInput::load_keyboard_layout(std::u16string_view klid, std::uint32_t flags) {
    std::uint32_t value = 0;
    bool ok = klid.size() == 8;
    for (char16_t c : klid) {
        int d = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10
                : c >= u'A' && c <= u'F' ? c - u'A' + 10 : -1;
        if (d < 0) ok = false;
        value = value * 16 + static_cast<std::uint32_t>(d < 0 ? 0 : d);
    }
    const std::uint32_t lang = value & 0xFFFF;
    // Layouts of the two languages the simulation has key tables for; loading one the
    // user did not install adds it to the list, as Windows does.
    const bool known = (lang & 0x3FF) == 0x09 || (lang & 0x3FF) == 0x19;
    const Hkl hkl = ok && known ? (Hkl{lang} << 16) | lang : 0;
    const Tid self = sim_real_thread_id();
    std::lock_guard lock(s_.m);
    s_.layout_loads.push_back(SimLayoutLoad{std::u16string(klid), flags, hkl});
    if (hkl == 0) return SysError{kErrorInvalidParameter, u"LoadKeyboardLayoutW: layout not installed"};
    if (std::find(s_.installed_layouts.begin(), s_.installed_layouts.end(), hkl) == s_.installed_layouts.end())
        s_.installed_layouts.push_back(hkl);
    if (flags & kKlfActivate) s_.real_thread_layouts[self] = hkl;
    return hkl;
}

int SimInput::to_unicode(std::uint32_t key, std::uint32_t, const std::uint8_t (&state)[256], std::u16string& out,
                         int capacity, std::uint32_t, Hkl layout) {
    out.clear();
    if (key == vk::packet || capacity <= 0) return 0;
    if (layout == 0) layout = keyboard_layout(0);
    std::u16string text = sim_key_text(layout, key, state);
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(capacity));
    out = text.substr(0, n);
    return static_cast<int>(n);
}

std::uint32_t SimInput::tick_count() { return static_cast<std::uint32_t>(s_.clock_ns() / 1000000); }

std::uint32_t SimInput::map_virtual_key(std::uint32_t code, std::uint32_t map_type) {
    if (map_type == kMapVkToVsc) return sim_scan_of(code);
    if (map_type == kMapVscToVk) return sim_vk_of_scan(code);
    return 0;
}

}  // namespace vl::sys
