// The low-level keyboard and mouse hook procedures, the hook-side decisions at
// Backspace, Tab and Enter, and the correction switch. Everything here runs on the hook
// thread while the system waits for the verdict, so every wait is short and bounded and
// no log line is written here: the engine thread writes them afterwards.
#pragma once

#include <cstdint>
#include <string>

#include "vl-win/src/runtime.h"
#include "vl-win/src/sys/input.h"

namespace vl::win {

// Modifier bits of the hook's mask: left/right Shift 1/2, Ctrl 4/8, Alt 16/32, Win 64/128.
inline constexpr std::uint32_t kShiftBits = 1 | 2, kCtrlBits = 4 | 8, kAltBits = 16 | 32, kWinBits = 64 | 128;

// Longest wait for the engine lock at Backspace, Tab and Enter, and longest hold of
// input before the hook ends it by itself.
inline constexpr std::uint64_t kHookLockWaitMs = 50;
inline constexpr std::uint64_t kHoldLimitMs = 5000;

// The hook procedures of the registered Runtime: true swallows the event. Until a
// Runtime is registered every event passes.
bool keyboard_hook(int code, const sys::KeyHookRecord& record);
bool mouse_hook(int code, const sys::MouseHookRecord& record);
bool keyboard_hook_for(Runtime& runtime, int code, const sys::KeyHookRecord& record);
void mouse_hook_for(Runtime& runtime, int code, const sys::MouseHookRecord& record);

// The bit of a modifier key (0 for other keys).
std::uint32_t modifier_bit(std::uint32_t vk);
// The text the key types on the foreground window's layout with the mask's modifiers.
std::string key_text(std::uint32_t vk, std::uint32_t scan, std::uint32_t mask);
// The modifier bits of the keys the system reports down now.
std::uint32_t modifier_mask();
// Whether the press matches the chord with the hook's modifier mask.
bool chord_matches(std::uint64_t chord, std::uint32_t vk, std::uint32_t mask);

// The hotkey action a press makes with the modifier mask: the selection keys, then the
// correction switch and fix_word (the voice chords are the hook's own business).
enum class ChordAction : std::uint8_t { none, translate, proofread, toggle_correction, fix_word };
ChordAction chord_action(const HotkeyChords& chords, std::uint32_t vk, std::uint32_t mask);
// The action of a held key, matched with the modifiers of its press; none for a key
// that is no chord, a modifier, a key down or up, or a key already looked at.
ChordAction held_chord_action(Runtime& runtime, const HeldKey& key);
// Carries the action out as the hook does at a press.
void run_chord_action(Runtime& runtime, ChordAction action);

// A hook record's time stamp on the runtime's clock: now less the time since the system
// stamped the event; now for a stamp of 0 or one that is not from the last minute.
std::uint64_t event_time_ms(const Runtime& runtime, std::uint32_t stamp);

// Swaps the correction switch; a change resets the tracker, is logged and announced.
void set_enabled(Runtime& runtime, bool on);

// Waits (at most 60 ms) until the engine thread is idle with an empty queue; answers
// true when it ended early because input became held.
bool wait_engine_idle(Runtime& runtime, bool replay = false);

// The decisions, taken with the engine lock held by the caller.
struct BreakAnswer {
    bool hold = false;
    bool brk = false;
};
BreakAnswer decide_enter(Runtime& runtime, bool no_command_modifier);
BreakAnswer decide_tab(Runtime& runtime);
bool decide_shift_enter(Runtime& runtime);
bool decide_backspace(Runtime& runtime, std::uint64_t now);

// A correction.log code made on the hook thread, written by the engine thread.
void defer_correction(Runtime& runtime, std::string code);
void defer_line(Runtime& runtime, HookLogLine line);
// Writes the deferred lines (engine thread, engine lock not held).
void write_hook_logs(Runtime& runtime);

}  // namespace vl::win
