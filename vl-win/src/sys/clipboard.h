// The clipboard: open and close, its formats and their bytes. Copying a format's data in
// or out is one operation (GetClipboardData, GlobalSize, GlobalLock, copy, GlobalUnlock;
// GlobalAlloc, GlobalLock, copy, GlobalUnlock, SetClipboardData, and GlobalFree of a
// block the clipboard did not take).
#pragma once

#include <cstdint>
#include <string>

#include "vl-win/src/sys/types.h"

namespace vl::sys {

inline constexpr std::uint32_t kCfUnicodeText = 13;

class Clipboard {
public:
    virtual ~Clipboard() = default;

    // A message-only window of the program that owns what it puts on the clipboard:
    // made at the first call on a thread that keeps it for the process's life; the same
    // window afterwards, or the error of making it.
    virtual SysResult<Hwnd> owner_window() = 0;
    // OpenClipboard(owner); fails while another opener holds it.
    virtual SysStatus open(Hwnd owner) = 0;
    // CloseClipboard.
    virtual SysStatus close() = 0;
    // EmptyClipboard (the window that opened it becomes the owner).
    virtual SysStatus empty() = 0;
    // EnumClipboardFormats(after): the next format, 0 at the end.
    virtual std::uint32_t next_format(std::uint32_t after) = 0;
    // The bytes of one format (its whole global block).
    virtual SysResult<std::string> data(std::uint32_t format) = 0;
    // Puts bytes under a format (a block of at least one byte); a block that could not
    // be set is freed.
    virtual SysStatus set_data(std::uint32_t format, const std::string& bytes) = 0;
    // GetClipboardSequenceNumber.
    virtual std::uint32_t sequence_number() = 0;
    // GetClipboardOwner: the window that emptied the clipboard last (0: none).
    virtual Hwnd current_owner() = 0;
    // Marks what the open clipboard holds now as the program's temporary content, which
    // clipboard history and cloud sync leave out: the registered formats
    // "ExcludeClipboardContentFromMonitorProcessing" (any bytes) and
    // "CanIncludeInClipboardHistory" (DWORD 0). Nothing to do where there is no history.
    virtual SysStatus mark_temporary() { return {}; }
};

}  // namespace vl::sys
