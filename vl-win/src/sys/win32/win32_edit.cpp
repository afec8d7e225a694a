// The Edit messages, each one SendMessageTimeoutW with SMTO_ABORTIFHUNG and a 300 ms
// limit; a zero return answers nothing.
#include <windows.h>

#include <vector>

#include "vl-win/src/sys/win32/win32_backend.h"

namespace vl::sys {
namespace {

std::optional<DWORD_PTR> send(Hwnd control, UINT message, WPARAM wparam, LPARAM lparam) {
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(reinterpret_cast<HWND>(control), message, wparam, lparam, SMTO_ABORTIFHUNG,
                             kEditMessageTimeoutMs, &result))
        return std::nullopt;
    return result;
}

}  // namespace

std::optional<std::size_t> Win32Edit::text_length(Hwnd control) {
    const auto r = send(control, WM_GETTEXTLENGTH, 0, 0);
    if (!r) return std::nullopt;
    return static_cast<std::size_t>(*r);
}

std::optional<EditSelection> Win32Edit::selection(Hwnd control) {
    const auto r = send(control, EM_GETSEL, 0, 0);
    if (!r) return std::nullopt;
    return EditSelection{static_cast<std::uint16_t>(*r & 0xFFFF), static_cast<std::uint16_t>((*r >> 16) & 0xFFFF)};
}

std::optional<std::u16string> Win32Edit::text(Hwnd control, std::size_t capacity) {
    std::vector<wchar_t> buf(capacity + 1, 0);
    const auto r = send(control, WM_GETTEXT, capacity, reinterpret_cast<LPARAM>(buf.data()));
    if (!r) return std::nullopt;
    const std::size_t n = std::min<std::size_t>(*r, capacity);
    return std::u16string(reinterpret_cast<const char16_t*>(buf.data()), n);
}

bool Win32Edit::set_selection(Hwnd control, std::size_t start, std::size_t end) {
    return send(control, EM_SETSEL, start, static_cast<LPARAM>(end)).has_value();
}

bool Win32Edit::replace_selection(Hwnd control, std::u16string_view text, bool can_undo) {
    std::wstring s(text.begin(), text.end());
    return send(control, EM_REPLACESEL, can_undo ? TRUE : FALSE, reinterpret_cast<LPARAM>(s.c_str())).has_value();
}

}  // namespace vl::sys
