// Inside the simulated desktop: its state behind one lock and the classes through which
// it answers the system-layer interfaces. Only the sim's own sources include this.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "vl-win/src/sys/sim/sim_desktop.h"

namespace vl::sys {

// Virtual keys the simulation itself handles.
namespace vk {
inline constexpr std::uint16_t back = 0x08, tab = 0x09, cancel = 0x03, ret = 0x0D, shift = 0x10, control = 0x11,
                               menu = 0x12, pause = 0x13, capital = 0x14, escape = 0x1B, space = 0x20, prior = 0x21,
                               next = 0x22, end = 0x23, home = 0x24, left = 0x25, up = 0x26, right = 0x27, down = 0x28,
                               insert = 0x2D, del = 0x2E, lwin = 0x5B, rwin = 0x5C, numpad0 = 0x60, multiply = 0x6A,
                               add = 0x6B, subtract = 0x6D, decimal = 0x6E, divide = 0x6F, lshift = 0xA0,
                               rshift = 0xA1, lcontrol = 0xA2, rcontrol = 0xA3, lmenu = 0xA4, rmenu = 0xA5,
                               oem_1 = 0xBA, oem_plus = 0xBB, oem_comma = 0xBC, oem_minus = 0xBD, oem_period = 0xBE,
                               oem_2 = 0xBF, oem_3 = 0xC0, oem_4 = 0xDB, oem_5 = 0xDC, oem_6 = 0xDD, oem_7 = 0xDE,
                               packet = 0xE7;
}  // namespace vk

// The scan code of a key on the standard keyboard (0 when it has none).
std::uint16_t sim_scan_of(std::uint32_t vk);
// Keys the keyboard sends with the E0 prefix (LLKHF_EXTENDED): the grey navigation
// block, the arrows, right Ctrl and Alt, the Windows keys, numpad Divide, Pause's Ctrl
// form.
bool sim_is_extended_key(std::uint32_t vk);
// The key of a scan code (0 when none).
std::uint32_t sim_vk_of_scan(std::uint32_t scan);
// How to type a character on the US keyboard: its key and whether Shift is needed;
// vk 0 when no key types it.
struct SimKeyStroke {
    std::uint16_t vk = 0;
    bool shift = false;
};
SimKeyStroke sim_us_stroke(char32_t c);

// browser: a field seen only through UI Automation (Edit messages get the default
// window procedure's answers), keeping line breaks as LF.
enum class FieldKind : std::uint8_t { edit, richedit, browser };

struct SimField {
    FieldKind kind = FieldKind::edit;
    std::u16string text;
    std::size_t anchor = 0;  // where the selection began
    std::size_t active = 0;  // the caret
    std::size_t messages = 0;
    std::size_t lo() const { return anchor < active ? anchor : active; }
    std::size_t hi() const { return anchor < active ? active : anchor; }
};

struct SimWindow {
    Hwnd h = 0;
    Tid thread = 0;
    Pid pid = 0;
    std::u16string cls;
    std::u16string title;
    Hwnd owner = 0;
    Hwnd parent = 0;
    std::uint32_t style = 0;
    std::int32_t ex_style = 0;
    bool topmost = false;
    Rect rect;
    bool hung = false;
    std::chrono::milliseconds reply_delay{0};
    std::unique_ptr<SimField> field;
};

struct SimProcess {
    Pid pid = 0;
    Pid parent = 0;
    std::u16string path;
    std::uint32_t integrity = kIntegrityMedium;
    bool image_readable = true;
    Tid gui_thread = 0;
};

struct SimGuiThread {
    Tid tid = 0;
    Pid pid = 0;
    Hkl layout = kUs;
    Hwnd focus = 0;
    Hwnd active = 0;
};

// A request to run a hook procedure on the hook thread, answered through its own lock.
struct SimHookRequest {
    bool keyboard = true;
    KeyboardHookProc kproc;
    MouseHookProc mproc;
    KeyHookRecord key;
    MouseHookRecord mouse;
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    bool swallow = false;
    bool abandoned = false;  // the desktop is going: nobody waits for the verdict
};

// The message queue of a real thread (the thread running a hook loop).
struct SimThreadQueue {
    std::mutex m;
    std::condition_variable cv;
    std::deque<std::shared_ptr<SimHookRequest>> hook_calls;
    bool quit = false;
    int quit_code = 0;
    bool closed = false;  // the desktop has gone
};

struct SimHook {
    HookId id = 0;
    bool keyboard = true;
    KeyboardHookProc kproc;
    MouseHookProc mproc;
    Tid thread = 0;
    std::shared_ptr<SimThreadQueue> queue;
    std::uint32_t overruns = 0;
};

// One event waiting in the raw input queue.
struct SimRawEvent {
    bool keyboard = true;
    KeyHookRecord key;
    MouseHookRecord mouse;
    Hwnd click_target = 0;
    bool physical = false;  // from the keyboard itself, not injected
    bool unicode = false;   // injected with KEYEVENTF_UNICODE: a VK_PACKET that types its unit
};

class SimOs final : public Os {
public:
    explicit SimOs(SimDesktop::State& s) : s_(s) {}
    std::chrono::nanoseconds now() override;
    CalendarTime local_time() override;
    CalendarTime utc_time() override;
    std::optional<std::u16string> env(std::u16string_view name) override;
    SysResult<std::u16string> exe_path() override;

private:
    SimDesktop::State& s_;
};

class SimInput final : public Input {
public:
    explicit SimInput(SimDesktop::State& s) : s_(s) {}
    SysResult<HookId> set_keyboard_hook(KeyboardHookProc proc) override;
    SysResult<HookId> set_mouse_hook(MouseHookProc proc) override;
    SysStatus unhook(HookId hook) override;
    int run_message_loop() override;
    SysStatus post_quit(Tid thread, int code) override;
    Tid current_thread_id() override;
    std::uint32_t send_input(std::span<const KeyInput> inputs) override;
    std::uint16_t async_key_state(int vk) override;
    std::uint16_t key_state(int vk) override;
    Hkl keyboard_layout(Tid thread) override;
    std::vector<Hkl> keyboard_layout_list() override;
    SysResult<Hkl> load_keyboard_layout(std::u16string_view klid, std::uint32_t flags) override;
    int to_unicode(std::uint32_t vk, std::uint32_t scan, const std::uint8_t (&state)[256], std::u16string& out,
                   int capacity, std::uint32_t flags, Hkl layout) override;
    std::uint32_t map_virtual_key(std::uint32_t code, std::uint32_t map_type) override;
    std::uint32_t tick_count() override;

private:
    SysResult<HookId> add_hook(bool keyboard, KeyboardHookProc kproc, MouseHookProc mproc);
    SimDesktop::State& s_;
};

class SimDesktopCalls final : public Desktop {
public:
    explicit SimDesktopCalls(SimDesktop::State& s) : s_(s) {}
    Hwnd foreground_window() override;
    WindowOwner window_owner(Hwnd window) override;
    SysResult<GuiThreadInfo> gui_thread_info(Tid thread) override;
    SysResult<std::u16string> class_name(Hwnd window) override;
    bool is_child(Hwnd parent, Hwnd window) override;
    SysResult<std::int32_t> window_long(Hwnd window, int index) override;
    SysResult<Rect> window_rect(Hwnd window) override;
    SysResult<Point> client_to_screen(Hwnd window, Point point) override;
    SysResult<Rect> monitor_work_area(const Rect& rect) override;
    SysStatus post_message(Hwnd window, std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam) override;
    bool round_trip(Hwnd window, std::uint32_t timeout_ms) override;
    SysResult<std::intptr_t> window_long_ptr(Hwnd window, int index) override;
    SysStatus set_window_long_ptr(Hwnd window, int index, std::intptr_t value) override;
    SysStatus set_window_pos(Hwnd window, Hwnd insert_after, std::int32_t x, std::int32_t y, std::int32_t cx,
                             std::int32_t cy, std::uint32_t flags) override;
    bool show_window(Hwnd window, int command) override;
    int system_metric(int index) override;
    Pid current_process_id() override;
    SysResult<std::u16string> process_image_path(Pid pid) override;
    SysResult<std::uint32_t> process_integrity_level(Pid pid) override;
    SysResult<std::uint32_t> own_integrity_level() override;
    SysResult<std::vector<ProcessEntry>> process_snapshot() override;

private:
    SimDesktop::State& s_;
};

class SimEdit final : public Edit {
public:
    explicit SimEdit(SimDesktop::State& s) : s_(s) {}
    std::optional<std::size_t> text_length(Hwnd control) override;
    std::optional<EditSelection> selection(Hwnd control) override;
    std::optional<std::u16string> text(Hwnd control, std::size_t capacity) override;
    bool set_selection(Hwnd control, std::size_t start, std::size_t end) override;
    bool replace_selection(Hwnd control, std::u16string_view text, bool can_undo) override;

private:
    SimDesktop::State& s_;
};

class SimUia final : public Uia {
public:
    explicit SimUia(SimDesktop::State& s) : s_(s) {}
    SysResult<std::unique_ptr<UiaSession>> open(std::uint32_t timeout_ms) override;

private:
    SimDesktop::State& s_;
};

class SimClipboard final : public Clipboard {
public:
    explicit SimClipboard(SimDesktop::State& s) : s_(s) {}
    SysResult<Hwnd> owner_window() override;
    SysStatus open(Hwnd owner) override;
    SysStatus close() override;
    SysStatus empty() override;
    std::uint32_t next_format(std::uint32_t after) override;
    SysResult<std::string> data(std::uint32_t format) override;
    SysStatus set_data(std::uint32_t format, const std::string& bytes) override;
    std::uint32_t sequence_number() override;
    Hwnd current_owner() override;

private:
    SimDesktop::State& s_;
};

class SimTargetApp;

class SimServices final : public Services {
public:
    explicit SimServices(SimDesktop::State& s) : s_(s) {}
    SysResult<std::vector<std::u16string>> reg_subkeys(std::u16string_view key) override;
    SysResult<std::u16string> reg_string(std::u16string_view key, std::u16string_view value,
                                         std::uint32_t max_bytes) override;
    SysResult<std::uint32_t> reg_dword(std::u16string_view key, std::u16string_view value) override;
    SysStatus reg_set_dword(std::u16string_view key, std::u16string_view value, std::uint32_t data) override;
    std::intptr_t shell_open(std::u16string_view target) override;
    SysStatus reveal_in_folder(std::u16string_view path) override;
    SysResult<std::u16string> known_folder(const Guid& folder) override;
    SysStatus create_shortcut(std::u16string_view link_path, std::u16string_view target,
                              std::u16string_view working_folder) override;
    SysResult<std::optional<std::u16string>> pick_file(const FileDialogRequest& request) override;
    std::optional<std::u16string> package_family_name() override;
    SysResult<StartupTaskState> startup_task(std::u16string_view id, StartupTaskOp op) override;
    SysResult<std::string> protect(const std::string& bytes) override;
    SysResult<std::string> unprotect(const std::string& blob) override;
    bool play_sound(std::u16string_view path) override;
    SysResult<std::optional<std::uint32_t>> write_minidump(std::u16string_view path) override;

private:
    SimDesktop::State& s_;
};

struct SimUiaTree;  // sim_uia.cpp
std::shared_ptr<SimUiaTree> sim_make_uia_tree(SimDesktop::State& s);

struct SimRegValue {
    bool is_dword = false;
    std::u16string text;
    std::uint32_t dword = 0;
};

struct SimDesktop::State {
    State();

    // The desktop lock: everything below that is not atomic or a thread queue. Never held
    // while a hook procedure runs or while the pipeline waits for one.
    mutable std::mutex m;

    std::map<Pid, SimProcess> procs;
    std::map<Tid, SimGuiThread> gui_threads;
    std::map<Hwnd, SimWindow> windows;
    Hwnd foreground = 0;
    Hwnd next_hwnd = 0x10010;
    int small_icon_width = 16;
    Pid next_pid = 1000;
    Tid next_gui_tid = 0x1000;
    Pid shell_pid = 0;
    Pid self_pid = 0;
    std::map<Tid, Hkl> real_thread_layouts;
    std::vector<Hkl> installed_layouts{kUs, kRu};

    // Key state as the system keeps it after each delivered event.
    bool key_down[256] = {};
    bool caps_on = false;

    // The raw input queue and its thread.
    std::deque<SimRawEvent> fifo;
    bool in_flight = false;
    bool stopping = false;
    std::shared_ptr<SimHookRequest> waiting;  // the hook call the pipeline waits for
    std::condition_variable fifo_cv;
    std::condition_variable idle_cv;
    std::thread raw_thread;

    std::vector<SimHook> hooks;  // the most recently installed first
    HookId next_hook = 0x7001;
    std::map<Tid, std::shared_ptr<SimThreadQueue>> queues;
    std::chrono::milliseconds hook_timeout{1000};
    std::uint32_t removal_after = 0;
    std::uint32_t overruns = 0;
    std::optional<std::uint32_t> send_limit;
    // Another program's hook in front of ours: its time per keyboard event, and a longer
    // stall every so many events after which the keys queued meanwhile come in a burst.
    std::chrono::microseconds chain_delay{0};
    std::uint32_t chain_stall_every = 0;
    std::chrono::microseconds chain_stall{0};
    std::uint64_t chain_events = 0;
    std::chrono::microseconds once_stall{0};  // once, on the next key event (injected only: below)
    bool once_stall_injected = false;

    // Records.
    std::vector<SimHookCall> hook_calls;
    std::vector<SimSend> sends;
    std::vector<SimPost> posts;
    std::vector<SimLayoutLoad> layout_loads;

    // The clock: real time plus an offset; frozen, only the offset moves it.
    std::atomic<std::int64_t> offset_ns{0};
    std::atomic<bool> frozen{false};
    std::atomic<std::int64_t> frozen_at_ns{0};
    // The local time (milliseconds of the civil calendar since 1970) at a moment of the
    // clock; atomics, so that a fault report can read the time with the lock held.
    std::atomic<std::int64_t> local_base_ms{0};
    std::atomic<std::int64_t> local_base_at_ns{0};
    std::map<std::u16string, std::u16string> env;

    // Clipboard: formats in the order they were set, the thread that has it open, the
    // window it was opened with, the owner since the last EmptyClipboard.
    std::vector<std::pair<std::uint32_t, std::string>> clip_formats;
    Tid clip_opener = 0;
    Hwnd clip_open_window = 0;
    Hwnd clip_owner = 0;
    std::uint32_t clip_seq = 1;
    std::chrono::steady_clock::time_point clip_held_until{};  // another program has it open
    std::uint32_t clip_open_failures = 0;
    bool clip_emptied_without_owner = false;  // in the current opening
    Hwnd clip_window = 0;  // the program's message-only window, once made
    bool clip_window_fails = false;

    // Registry (HKEY_CURRENT_USER): key path -> value name -> value; keys that refuse.
    std::map<std::u16string, std::map<std::u16string, SimRegValue>> registry;
    std::set<std::u16string> registry_denied;
    std::vector<std::u16string> shell_calls;
    SimServiceScript script;
    std::condition_variable script_cv;  // a change of the script
    int stalled_calls = 0;              // startup-task calls waiting for the script
    bool closing = false;               // the desktop is going: stalled calls return
    std::vector<FileDialogRequest> pick_requests;

    // Monitors (empty: one 1920 × 1080 monitor with a 40-pixel taskbar) and the UI
    // Automation view.
    std::vector<SimMonitor> monitors;
    std::shared_ptr<SimUiaTree> uia_tree;

    SimOs os{*this};
    SimInput input{*this};
    SimDesktopCalls desktop{*this};
    SimEdit edit{*this};
    SimUia uia{*this};
    SimClipboard clipboard{*this};
    SimServices services{*this};

    // Target applications that handle their fields' keys themselves (sim_target_app.cpp).
    std::vector<SimTargetApp*> target_apps;

    // Helpers; the callers hold `m`.
    SimWindow* find(Hwnd h);
    const SimWindow* find(Hwnd h) const;
    Hwnd top_of(Hwnd h) const;
    std::int64_t clock_ns() const;
    void enqueue(SimRawEvent event);
    void raw_loop();
    void deliver(const SimRawEvent& event);
    void deliver_key(const KeyHookRecord& key, bool unicode);
    void apply_key_state(const KeyHookRecord& key);
    bool shift_down() const;
    bool ctrl_down() const;
    bool alt_down() const;
    void state_bytes(std::uint8_t (&state)[256]) const;
};

// The calling real thread's id in the simulation (stable for the thread's life).
Tid sim_real_thread_id();

// Desktops alive in the process, so that a thread's end removes its hooks from them as
// Windows removes the hooks of a thread that exits.
void sim_register_desktop(SimDesktop::State* s);
void sim_unregister_desktop(SimDesktop::State* s);
// Called on a thread that installs a hook: arranges the removal at its end.
void sim_watch_thread_exit();

// A delivered key for a field that a target application handles on its own thread:
// true when the application took it (the caller holds the lock).
bool sim_target_app_key(SimDesktop::State& s, Hwnd field, const KeyHookRecord& key);
// Every target application in the window's top-level window has handled the keys it
// was given (the caller holds the lock).
bool sim_target_apps_quiet(SimDesktop::State& s, Hwnd window);

// Lets every stalled service call return and waits until they have (the destructor).
void sim_close_services(SimDesktop::State& s);

// Field editing as a delivered key or character does it (the caller holds the lock).
void sim_field_type_char(SimField& f, char16_t c, bool multiline);
void sim_field_key(SimField& f, std::uint32_t vk, bool shift, bool ctrl, bool multiline);

}  // namespace vl::sys
