// The simulated desktop: a small Windows that the runtime cannot tell from the real one
// where it relies on it. Processes and windows, the foreground window and each thread's
// focus, caret and keyboard layout, one input pipeline that hands every physical and
// injected event to the low-level hooks on the thread running the hook loop and then
// delivers it to the focused field, and the fields themselves (Edit, RichEdit, the slow
// RichEdit kind) answering the Edit messages. Constructing one installs it as the
// process-wide backend; destroying it puts the previous backend back.
//
//     SimDesktop d; auto w = d.window(d.process("notepad.exe"), u"Notepad");
//     auto f = d.edit(w, u"Edit"); d.focus(f); d.layout(w, kUs);
//     d.type("ghbdtn "); d.settle(); d.text(f);
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vl-win/src/sys/backend.h"

namespace vl::sys {

// One hook procedure call, as the pipeline saw it.
struct SimHookCall {
    bool keyboard = true;
    KeyHookRecord key;                // keyboard calls
    MouseHookRecord mouse;            // mouse calls
    bool swallowed = false;           // the procedure's verdict (false when it overran)
    bool overran = false;             // no verdict within the hook time-out
    std::chrono::microseconds duration{0};  // from hand-over to verdict (or give-up)
    std::chrono::nanoseconds at{0};         // the os clock at the hand-over
};

// One SendInput call.
struct SimSend {
    std::vector<KeyInput> inputs;
    std::uint32_t inserted = 0;
    Tid thread = 0;
    std::chrono::nanoseconds at{0};  // the os clock at the call
};

// One posted window message.
struct SimPost {
    Hwnd window = 0;
    std::uint32_t message = 0;
    std::uintptr_t wparam = 0;
    std::intptr_t lparam = 0;
};

// One LoadKeyboardLayoutW call.
struct SimLayoutLoad {
    std::u16string klid;
    std::uint32_t flags = 0;
    Hkl result = 0;
};

struct SimProcessOptions {
    Pid parent = 0;                                // 0: the desktop's shell process
    std::uint32_t integrity = kIntegrityMedium;    // 0: unreadable
    std::u16string folder = u"C:\\Program Files\\App";  // where the exe lives
    bool image_readable = true;
};

// One monitor: its whole rectangle, its work area (without the taskbar) and its scale
// factor (1.0 at 96 DPI).
struct SimMonitor {
    Rect rect{0, 0, 1920, 1080};
    Rect work{0, 0, 1920, 1040};
    double scale = 1.0;
};

class SimUiaView;  // sim_uia.h

struct SimWindowOptions {
    std::u16string cls = u"SimWindow";
    Hwnd owner = 0;
    std::uint32_t style = kWsVisible;
    Rect rect{100, 100, 900, 700};
};

// One scripted answer of the program picker.
struct SimPickAnswer {
    std::optional<std::u16string> path;  // the chosen file (a shortcut file is followed); nothing: cancelled
    std::u16string failed_step;          // not empty: that step fails with `code`
    std::uint32_t code = 0;
};

// How the simulated system services answer; tests change it through script_services.
struct SimServiceScript {
    std::u16string user = u"user";                 // whose keys data protection uses
    std::intptr_t shell_open_result = 42;          // ShellExecuteW's answer
    bool sound_result = true;                      // PlaySoundW's answer
    std::optional<std::u16string> package;         // the package family name; nothing: not packaged
    std::optional<StartupTaskState> startup_task;  // nothing: the package declares no such task
    bool startup_task_fails = false;               // its operations fail
    bool startup_task_stalls = false;              // its operations complete only once this is cleared
    std::optional<std::uint32_t> dump_error;       // MiniDumpWriteDump fails with this code
    std::vector<std::pair<Guid, std::u16string>> known_folders;  // besides Program Files
    std::vector<SimPickAnswer> picks;              // answered in order; none left: cancelled
    std::optional<std::u16string> exe_path;        // the running executable; nothing: the self process's
    bool exe_path_fails = false;                   // GetModuleFileNameW fails
};

class SimDesktop {
public:
    SimDesktop();
    ~SimDesktop();
    SimDesktop(const SimDesktop&) = delete;
    SimDesktop& operator=(const SimDesktop&) = delete;

    // --- building the desktop
    // A process running `exe` (a file name); its windows run on its own GUI thread.
    Pid process(std::string_view exe, SimProcessOptions options = {});
    // The program itself (the process the runtime runs in), medium integrity.
    Pid self() const;
    // A top-level window of the process.
    Hwnd window(Pid process, std::u16string_view title, SimWindowOptions options = {});
    // A field of the given class inside a window, on the window's thread: "Edit" keeps
    // line breaks as CR LF, the RichEdit classes ("RichEdit20W", "RICHEDIT50W",
    // "RichEditD2DPT") as CR. Multi-line unless `style` says otherwise.
    Hwnd edit(Hwnd parent, std::u16string_view cls, std::uint32_t style = kWsChild | kWsVisible | kEsMultiline);
    // A field seen only through UI Automation (a browser's text box): delivered keys
    // edit it, line breaks stay LF, Edit messages get the default window procedure's
    // answers. Its element and the elements around it come from uia_view().
    Hwnd browser_field(Hwnd parent, std::u16string_view cls = u"Chrome_RenderWidgetHostHWND");
    // Any other child control: Edit messages get what the default window procedure
    // answers (its empty title, a zero selection, nothing replaced).
    Hwnd control(Hwnd parent, std::u16string_view cls);
    // Brings the window's top-level ancestor to the foreground and gives the window the
    // focus of its thread (0: no foreground window).
    void focus(Hwnd window);
    // Moves only the thread's focus within the foreground window (the foreground stays).
    void focus_within(Hwnd window);
    // The keyboard layout of the window's thread.
    void layout(Hwnd window, Hkl layout);
    Hkl layout_of(Hwnd window) const;
    // The layouts the user installed, in GetKeyboardLayoutList order (US and Russian
    // unless set). Loading another layout of a known language adds it, as Windows does.
    void set_installed_layouts(std::vector<Hkl> layouts);
    std::vector<Hkl> installed_layouts() const;

    // --- fields
    // Sets a field's text (in its own line-break form) and puts the caret at `caret`
    // (npos: the end) with no selection.
    void set_text(Hwnd field, std::u16string_view text, std::size_t caret = std::u16string::npos);
    void select(Hwnd field, std::size_t start, std::size_t end);
    std::u16string text(Hwnd field) const;
    EditSelection selection(Hwnd field) const;       // as EM_GETSEL would answer it
    std::size_t caret(Hwnd field) const;             // full-width caret offset
    // A hung window: every Edit message answers nothing (SMTO_ABORTIFHUNG).
    void set_hung(Hwnd window, bool hung);
    // A window that takes this long (really) to answer each message; 300 ms or more is
    // a time-out: the message answers nothing after 300 ms.
    void set_reply_delay(Hwnd window, std::chrono::milliseconds delay);
    // Destroys a window and its children.
    void destroy(Hwnd window);
    // Number of Edit messages the field was sent.
    std::size_t edit_messages(Hwnd field) const;

    // --- monitors and UI Automation
    void set_monitors(std::vector<SimMonitor> monitors);
    std::vector<SimMonitor> monitors() const;
    // The UI Automation view of this desktop.
    SimUiaView& uia_view();

    // --- physical input (enters the pipeline like the keyboard would send it)
    // Types keys named by their characters on the US keyboard ("ghbdtn " presses G H B D
    // T N Space; capitals and shifted signs with Shift; "\n" Enter, "\t" Tab, "\b"
    // Backspace), each as a press and a release.
    void type(std::string_view keys);
    void key_down(std::uint16_t vk, bool extended = false);
    void key_up(std::uint16_t vk, bool extended = false);
    void tap(std::uint16_t vk, bool extended = false);
    // A left click (press and release) on the window (0: where the pointer is); a
    // passed press moves the focus there.
    void click(Hwnd window = 0);
    // Waits (really) until the pipeline has handed every queued event to the hooks and
    // delivered it; false when that took longer than `limit`.
    bool settle(std::chrono::milliseconds limit = std::chrono::milliseconds(10000));
    // The system's key state after the delivered events.
    bool key_is_down(std::uint16_t vk) const;
    bool caps_lock() const;

    // --- hooks
    // How long the pipeline waits for a hook procedure (the system's LowLevelHooksTimeout;
    // 1000 ms unless set). An overrun lets the event go on.
    void set_hook_timeout(std::chrono::milliseconds timeout);
    // A hook of another program in front of ours: it takes `per_event` for every keyboard
    // event (physical and injected) before ours sees it, and every `stall_every`-th event
    // (0: never) it stalls `stall` more, so the keys that queued up meanwhile reach ours
    // in a burst. Zero: no such hook.
    void set_hook_chain_delay(std::chrono::microseconds per_event, std::uint32_t stall_every = 0,
                              std::chrono::microseconds stall = std::chrono::microseconds(0));
    // That hook stalls once more, for `stall`, on the next key event it gets (with
    // `injected_only`, the next injected one: the first of a batch a program sends).
    void stall_next_key_event(std::chrono::microseconds stall, bool injected_only = false);
    // After this many overruns of one hook, the system removes it silently (0: never).
    void set_hook_removal_after(std::uint32_t overruns);
    bool keyboard_hook_installed() const;
    bool mouse_hook_installed() const;

    // --- injection knobs
    // SendInput inserts at most this many events of a batch (the rest is refused, as
    // when input is blocked); nothing: all.
    void set_send_limit(std::optional<std::uint32_t> limit);

    // --- clock
    // The os clock: follows real time plus an offset that tests move.
    void advance(std::chrono::milliseconds by);
    // Stops the clock from following real time (only advance moves it) or lets it go.
    void freeze_clock(bool frozen);
    void set_local_time(const CalendarTime& time);  // the local time now (then it runs on)
    void set_env(std::u16string_view name, std::optional<std::u16string> value);

    // --- records
    std::vector<SimHookCall> hook_calls() const;
    std::vector<SimSend> sends() const;
    std::vector<SimPost> posts() const;
    std::vector<SimLayoutLoad> layout_loads() const;
    std::uint32_t hook_overruns() const;
    std::vector<std::u16string> shell_calls() const;  // shell opens, reveals, shortcuts, sounds
    void clear_records();

    // --- clipboard, registry and services
    // Another program holds the clipboard open for this long (real time) from now.
    void hold_clipboard(std::chrono::milliseconds duration);
    std::uint32_t clipboard_open_failures() const;  // refused OpenClipboard calls
    Hwnd clipboard_owner() const;                   // set by EmptyClipboard; 0: none
    Hwnd clipboard_window() const;                  // the program's own window, once made
    void fail_clipboard_window(bool fail);          // it cannot be made
    // Registry values under HKEY_CURRENT_USER; a denied key's values can be read, but it
    // cannot be written or opened to enumerate its subkeys (ERROR_ACCESS_DENIED).
    void set_registry_string(std::u16string_view key, std::u16string_view value, std::u16string_view text);
    std::optional<std::uint32_t> registry_dword(std::u16string_view key, std::u16string_view value) const;
    void deny_registry(std::u16string_view key, bool deny);
    void script_services(const std::function<void(SimServiceScript&)>& change);
    std::vector<FileDialogRequest> pick_requests() const;
    // --- our own windows as the system sees them
    bool visible(Hwnd window) const;
    std::int32_t ex_style(Hwnd window) const;
    bool topmost(Hwnd window) const;
    Rect rect(Hwnd window) const;
    void set_rect(Hwnd window, Rect rect);
    // GetSystemMetrics(SM_CXSMICON): 16 at 100 % display scale.
    void set_small_icon_width(int pixels);

    // The process-wide services this desktop implements.
    Backend backend() const;

    struct State;  // internal

private:
    friend class SimTargetApp;
    std::unique_ptr<State> s_;
    Backend previous_{};
};

// The simulated layouts' own key tables (written apart from the engine's): the text a
// key gives on the layout with the modifiers of `state` (Shift, Ctrl, Alt, Caps Lock).
std::u16string sim_key_text(Hkl layout, std::uint32_t vk, const std::uint8_t (&state)[256]);

}  // namespace vl::sys
