#include "vl-core/src/platform.h"

namespace vl {

std::string_view edit_key_name(EditKey key) noexcept {
    static constexpr std::string_view names[kEditKeyCount] = {
        "Backspace", "Enter", "Tab", "Left", "Right", "Up", "Down", "Home",
        "End", "Delete", "Insert", "PageUp", "PageDown", "Escape", "NewLine"};
    auto i = static_cast<std::size_t>(key);
    return i < kEditKeyCount ? names[i] : std::string_view{"?"};
}

std::string_view edit_kind_name(EditKind kind) noexcept {
    switch (kind) {
        case EditKind::word: return "word";
        case EditKind::dict: return "dict";
        case EditKind::undo: return "undo";
        case EditKind::own: return "own";
        case EditKind::pro: return "pro";
    }
    return "word";
}

}  // namespace vl
