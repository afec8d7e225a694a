// Every keystroke the runtime types: the batch of a correction or an inserted text, one
// SendInput per batch, a single tap, a clean Ctrl shortcut whatever the user holds, and
// the keyboard layout that follows a corrected text. Each event carries the own-input
// marker so the runtime's own hooks let it pass.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "vl-win/src/runtime_os.h"
#include "vl-win/src/sys/types.h"

namespace vl::win {

// Backspace taps, then the text one UTF-16 unit at a time (Tab, Enter and U+2028 as
// real keys, CR and other control characters left out), then an Enter when asked.
std::vector<KeyInput> type_text_batch(std::size_t backspaces, std::string_view text, bool final_enter);

// One SendInput of the records: how many went in (0 for none).
std::uint32_t send_inputs(const std::vector<KeyInput>& records);

// A press and release of the key; true when both went in.
bool tap_key(std::uint16_t vk);

// Ctrl+key with the user's Alt, Win and Shift released first (they stay released).
bool send_ctrl_key(std::uint16_t vk);

// Sends a batch that types text. A Ctrl, Alt or Win key that is down (a chord still held,
// or pressed just before the batch) would make its keys commands: Ctrl+Backspace erases
// a word or types a box. Those keys are lifted first and pressed again after the batch.
// Returns how many of the batch's own records went in.
std::size_t send_typing_batch(const std::vector<KeyInput>& batch);

// The layout for the text: "00000419" when it holds a Russian letter, else "00000409".
std::u16string_view layout_id_for(std::string_view text);

// The layout the field should switch to for the text: the window's own when its
// language matches, else the first installed layout of that language, else the one
// loaded by its identifier (0 when that fails).
sys::Hkl layout_for_text(std::string_view text, sys::Hwnd top);

// Asks the window (and the focused control, when another window) to take that layout.
void switch_layout_for(std::string_view text, sys::Hwnd top, sys::Hwnd control);

}  // namespace vl::win
