// Every text the native side shows (tray, pill notices, result window, translation
// failures, uptime units), in Russian and English. "{}" marks where the caller puts a
// value in. Key prefixes say where a text is used: "tray.", "pill.", "result.", "tr.",
// "unit.".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vl {

struct TextRow {
    std::string_view key;
    std::string_view ru;
    std::string_view en;
};

inline constexpr std::size_t kTextTableRows = 69;
extern const TextRow TEXT_TABLE[kTextTableRows];

// The row's English text when lang is exactly "en", its Russian text for any other
// language text; "" when no key matches exactly.
std::string_view lookup_text(std::string_view lang, std::string_view key) noexcept;

// `text` with every "{}" replaced by `value`.
std::string fill_text(std::string_view text, std::string_view value);

}  // namespace vl
