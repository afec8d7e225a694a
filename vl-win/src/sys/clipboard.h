// The clipboard: open and close, its formats and their bytes. Copying a format's data in
// or out is one operation (GetClipboardData, GlobalSize, GlobalLock, copy, GlobalUnlock;
// GlobalAlloc, GlobalLock, copy, GlobalUnlock, SetClipboardData).
#pragma once

#include <cstdint>
#include <string>

#include "vl-win/src/sys/types.h"

namespace vl::sys {

inline constexpr std::uint32_t kCfUnicodeText = 13;

class Clipboard {
public:
    virtual ~Clipboard() = default;

    // OpenClipboard(owner); fails while another opener holds it.
    virtual SysStatus open(Hwnd owner) = 0;
    // CloseClipboard.
    virtual SysStatus close() = 0;
    // EmptyClipboard (the caller becomes the owner).
    virtual SysStatus empty() = 0;
    // EnumClipboardFormats(after): the next format, 0 at the end.
    virtual std::uint32_t next_format(std::uint32_t after) = 0;
    // The bytes of one format (its whole global block).
    virtual SysResult<std::string> data(std::uint32_t format) = 0;
    // Puts bytes under a format (a block of at least one byte).
    virtual SysStatus set_data(std::uint32_t format, const std::string& bytes) = 0;
    // GetClipboardSequenceNumber.
    virtual std::uint32_t sequence_number() = 0;
};

}  // namespace vl::sys
