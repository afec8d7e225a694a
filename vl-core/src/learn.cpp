#include "vl-core/src/learn.h"

#include <cstddef>
#include <limits>
#include <optional>

#include "vl-core/src/keyboard.h"
#include "vl-core/src/plan.h"
#include "vl-core/src/text.h"

namespace vl {

namespace {

constexpr std::size_t kShortestPairWord = 3;
constexpr std::size_t kShortestUserWord = 4;

bool letters_word(std::string_view w, std::size_t shortest) noexcept {
    return char_count(w) >= shortest && is_all_letters(w);
}

// Calls f(line) for each line cut at line feeds; a carriage return before a line feed
// goes with it.
template <class F>
void for_each_line(std::string_view text, F&& f) {
    while (!text.empty()) {
        const std::size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        f(line);
        if (lf == std::string_view::npos) break;
        text.remove_prefix(lf + 1);
    }
}

// An optional "+" and decimal digits that fit 32 bits.
std::optional<std::uint32_t> read_count(std::string_view text) noexcept {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

// Words the user edited by hand or through proofreading: the third field of edit-log
// lines of kind "pro" or "own", lowercased.
TextSet edited_words(std::string_view edits_text) {
    TextSet edited;
    for_each_line(edits_text, [&](std::string_view line) {
        const std::size_t t1 = line.find('\t');
        if (t1 == std::string_view::npos) return;
        const std::size_t t2 = line.find('\t', t1 + 1);
        if (t2 == std::string_view::npos) return;
        const std::string_view kind = line.substr(t1 + 1, t2 - t1 - 1);
        if (kind != "pro" && kind != "own") return;
        const std::size_t t3 = line.find('\t', t2 + 1);
        const std::string_view word = line.substr(t2 + 1, t3 == std::string_view::npos ? std::string_view::npos : t3 - t2 - 1);
        edited.insert(to_lower(word));
    });
    return edited;
}

}  // namespace

std::uint8_t learn_pair(Engine& engine, std::string_view from, std::string_view to) {
    std::string f = to_lower(trim_white_space(from));
    std::string t = to_lower(trim_white_space(to));
    if (!letters_word(f, kShortestPairWord) || !letters_word(t, kShortestPairWord)) return kPairRefused;
    if (f == t) return kPairRefused;
    // Only a word no dictionary or user list knows can be a typo of another.
    if (word_status(engine, f) != "?") return kPairRefused;
    if (!is_known_word(engine, t)) return kPairRefused;

    if (const auto it = engine.learned_fixes.find(f); it != engine.learned_fixes.end() && it->second == t)
        return kPairRefused;
    if (const auto it = engine.pending_fixes.find(f); it != engine.pending_fixes.end() && it->second == t) {
        engine.pending_fixes.erase(it);
        engine.typo_cache.clear();
        engine.learned_fixes.insert_or_assign(std::move(f), std::move(t));
        return kPairLearned;
    }
    engine.pending_fixes.insert_or_assign(std::move(f), std::move(t));
    return kPairPending;
}

bool learn_user_word(Engine& engine, std::string_view word) {
    std::string w = to_lower(trim_white_space(word));
    if (!letters_word(w, kShortestUserWord)) return false;
    if (has_triple_letter(w)) return false;
    if (word_status(engine, w) != "?") return false;
    // A word the user has been corrected on is a typo, not a word of theirs.
    if (engine.learned_fixes.contains(w) || engine.pending_fixes.contains(w)) return false;
    engine.typo_cache.clear();
    return engine.learned_words.insert(std::move(w)).second;
}

bool forget_user_word(Engine& engine, std::string_view word) {
    const std::string w = to_lower(trim_white_space(word));
    return engine.personal_words.erase(w) > 0;
}

std::vector<std::string> learn_words_from_history(Engine& engine, std::string_view words_text,
                                                  std::string_view edits_text) {
    const TextSet edited = edited_words(edits_text);
    std::vector<std::string> added;
    for_each_line(words_text, [&](std::string_view line) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos) return;
        const std::string_view word = line.substr(0, tab);
        const std::optional<std::uint32_t> count = read_count(trim_white_space(line.substr(tab + 1)));
        if (!count || *count < 2) return;
        if (edited.contains(to_lower(word))) return;
        if (learn_user_word(engine, word)) added.emplace_back(word);
    });
    return added;
}

}  // namespace vl
