// Keyboard input: the low-level hooks and the thread loop that calls them, injection
// (SendInput), key state and keyboard layouts. One call of the system per operation;
// everything the runtime decides about a key stays above this layer.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vl-win/src/sys/types.h"

namespace vl::sys {

// Window messages a low-level hook sees.
inline constexpr std::uint32_t kWmKeyDown = 0x0100;
inline constexpr std::uint32_t kWmKeyUp = 0x0101;
inline constexpr std::uint32_t kWmSysKeyDown = 0x0104;
inline constexpr std::uint32_t kWmSysKeyUp = 0x0105;
inline constexpr std::uint32_t kWmLButtonDown = 0x0201;
inline constexpr std::uint32_t kWmLButtonUp = 0x0202;
inline constexpr std::uint32_t kWmRButtonDown = 0x0204;
inline constexpr std::uint32_t kWmRButtonUp = 0x0205;
inline constexpr std::uint32_t kWmMButtonDown = 0x0207;
inline constexpr std::uint32_t kWmMButtonUp = 0x0208;

// KEYEVENTF_* flags of an injected key.
inline constexpr std::uint32_t kKeyExtended = 0x0001;
inline constexpr std::uint32_t kKeyUp = 0x0002;
inline constexpr std::uint32_t kKeyUnicode = 0x0004;
inline constexpr std::uint32_t kKeyScanCode = 0x0008;

// LLKHF_* flags of a keyboard hook record.
inline constexpr std::uint32_t kLlkhfExtended = 0x01;
inline constexpr std::uint32_t kLlkhfLowerIlInjected = 0x02;
inline constexpr std::uint32_t kLlkhfInjected = 0x10;
inline constexpr std::uint32_t kLlkhfAltDown = 0x20;
inline constexpr std::uint32_t kLlkhfUp = 0x80;

// LLMHF_INJECTED of a mouse hook record.
inline constexpr std::uint32_t kLlmhfInjected = 0x01;

// Virtual keys the layer itself names.
inline constexpr std::uint16_t kVkPacket = 0xE7;
inline constexpr std::uint16_t kVkCapital = 0x14;

// MapVirtualKeyW map types.
inline constexpr std::uint32_t kMapVkToVsc = 0;
inline constexpr std::uint32_t kMapVscToVk = 1;

// LoadKeyboardLayoutW flag.
inline constexpr std::uint32_t kKlfActivate = 0x1;

// ToUnicodeEx flag: leave the keyboard's dead-key state as it is.
inline constexpr std::uint32_t kToUnicodeNoStateChange = 0x4;

// Marks the runtime puts into the extra-information word of what it injects (zero-
// extended 32-bit values): its own input, which both hooks pass untouched, and replays
// of held keys, which the keyboard hook processes and counts down.
inline constexpr std::uint64_t kOwnInputMarker = 0x564C4F57;  // "VLOW"
inline constexpr std::uint64_t kReplayMarker = 0x564C5250;    // "VLRP"
// Input marked by another program: the three values from here on pass untouched.
inline constexpr std::uint64_t kForeignMarkerFirst = 0xFFC3D44D;

// One injected keyboard event (KEYBDINPUT); time 0 lets the system stamp it, any other
// value is the event's time stamp as the hooks see it.
struct KeyInput {
    std::uint16_t vk = 0;
    std::uint16_t scan = 0;
    std::uint32_t flags = 0;
    std::uint32_t time = 0;
    std::uint64_t extra = 0;  // the whole 64-bit extra-information word
    friend bool operator==(const KeyInput&, const KeyInput&) = default;
};

// What a keyboard hook procedure is given (KBDLLHOOKSTRUCT with its message).
struct KeyHookRecord {
    std::uint32_t message = kWmKeyDown;  // kWmKeyDown, kWmKeyUp, kWmSysKeyDown, kWmSysKeyUp
    std::uint32_t vk = 0;
    std::uint32_t scan = 0;
    std::uint32_t flags = 0;  // LLKHF_*
    std::uint32_t time = 0;
    std::uint64_t extra = 0;  // the whole 64-bit extra-information word
};

// What a mouse hook procedure is given (MSLLHOOKSTRUCT with its message).
struct MouseHookRecord {
    std::uint32_t message = kWmLButtonDown;
    Point pt;
    std::uint32_t mouse_data = 0;
    std::uint32_t flags = 0;  // LLMHF_*
    std::uint32_t time = 0;
    std::uint64_t extra = 0;
};

// A hook procedure answers true to swallow the event; false passes it on (the backend
// then calls CallNextHookEx and returns its result to the system). `code` below 0 must be
// passed without processing.
using KeyboardHookProc = std::function<bool(int code, const KeyHookRecord& record)>;
using MouseHookProc = std::function<bool(int code, const MouseHookRecord& record)>;

// An installed hook (0 = none).
using HookId = std::uintptr_t;

class Input {
public:
    virtual ~Input() = default;

    // SetWindowsHookExW(WH_KEYBOARD_LL / WH_MOUSE_LL, …, GetModuleHandleW(null), 0). The
    // procedure runs on the calling thread, between the messages of its loop
    // (run_message_loop); a thread that does not run the loop stalls the input until the
    // system gives up on the hook.
    virtual SysResult<HookId> set_keyboard_hook(KeyboardHookProc proc) = 0;
    virtual SysResult<HookId> set_mouse_hook(MouseHookProc proc) = 0;
    // UnhookWindowsHookEx.
    virtual SysStatus unhook(HookId hook) = 0;

    // GetMessageW / TranslateMessage / DispatchMessageW until GetMessageW returns 0 (a
    // quit posted to this thread) or fails; answers the quit's exit code.
    virtual int run_message_loop() = 0;
    // PostThreadMessageW(thread, WM_QUIT, code, 0): ends that thread's run_message_loop.
    virtual SysStatus post_quit(Tid thread, int code) = 0;
    // GetCurrentThreadId.
    virtual Tid current_thread_id() = 0;

    // SendInput of keyboard events, in one batch: the number the system inserted (0 for
    // an empty batch or when the input was blocked).
    virtual std::uint32_t send_input(std::span<const KeyInput> inputs) = 0;

    // GetAsyncKeyState: the high bit (0x8000) is set while the key is down.
    virtual std::uint16_t async_key_state(int vk) = 0;
    // GetKeyState: the high bit for down, the low bit (1) for toggled (Caps Lock on).
    virtual std::uint16_t key_state(int vk) = 0;

    // GetKeyboardLayout of a thread (0 = the calling thread).
    virtual Hkl keyboard_layout(Tid thread) = 0;
    // GetKeyboardLayoutList: the installed layouts, in the system's order.
    virtual std::vector<Hkl> keyboard_layout_list() = 0;
    // LoadKeyboardLayoutW(klid, flags), klid as "00000419".
    virtual SysResult<Hkl> load_keyboard_layout(std::u16string_view klid, std::uint32_t flags) = 0;
    // ToUnicodeEx(vk, scan, state, buffer of `capacity` units, capacity, flags, layout):
    // the result (characters written, 0 for none, negative for a dead key); `out` gets
    // the units written.
    virtual int to_unicode(std::uint32_t vk, std::uint32_t scan, const std::uint8_t (&state)[256],
                           std::u16string& out, int capacity, std::uint32_t flags, Hkl layout) = 0;
    // MapVirtualKeyW(code, map type); 0 when there is no translation.
    virtual std::uint32_t map_virtual_key(std::uint32_t code, std::uint32_t map_type) = 0;
    // GetTickCount: the millisecond clock (wrapping at 2^32) that stamps each input event
    // as it enters the input stream, the time of a hook record.
    virtual std::uint32_t tick_count() = 0;
};

}  // namespace vl::sys
