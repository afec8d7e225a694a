// Everything the translation worker reaches outside itself: the focused window, the
// keyboard and the clipboard, the engine queue and the activity watch, and the few
// things of the application it needs (settings, the device key, notices, the result
// window, the data folder). One interface, so that the worker is tested on the simulated
// desktop and the application hands in its own runtime and windows.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vl-app/src/settings.h"
#include "vl-core/src/platform.h"
#include "vl-win/src/clipboard.h"

namespace vl {

// One clipboard format and its bytes; the snapshot holds every memory-backed format in
// enumeration order (empty when the clipboard was empty or could not be opened).
using ClipEntry = win::ClipboardEntry;
using ClipSnapshot = win::ClipboardSnapshot;

// The foreground window and the focused control of its thread (the window itself when
// no control has the focus); both 0 without a foreground window.
struct FocusTarget {
    WindowHandle window = 0;
    WindowHandle control = 0;
    friend bool operator==(const FocusTarget&, const FocusTarget&) = default;
};

// One pill notice: kind ("info", "paused", "process", "done", "error", ...), text,
// optional hotkey chip, optional button label and the action it sends back, and how long
// it stays (0: until the next one).
struct PillNotice {
    std::string kind;
    std::string text;
    std::optional<std::string> hk;
    std::optional<std::string> action;
    std::optional<std::string> act;
    unsigned duration_ms = 0;
    friend bool operator==(const PillNotice&, const PillNotice&) = default;
};

class DesktopServices {
public:
    virtual ~DesktopServices() = default;

    // --- the desktop
    virtual FocusTarget focus_target() = 0;
    // Ctrl, Alt, left or right Win is down (Shift does not count).
    virtual bool modifiers_down() = 0;
    virtual ClipSnapshot clipboard_snapshot() = 0;
    // Nothing when the clipboard could not be opened: busy is not empty.
    virtual std::optional<ClipSnapshot> try_clipboard_snapshot() = 0;
    // Empties the clipboard and puts every entry back; false for an empty snapshot.
    virtual bool clipboard_restore(const ClipSnapshot& snapshot) = 0;
    // The clipboard's Unicode text as UTF-8; nothing without text or when it did not open.
    virtual std::optional<std::string> clipboard_text() = 0;
    virtual bool set_clipboard_text(std::string_view text) = 0;
    virtual std::uint32_t clipboard_sequence() = 0;
    // Ctrl+key ('C', 'A' or 'V') as the program's own input, with the user's Alt, Win
    // and Shift let go first; does not wait for the application.
    virtual bool send_ctrl_key(char key) = 0;
    // The program of `window` has handled the input sent to it so far: a round trip to
    // the window came back within `limit`. False while it is busy or hung; true for no
    // window at all.
    virtual bool input_handled(WindowHandle window, std::chrono::milliseconds limit) = 0;
    // What the clipboard holds now was put there by the program of `window` (its owner
    // is a window of the same process).
    virtual bool copied_by(WindowHandle window) = 0;
    // The clock the worker's waits and timers run on.
    virtual std::chrono::nanoseconds now() = 0;

    // --- the runtime
    // The program itself has put the text at the caret.
    virtual void note_inserted_text(std::string_view text) = 0;
    // The typing tracker forgets its context (InputEvent::Reset on the engine queue).
    virtual void reset_tracker() = 0;
    // Sets (true) or clears the activity watch's translation bit, leaving the others.
    virtual void watch_activity(bool on) = 0;
    // A dictation or voice note is recording or finishing: it may still type into the field.
    virtual bool dictation_live() = 0;

    // --- the application
    virtual Settings settings_snapshot() = 0;
    // The clear device key of its stored form; empty when there is none or it cannot be
    // read back.
    virtual std::string unprotect_key(std::string_view stored) = 0;
    // Signs out when the stored key is still `stored` (the account record goes, the
    // pages learn of it); true when it was cleared by this call.
    virtual bool reject_device_key(std::string_view stored) = 0;
    virtual void show_pill(const PillNotice& notice) = 0;
    virtual void show_result(std::string_view title, std::string_view lead, std::string_view text) = 0;
    virtual std::filesystem::path data_dir() = 0;
};

}  // namespace vl
