// Which field has the keyboard focus and what it is: the focused window pair, the
// field's identity text, and the tests the focus judgement asks of the field and its
// process (private field, password Edit, integrity level, executable name, descent).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "vl-core/src/platform.h"
#include "vl-win/src/private_field.h"
#include "vl-win/src/process_tree.h"
#include "vl-win/src/sys/types.h"

namespace vl::win {

// The foreground window and its focused control; a focus on the top-level window itself
// keeps the tracked child control while it is still a child of that window.
WindowPair focused_window(const FocusedField& field);

// "{top}|{control}", both as 0x and lowercase hexadecimal digits.
std::string field_identity(WindowHandle top, WindowHandle control);

// The class name as returned (empty when unreadable), and lowercased (ASCII and beyond).
std::u16string class_name_of(WindowHandle window);
std::string lower_class_name(WindowHandle window);

// An Edit-like control (class holding "edit") with the password style.
bool is_password_edit(WindowHandle control);
std::optional<std::uint32_t> integrity_level(sys::Pid pid);
// Read once per process.
std::optional<std::uint32_t> own_integrity_level();
// The process that owns the window (0 when none).
sys::Pid window_process(WindowHandle window);

}  // namespace vl::win
