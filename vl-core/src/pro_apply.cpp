// Putting accepted answers into the field, newest position first, only when the sentence
// still stands exactly as it was sent and the change is near the caret; keeping the
// tracked text and its positions in step; and offering the word pairs of an answer once
// it has settled.
#include "vl-core/src/pro_apply.h"

#include <algorithm>

#include "vl-core/src/pro_prepare.h"
#include "vl-core/src/text.h"
#include "vl-core/src/tracker_steps.h"

namespace vl {

namespace {

// The farthest an answer may reach back from the caret: at most this many characters are
// erased and retyped when the field has to be edited by keystrokes.
constexpr std::size_t kFarthestChange = 240;

bool has_white_space(std::string_view text) noexcept {
    for (char32_t c : code_points(text))
        if (is_white_space(c)) return true;
    return false;
}

std::string id_text(std::uint64_t id) { return "#" + std::to_string(id); }

}  // namespace

void pro_diag(const ProofreadState& state, Platform& platform, std::string_view text) {
    if (!state.diagnostics) return;
    std::string line = "pro ";
    line += text;
    platform.log_diagnostic(line);
}

std::string join_changes(const std::vector<WordPair>& changes, bool swapped) {
    std::string out;
    for (const auto& [from, to] : changes) {
        if (!out.empty()) out += ", ";
        out += swapped ? change_text(to, from) : change_text(from, to);
    }
    return out;
}

std::optional<WordPair> match_fix_pairs(FixPairCursor& cursor) {
    while (cursor.next < cursor.changes.size()) {
        const WordPair& change = cursor.changes[cursor.next++];
        std::string from(letter_core(change.first));
        const std::string from_lower = to_lower(from);
        for (const auto& fix : cursor.fixes) {
            if (to_lower(fix.second) == from_lower) {
                from = fix.first;
                break;
            }
        }
        const std::string_view to = letter_core(change.second);
        if (from.empty() || to.empty() || from == to || has_white_space(from) || has_white_space(to)) continue;
        return WordPair{std::move(from), std::string(to)};
    }
    return std::nullopt;
}

std::vector<WordPair> fix_pairs_of(const AppliedAnswer& answer) {
    std::vector<WordPair> pairs;
    FixPairCursor cursor{answer.changes, answer.fixes};
    while (auto pair = match_fix_pairs(cursor)) pairs.push_back(std::move(*pair));
    return pairs;
}

void learn_from_reply(ProofreadState& state, Platform& platform) {
    if (!state.last_applied) return;
    AppliedAnswer applied = std::move(*state.last_applied);
    state.last_applied.reset();
    if (applied.edited) return;  // reworked by hand: nothing to learn
    std::vector<WordPair> pairs = fix_pairs_of(applied);
    if (!pairs.empty()) platform.offer_word_pairs(pairs);
}

bool apply_reply(ProofreadState& state, Platform& platform, std::uint64_t now) {
    std::vector<AcceptedReply> replies = std::move(state.answers);
    state.answers.clear();
    // Answers nearer the caret first, so that each edit leaves the earlier ones in place.
    std::stable_sort(replies.begin(), replies.end(),
                     [](const AcceptedReply& a, const AcceptedReply& b) { return a.start > b.start; });

    for (AcceptedReply& reply : replies) {
        const std::u32string sent = utf8_to_u32(reply.sent);
        const std::u32string answer = utf8_to_u32(reply.answer);
        const std::uint64_t end = reply.start + sent.size();
        if (reply.start < state.base || end > state.end_position() ||
            std::u32string_view(state.tracked).substr(reply.start - state.base, sent.size()) != sent) {
            platform.log_correction("pro_skipped_changed");
            pro_diag(state, platform, id_text(reply.id) + " не поставлено: предложение в поле уже другое");
            continue;
        }

        std::size_t k = 0;
        while (k < sent.size() && k < answer.size() && sent[k] == answer[k]) ++k;
        std::size_t s = 0;
        while (s < sent.size() - k && s < answer.size() - k && sent[sent.size() - 1 - s] == answer[answer.size() - 1 - s])
            ++s;

        const std::uint64_t first = reply.start + k;
        const std::u32string_view tracked(state.tracked);
        const std::u32string_view old_chars = tracked.substr(first - state.base);
        const std::u32string_view tail = tracked.substr(end - state.base);
        std::u32string new_chars = answer.substr(k);
        new_chars += tail;
        const std::u32string_view context = tracked.substr(reply.start - state.base);

        if (old_chars.size() > kFarthestChange) {
            platform.log_correction("pro_skipped_far");
            pro_diag(state, platform,
                     id_text(reply.id) + " не поставлено: от правки до курсора " + std::to_string(old_chars.size()) +
                         " знаков");
            continue;
        }
        if (platform.command_modifier_held()) {
            platform.log_correction("pro_skipped_mods");
            pro_diag(state, platform, id_text(reply.id) + " не поставлено: зажата командная клавиша");
            continue;
        }

        const std::string old_text = u32_to_utf8(old_chars);
        const std::string new_text = u32_to_utf8(new_chars);
        const ReplaceResult result = platform.replace_before_caret(u32_to_utf8(context), old_text, new_text);
        if (!result.ok()) {
            const std::string code(result.code());
            platform.log_correction("pro_skipped_" + code);
            pro_diag(state, platform, id_text(reply.id) + " не поставлено: поле — " + code);
            if (code == "unconfirmed") {
                // The field is in a state nobody knows: start afresh, drop the rest.
                reset_proofreading(state, platform, "unconfirmed");
                return false;
            }
            continue;
        }

        const std::int64_t delta =
            static_cast<std::int64_t>(new_chars.size()) - static_cast<std::int64_t>(old_chars.size());
        state.tracked.resize(first - state.base);
        state.tracked += new_chars;
        shift_spans(state, first, delta);
        state.last_checked = std::make_pair(reply.start, reply.answer);
        ++state.proof_edits;
        const std::string method(result.code());
        platform.log_correction("pro_applied_" + method);
        pro_diag(state, platform,
                 id_text(reply.id) + " поставлено (" + method + ", через " +
                     std::to_string(now > reply.received_at ? now - reply.received_at : 0) +
                     " мс после ответа): " + join_changes(reply.changes));
        learn_from_reply(state, platform);  // the answer before this one has settled
        state.last_applied = AppliedAnswer{old_text,
                                           new_text,
                                           std::move(reply.changes),
                                           std::move(reply.fixes),
                                           reply.id,
                                           reply.start + answer.size() - s,
                                           now,
                                           true,
                                           false};
    }
    return true;
}

}  // namespace vl
