#include "vl-core/src/platform.h"

namespace vl {

std::string_view edit_key_name(EditKey key) noexcept {
    static constexpr std::string_view names[kEditKeyCount] = {
        "Backspace", "Enter", "Tab", "Left", "Right", "Up", "Down", "Home",
        "End", "Delete", "Insert", "PageUp", "PageDown", "Escape", "NewLine"};
    auto i = static_cast<std::size_t>(key);
    return i < kEditKeyCount ? names[i] : std::string_view{"?"};
}

namespace {

// Class names are ASCII; comparing them ASCII-case-insensitively is lowercasing them.
bool starts_with_lowered(std::string_view text, std::string_view lowered_prefix) noexcept {
    if (text.size() < lowered_prefix.size()) return false;
    for (std::size_t i = 0; i < lowered_prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lowered_prefix[i]) return false;
    }
    return true;
}

}  // namespace

bool is_slow_control_class(std::string_view class_name) noexcept {
    return starts_with_lowered(class_name, "richeditd2dpt");
}

bool is_edit_control_class(std::string_view class_name) noexcept {
    return (class_name.size() == 4 && starts_with_lowered(class_name, "edit")) ||
           starts_with_lowered(class_name, "richedit");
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
