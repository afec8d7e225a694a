// The text of the focused field: read before the caret, replaced in place, and the
// confirmation that typed keys arrived. Edit and RichEdit controls answer window
// messages; every other field goes through UI Automation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vl-core/src/platform.h"

namespace vl::win {

inline constexpr std::size_t kEditTextLimit = 65534;

// Up to n characters before the caret of the field's control (line breaks as LF); a
// field that is not an Edit control is read through UI Automation.
std::optional<std::string> read_before_caret(const FocusedField& field, std::size_t n);
std::optional<std::string> edit_read_before_caret(WindowHandle control, std::size_t n);

// Replaces `removed` (ending at the caret) by `inserted`, touching only the part where
// they differ. Success, or "unavailable", "large", "selection", "mismatch".
EditResult edit_replace_range(WindowHandle control, std::string_view removed, std::string_view inserted);

// UTF-16 units of the first k characters.
std::size_t utf16_len_of_chars(const std::u32string& chars, std::size_t k);

}  // namespace vl::win
