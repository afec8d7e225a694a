#include "vl-core/src/proofread_state.h"

#include <algorithm>
#include <limits>

#include "vl-core/src/pro_apply.h"
#include "vl-core/src/text.h"
#include "vl-core/src/tracker_steps.h"

namespace vl {

namespace {

bool is_lead_mark(char32_t c) noexcept {
    return c == U'.' || c == U'!' || c == U'?' || c == U',' || c == U';' || c == U':';
}

bool is_word_core_char(char32_t c) noexcept {
    if (is_letter(c) || (c >= U'0' && c <= U'9')) return true;
    return is_alphabetic(c) || is_number(c);
}

// Position `from` of the current stretch and whether its real start was seen.
std::pair<std::uint64_t, bool> stretch_start(const ProofreadState& state) noexcept {
    if (state.sentence_start) return {*state.sentence_start, false};
    return {first_space_index(state), true};
}

std::uint64_t saturating_add(std::uint64_t p, std::int64_t delta) noexcept {
    if (delta < 0) {
        auto d = static_cast<std::uint64_t>(-(delta + 1)) + 1;  // no overflow at INT64_MIN
        return p > d ? p - d : 0;
    }
    auto d = static_cast<std::uint64_t>(delta);
    return p > std::numeric_limits<std::uint64_t>::max() - d ? std::numeric_limits<std::uint64_t>::max() : p + d;
}

void shift_one(std::uint64_t& p, std::uint64_t at, std::int64_t delta) noexcept {
    if (p > at) p = std::max(at, saturating_add(p, delta));
}

}  // namespace

bool is_proofread_space(char32_t c) noexcept { return is_white_space(c); }

std::uint64_t counting_words(std::u32string_view text) noexcept {
    std::uint64_t count = 0;
    bool in_word = false, counts = false;
    for (char32_t c : text) {
        if (is_proofread_space(c)) {
            if (in_word && counts) ++count;
            in_word = counts = false;
            continue;
        }
        in_word = true;
        counts = counts || is_word_core_char(c);
    }
    if (in_word && counts) ++count;
    return count;
}

bool set_proofreading_enabled(ProofreadState& state, Platform& platform, bool on) {
    if (on == state.enabled) return false;
    // A held Enter or Tab must not stay held by a state that no longer exists.
    const bool dropped = state.enter_held_since.has_value();
    if (dropped) platform.drop_held_key();
    state.tracked.clear();
    state.base = 0;
    state.sentence_start.reset();
    state.check_at.reset();
    state.enter_held_since.reset();
    state.last_applied.reset();
    state.last_checked.reset();
    state.spans.clear();
    state.in_flight.clear();
    state.answers.clear();
    state.recent_pairs.clear();
    state.last_key_at = 0;
    state.proof_edits = 0;
    state.last_eye_at = 0;
    state.held_key = 0;
    state.started = false;
    state.field_fit = false;
    state.enabled = on;
    return dropped;
}

void record_char(ProofreadState& state, Platform& platform, char32_t ch, bool at_sentence_start) {
    if (!state.enabled) return;
    std::uint64_t now = platform.now_ms();
    state.last_key_at = now;
    if (state.last_applied) state.last_applied->undoable = false;

    bool first_of_stretch;
    if (state.started) {
        first_of_stretch = state.sentence_start && *state.sentence_start == state.end_position();
    } else {
        state.started = true;
        state.tracked.clear();
        state.base = 0;
        if (at_sentence_start)
            state.sentence_start = 0;
        else
            state.sentence_start.reset();
        first_of_stretch = true;
    }

    state.tracked.push_back(ch == 13 ? char32_t{10} : ch);

    if (first_of_stretch && !is_proofread_space(ch)) {
        state.field_fit = platform.proofread_field_mode();
        if (state.field_fit) platform.send_app_event(AppEvent::SentenceStarted{});
    }

    if (state.tracked.size() > ProofreadState::kMaxTracked) {
        std::size_t drop = state.tracked.size() - ProofreadState::kMaxTracked;
        state.tracked.erase(0, drop);
        state.base += drop;
        if (state.sentence_start && *state.sentence_start < state.base) state.sentence_start.reset();
    }

    if (!state.answers.empty()) state.check_at = now + 700;
}

void close_span(ProofreadState& state, Platform& platform) {
    if (!state.enabled || !state.started) return;
    std::uint64_t end = state.end_position();
    auto old_start = state.sentence_start;
    state.sentence_start = end;
    SentenceSpan span{old_start ? *old_start : first_space_index(state), end, !old_start};
    if (span.start >= end) return;
    state.spans.push_back(span);
    state.check_at = platform.now_ms();
}

std::uint64_t first_space_index(const ProofreadState& state) noexcept {
    for (std::size_t i = 0; i < state.tracked.size(); ++i)
        if (is_proofread_space(state.tracked[i])) return state.base + i;
    return state.end_position();
}

std::optional<CaretSentence> sentence_before_caret(const ProofreadState& state) {
    auto [from, partial] = stretch_start(state);
    if (from < state.base || from > state.end_position()) return std::nullopt;
    std::u32string_view s(state.tracked);
    s.remove_prefix(from - state.base);
    std::size_t lead = 0;
    while (lead < s.size() && (is_proofread_space(s[lead]) || is_lead_mark(s[lead]))) ++lead;
    s.remove_prefix(lead);
    while (!s.empty() && is_proofread_space(s.back())) s.remove_suffix(1);
    if (counting_words(s) < 3 || s.size() > 600) return std::nullopt;
    return CaretSentence{u32_to_utf8(s), from + lead, partial};
}

std::uint64_t sentence_word_count(const ProofreadState& state) noexcept {
    auto [from, partial] = stretch_start(state);
    (void)partial;
    if (from < state.base || from > state.end_position()) return 0;
    return counting_words(std::u32string_view(state.tracked).substr(from - state.base));
}

void shift_spans(ProofreadState& state, std::uint64_t at, std::int64_t delta) noexcept {
    if (delta == 0) return;
    if (state.sentence_start) shift_one(*state.sentence_start, at, delta);
    for (auto& r : state.in_flight) shift_one(r.start, at, delta);
    for (auto& a : state.answers) shift_one(a.start, at, delta);
    for (auto& s : state.spans) {
        shift_one(s.start, at, delta);
        shift_one(s.end, at, delta);
    }
    if (state.last_checked) shift_one(state.last_checked->first, at, delta);
}

void remember_pair(ProofreadState& state, std::string_view before, std::string_view after) {
    std::string_view b = letter_core(before);
    std::string_view a = letter_core(after);
    if (!state.enabled || b.empty() || a.empty() || b == a) return;
    RecentPair pair{std::string(b), std::string(a)};
    auto& pairs = state.recent_pairs;
    pairs.erase(std::remove(pairs.begin(), pairs.end(), pair), pairs.end());
    pairs.push_back(std::move(pair));
    if (pairs.size() > ProofreadState::kMaxRecentPairs) pairs.erase(pairs.begin());
}

bool reset_tracked_text(ProofreadState& state, std::string_view text, bool field_fit) {
    if (!state.enabled) return false;
    state.tracked = utf8_to_u32(text);
    state.base = 0;
    state.started = true;
    state.field_fit = field_fit;
    std::size_t start = 0;
    for (std::size_t i = state.tracked.size(); i > 0; --i) {
        char32_t c = state.tracked[i - 1];
        if (c == U'.' || c == U'!' || c == U'?') {
            start = i;
            while (start < state.tracked.size() && is_proofread_space(state.tracked[start])) ++start;
            break;
        }
    }
    state.sentence_start = start;
    state.spans.clear();
    state.in_flight.clear();
    state.answers.clear();
    state.last_checked.reset();
    state.held_key = 0;
    return true;
}

void check_edit_mismatch(ProofreadState& state, Platform& platform, std::string_view old_text,
                         std::string_view new_text) {
    if (!state.enabled || !state.started) return;
    std::u32string old_chars = utf8_to_u32(old_text);
    std::u32string new_chars = utf8_to_u32(new_text);
    const std::uint64_t k = old_chars.size(), n = new_chars.size();
    const std::uint64_t e = state.end_position();
    if (state.tracked.size() < k ||
        std::u32string_view(state.tracked).substr(state.tracked.size() - k) != std::u32string_view(old_chars)) {
        reset_proofreading(state, platform, "edit_mismatch");
        return;
    }
    const std::uint64_t r = e - k;
    state.tracked.replace(state.tracked.size() - k, k, new_chars);
    const std::uint64_t new_end = r + n;

    auto move_start = [&](std::uint64_t& p) {
        if (p == e)
            p = new_end;
        else if (p < e)
            p = std::min(p, r);
    };
    if (state.sentence_start) move_start(*state.sentence_start);
    for (auto& span : state.spans) {
        move_start(span.start);
        if (span.end == e)
            span.end = new_end;
        else if (span.end > r && span.end < e)
            span.end = r + n;
    }
}

ProofreadRequest request_context(const ProofreadState& state, std::uint64_t start, std::string_view text) {
    const std::uint64_t from = start < 400 ? 0 : start - 400;
    std::u32string c;
    if (state.base <= start && start <= state.end_position()) {
        std::uint64_t lo = std::max(from, state.base);
        c.assign(state.tracked, lo - state.base, start - lo);
    }
    if (from > state.base) {
        // The window may begin inside a word: drop that word's remainder.
        std::size_t i = 0;
        while (i < c.size() && !is_proofread_space(c[i])) ++i;
        if (i < c.size())
            c.erase(0, i + 1);
        else
            c.clear();
    }
    for (auto& ch : c)
        if (ch == U'\u2028') ch = U'\n';
    std::u32string_view v(c);
    while (!v.empty() && is_proofread_space(v.front())) v.remove_prefix(1);
    while (!v.empty() && is_proofread_space(v.back())) v.remove_suffix(1);

    ProofreadRequest request;
    request.text = std::string(text);
    request.context = u32_to_utf8(v);
    request.fixes = filter_entries(state.recent_pairs, to_lower(text));
    return request;
}

bool sentence_known(const ProofreadState& state, std::uint64_t start, std::string_view text) {
    if (state.last_checked && state.last_checked->first == start && state.last_checked->second == text) return true;
    return std::any_of(state.in_flight.begin(), state.in_flight.end(),
                       [&](const InFlightRequest& r) { return r.start == start && r.text == text; });
}

std::vector<WordPair> filter_entries(const RecentPairs& pairs, std::string_view lowered) {
    std::vector<WordPair> out;
    for (const auto& p : pairs)
        if (lowered.find(to_lower(p.after)) != std::string_view::npos) out.emplace_back(p.before, p.after);
    return out;
}

void reset_proofreading(ProofreadState& state, Platform& platform, std::string_view reason) {
    if (!state.enabled) return;
    if (reason == "enter") learn_from_reply(state, platform);
    std::string why(reason);
    if (state.enter_held_since) {
        state.enter_held_since.reset();
        platform.drop_held_key();
        platform.log_correction("pro_enter_dropped_" + why);
        pro_diag(state, platform, "Enter не отправлен: " + why + " во время проверки — нажмите ещё раз");
    }
    auto lost = [&](std::uint64_t id) {
        platform.log_correction("pro_lost_" + std::to_string(id));
        std::string line = "#";
        line += std::to_string(id);
        line += " не поставлено: ";
        line += why;
        line += " (место курсора потеряно)";
        pro_diag(state, platform, line);
    };
    for (const auto& r : state.in_flight) lost(r.id);
    for (const auto& a : state.answers) lost(a.id);

    state.started = false;
    state.tracked.clear();
    state.base = 0;
    state.sentence_start.reset();
    state.last_checked.reset();
    state.spans.clear();
    state.in_flight.clear();
    state.answers.clear();
    state.last_applied.reset();
    state.check_at.reset();
    state.recent_pairs.clear();
}

}  // namespace vl
