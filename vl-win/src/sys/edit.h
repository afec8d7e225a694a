// The Edit messages of classic Edit and RichEdit controls. Each operation is one
// SendMessageTimeoutW with SMTO_ABORTIFHUNG and a 300 ms limit; a zero return (time-out,
// hung window, failure) answers nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vl-win/src/sys/types.h"

namespace vl::sys {

inline constexpr std::uint32_t kWmGetText = 0x000D;
inline constexpr std::uint32_t kWmGetTextLength = 0x000E;
inline constexpr std::uint32_t kEmGetSel = 0x00B0;
inline constexpr std::uint32_t kEmSetSel = 0x00B1;
inline constexpr std::uint32_t kEmReplaceSel = 0x00C2;

// The limit of each message, in milliseconds.
inline constexpr std::uint32_t kEditMessageTimeoutMs = 300;

// EM_GETSEL's result read as two 16-bit words: the low word the start, the high word
// the end of the selection (the caret).
struct EditSelection {
    std::uint16_t start = 0;
    std::uint16_t end = 0;
    friend bool operator==(const EditSelection&, const EditSelection&) = default;
};

class Edit {
public:
    virtual ~Edit() = default;

    // WM_GETTEXTLENGTH: the text's length in UTF-16 units.
    virtual std::optional<std::size_t> text_length(Hwnd control) = 0;
    // EM_GETSEL.
    virtual std::optional<EditSelection> selection(Hwnd control) = 0;
    // WM_GETTEXT with wParam = capacity (terminating zero included): the units copied.
    virtual std::optional<std::u16string> text(Hwnd control, std::size_t capacity) = 0;
    // EM_SETSEL(start, end), UTF-16 unit offsets.
    virtual bool set_selection(Hwnd control, std::size_t start, std::size_t end) = 0;
    // EM_REPLACESEL(can_undo, text as a NUL-terminated string).
    virtual bool replace_selection(Hwnd control, std::u16string_view text, bool can_undo) = 0;
};

}  // namespace vl::sys
