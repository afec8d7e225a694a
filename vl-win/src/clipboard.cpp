#include "vl-win/src/clipboard.h"

#include <algorithm>
#include <thread>

#include "vl-win/src/sys/backend.h"
#include "vl-win/src/utf16.h"

namespace vl::win {
namespace {

// CF_BITMAP, CF_METAFILEPICT, CF_PALETTE, CF_ENHMETAFILE, CF_OWNERDISPLAY and the
// CF_DSP… kinds: handles that are not global memory blocks.
constexpr std::uint32_t kNeverSaved[] = {2, 3, 9, 14, 128, 130, 131, 142};

constexpr int kOpenTries = 25;
constexpr auto kOpenRetryGap = std::chrono::milliseconds(10);

// Opens the clipboard with the program's own window as the owner of what it puts there
// (no owner only when that window cannot be made).
bool open_clipboard() {
    sys::Clipboard& c = sys::clipboard();
    const sys::SysResult<sys::Hwnd> owner = c.owner_window();
    const sys::Hwnd window = owner.ok() ? owner.value() : 0;
    for (int i = 0; i < kOpenTries; ++i) {
        if (c.open(window).ok()) return true;
        std::this_thread::sleep_for(kOpenRetryGap);
    }
    return false;
}

void close_clipboard() { (void)sys::clipboard().close(); }

}  // namespace

ClipboardSnapshot clipboard_snapshot() { return try_clipboard_snapshot().value_or(ClipboardSnapshot{}); }

std::optional<ClipboardSnapshot> try_clipboard_snapshot() {
    ClipboardSnapshot out;
    if (!open_clipboard()) return std::nullopt;
    sys::Clipboard& c = sys::clipboard();
    for (std::uint32_t format = c.next_format(0); format != 0; format = c.next_format(format)) {
        if (std::find(std::begin(kNeverSaved), std::end(kNeverSaved), format) != std::end(kNeverSaved)) continue;
        sys::SysResult<std::string> bytes = c.data(format);
        if (!bytes.ok()) continue;
        out.push_back(ClipboardEntry{format, std::move(bytes).value()});
    }
    close_clipboard();
    return out;
}

std::optional<std::string> clipboard_text() {
    if (!open_clipboard()) return std::nullopt;
    sys::SysResult<std::string> bytes = sys::clipboard().data(sys::kCfUnicodeText);
    close_clipboard();
    if (!bytes.ok()) return std::nullopt;
    const std::string& b = bytes.value();
    std::u16string units;
    for (std::size_t i = 0; i + 1 < b.size(); i += 2) {
        const auto unit = static_cast<char16_t>(static_cast<unsigned char>(b[i]) |
                                                (static_cast<unsigned char>(b[i + 1]) << 8));
        if (unit == 0) break;
        units.push_back(unit);
    }
    return utf8_from_utf16(units);
}

bool clipboard_restore(const ClipboardSnapshot& snapshot) {
    if (snapshot.empty()) return false;
    if (!open_clipboard()) return false;
    sys::Clipboard& c = sys::clipboard();
    (void)c.empty();
    bool all = true;
    for (const ClipboardEntry& e : snapshot) {
        if (!c.set_data(e.format, e.data).ok()) {
            all = false;  // what was set so far stays
            break;
        }
    }
    close_clipboard();
    return all;
}

bool set_clipboard_text(std::string_view text, bool temporary) {
    std::string data;
    for (char16_t unit : utf16_units(text)) {
        data.push_back(static_cast<char>(unit & 0xFF));
        data.push_back(static_cast<char>(unit >> 8));
    }
    data.append(2, '\0');
    if (!open_clipboard()) return false;
    sys::Clipboard& c = sys::clipboard();
    (void)c.empty();
    const bool set = c.set_data(sys::kCfUnicodeText, data).ok();
    if (set && temporary) (void)c.mark_temporary();
    close_clipboard();
    return set;
}

}  // namespace vl::win
