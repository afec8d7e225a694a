#include "vl-core/src/engine.h"

#include "vl-core/src/text.h"

namespace vl {

// ---------------------------------------------------------------------------------------
// Options

std::string_view level_name(CorrectionLevel level) noexcept {
    switch (level) {
        case CorrectionLevel::light: return "light";
        case CorrectionLevel::max: return "max";
        case CorrectionLevel::medium: break;
    }
    return "medium";
}

CorrectionLevel level_from_name(std::string_view name) noexcept {
    if (name == "light") return CorrectionLevel::light;
    if (name == "max") return CorrectionLevel::max;
    return CorrectionLevel::medium;
}

std::uint32_t pack_options(const CorrectionOptions& o) noexcept {
    return static_cast<std::uint32_t>(o.layout) | static_cast<std::uint32_t>(o.typos) << 8 |
           static_cast<std::uint32_t>(o.capital) << 16 | static_cast<std::uint32_t>(o.level) << 24;
}

CorrectionOptions unpack_options(std::uint32_t packed) noexcept {
    CorrectionOptions o;
    o.layout = (packed & 0xFF) != 0;
    o.typos = ((packed >> 8) & 0xFF) != 0;
    o.capital = ((packed >> 16) & 0xFF) != 0;
    const std::uint32_t level = packed >> 24;
    o.level = level <= 2 ? static_cast<CorrectionLevel>(level) : CorrectionLevel::medium;
    return o;
}

void set_options(Engine& engine, std::uint32_t packed) {
    engine.options = unpack_options(packed);
    engine.typo_cache.clear();
}

// ---------------------------------------------------------------------------------------
// Typo cache

std::string typo_cache_key(CorrectionLevel level, bool russian, std::string_view word) {
    const std::string_view name = level_name(level);
    std::string key;
    key.reserve(name.size() + 4 + word.size());
    key.append(name);
    key.append(russian ? " ru " : " en ");
    key.append(word);
    return key;
}

TypoCache::TypoCache(TypoCache&& other) noexcept {
    std::lock_guard guard(other.lock);
    entries = std::move(other.entries);
    other.entries.clear();
}

TypoCache& TypoCache::operator=(TypoCache&& other) noexcept {
    if (this != &other) {
        std::scoped_lock guard(lock, other.lock);
        entries = std::move(other.entries);
        other.entries.clear();
    }
    return *this;
}

std::optional<std::optional<TypoSuggestion>> TypoCache::lookup(std::string_view key) const {
    std::lock_guard guard(lock);
    if (auto it = entries.find(key); it != entries.end()) return it->second;
    return std::nullopt;
}

void TypoCache::store(std::string key, std::optional<TypoSuggestion> answer) const {
    std::lock_guard guard(lock);
    if (entries.size() >= kCapacity) entries.clear();
    entries.insert_or_assign(std::move(key), std::move(answer));
}

void TypoCache::clear() const {
    std::lock_guard guard(lock);
    entries.clear();
}

std::size_t TypoCache::size() const {
    std::lock_guard guard(lock);
    return entries.size();
}

// ---------------------------------------------------------------------------------------
// Lookups. The *_lowered helpers take a word already passed through to_lower.

namespace {

bool user_word_lowered(const Engine& e, std::string_view w) {
    if (w.empty()) return false;
    if (e.learned_words.contains(w)) return true;
    for (const std::string& p : e.personal_words)
        if (same_stem(w, p)) return true;
    return false;
}

bool english_word_lowered(const Engine& e, std::string_view w) {
    if (w.empty()) return false;
    if (e.en_words.size() >= 1000) return e.en_words.contains(w);
    return e.en_ranks.contains(w);
}

// Appends the UTF-8 form of a letter (ASCII, "^", "$" or Cyrillic U+0430..U+044F).
std::size_t put_char(char* out, char32_t c) noexcept {
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
}

}  // namespace

bool is_known_word(const Engine& engine, std::string_view word) {
    const LowerWord lw(word);
    const std::string_view w = lw.view();
    if (engine.ru_words.contains(w)) return true;
    if (engine.en_words.contains(w)) return true;
    if (engine.forms && forms_rank(*engine.forms, w) >= 0) return true;
    if (user_word_lowered(engine, w)) return true;
    if (is_russian_word(engine, w)) return true;
    return !w.empty() && engine.en_ranks.contains(w);
}

bool is_english_word(const Engine& engine, std::string_view word) {
    const LowerWord lw(word);
    return english_word_lowered(engine, lw.view());
}

bool is_russian_word(const Engine& engine, std::string_view word) {
    const LowerWord lw(word, true);
    return !lw.view().empty() && engine.ru_ranks.contains(lw.view());
}

bool in_english_ranks(const Engine& engine, std::string_view word) {
    const LowerWord lw(word);
    return !lw.view().empty() && engine.en_ranks.contains(lw.view());
}

std::uint32_t english_rank(const Engine& engine, std::string_view word) {
    const LowerWord lw(word);
    if (const std::uint32_t* r = engine.en_ranks.find(lw.view())) return *r;
    if (const std::uint32_t* r = engine.en_words.find(lw.view())) return *r;
    return kNoRank;
}

std::uint32_t russian_rank(const Engine& engine, std::string_view word) {
    const LowerWord lw(word, true);
    return engine.ru_ranks.value_or(lw.view(), kNoRank);
}

bool is_user_word(const Engine& engine, std::string_view word) {
    const LowerWord lw(word);
    return user_word_lowered(engine, lw.view());
}

bool is_known_name(const Engine& engine, std::string_view word) {
    if (word.empty()) return false;
    std::size_t pos = 0;
    const char32_t first = decode_utf8(word, pos);
    if (!is_capital_letter(first)) return false;
    std::string key;
    key.reserve(word.size());
    append_upper(key, word.substr(0, pos));
    append_lower(key, word.substr(pos));
    const RankTable& words = has_cyrillic_letter(word) ? engine.ru_words : engine.en_words;
    return words.contains(key);
}

double word_score(const Engine& engine, std::string_view word, bool russian) {
    const BigramTable& table = russian ? engine.ru_bigrams : engine.en_bigrams;
    double floor = -20.0;
    if (!table.empty()) {
        if (auto it = table.find(std::string_view("__FLOOR__")); it != table.end()) floor = it->second;
    }
    const LowerWord lw(word, russian);
    const std::string_view w = lw.view();

    auto pair_value = [&](char32_t a, char32_t b) {
        char key[4];
        std::size_t n = put_char(key, a);
        n += put_char(key + n, b);
        const auto it = table.find(std::string_view(key, n));
        return it != table.end() ? it->second : floor;
    };

    double sum = 0.0;
    std::size_t letters = 0;
    char32_t prev = U'^';
    for (char32_t c : code_points(w)) {
        const bool keep = russian ? (c >= U'\u0430' && c <= U'\u044F') : (c >= U'a' && c <= U'z');
        if (!keep) continue;
        sum += pair_value(prev, c);
        prev = c;
        ++letters;
    }
    if (letters < 2) return floor;
    sum += pair_value(prev, U'$');
    return sum / static_cast<double>(letters + 1);
}

}  // namespace vl
