// Which finished sentences go to the proofreading service and when: the timer run by the
// idle tick, and the sender that drops what is short, long, already checked or typed in
// an unfit field and keeps at most four requests in flight.
#include <algorithm>

#include "vl-core/src/pro_apply.h"
#include "vl-core/src/text.h"
#include "vl-core/src/tracker_steps.h"

namespace vl {

namespace {

constexpr std::uint64_t kHeldKeyTimeoutMs = 2500;
constexpr std::uint64_t kQuietBeforeApplyMs = 700;
constexpr std::uint64_t kMinReschedule = 50;
constexpr std::uint64_t kPostponedWaitMs = 100;
constexpr std::size_t kMaxInFlight = 4;
constexpr std::size_t kLongestSentence = 600;

bool is_lead_mark(char32_t c) noexcept {
    return is_white_space(c) || c == U'.' || c == U'!' || c == U'?' || c == U',' || c == U';' || c == U':';
}

std::string join_fixes(const std::vector<WordPair>& fixes) {
    std::string out;
    for (const auto& [before, after] : fixes) {
        if (!out.empty()) out += ", ";
        out += before;
        out += "\u2192";
        out += after;
    }
    return out;
}

}  // namespace

void send_sentence(ProofreadState& state, Platform& platform, std::uint64_t now) {
    std::vector<SentenceSpan> spans = std::move(state.spans);
    state.spans.clear();
    for (const SentenceSpan& span : spans) {
        // Text no longer kept: gone without a word.
        if (span.start < state.base || span.end > state.end_position() || span.start > span.end) continue;

        std::u32string_view t = std::u32string_view(state.tracked).substr(span.start - state.base, span.end - span.start);
        std::size_t lead = 0;
        while (lead < t.size() && is_lead_mark(t[lead])) ++lead;
        t.remove_prefix(lead);
        while (!t.empty() && is_white_space(t.back())) t.remove_suffix(1);

        if (counting_words(t) < 3) {
            platform.log_correction("pro_skipped_short");
            continue;
        }
        if (t.size() > kLongestSentence) {
            platform.log_correction("pro_skipped_long");
            continue;
        }
        if (!state.field_fit) {
            platform.log_correction("pro_skipped_field");
            continue;
        }
        const std::uint64_t p = span.start + lead;
        std::string sentence = u32_to_utf8(t);
        if (sentence_known(state, p, sentence)) {
            platform.log_correction("pro_skipped_known");
            continue;
        }
        // The oldest request gives way to the newest; its reply will find no request.
        while (state.in_flight.size() >= kMaxInFlight) {
            const std::uint64_t dropped = state.in_flight.front().id;
            state.in_flight.erase(state.in_flight.begin());
            platform.log_correction("pro_skipped_busy");
            pro_diag(state, platform,
                     "#" + std::to_string(dropped) + " не дождались: в пути уже " + std::to_string(kMaxInFlight));
        }

        const std::uint64_t id = ++state.last_request_id;
        ProofreadRequest request = request_context(state, p, span.partial ? "\u2026" + sentence : sentence);
        request.id = id;
        state.in_flight.push_back(InFlightRequest{std::move(sentence), request.fixes, id, p, now, span.partial});
        platform.log_correction(span.partial ? "pro_sent_partial" : "pro_sent");

        if (state.diagnostics) {
            std::string line = "#" + std::to_string(id) + " → «" + request.text + "»";
            if (!request.context.empty())
                line += "; прошлый текст " + std::to_string(char_count(request.context)) + " зн.";
            if (!request.fixes.empty()) line += "; словарь: " + join_fixes(request.fixes);
            pro_diag(state, platform, line);
        }
        platform.request_proofread(id, request);
    }
}

void proofread_timer(ProofreadState& state, Platform& platform, std::uint64_t now, bool postponed_waiting) {
    if (state.enter_held_since && now >= *state.enter_held_since + kHeldKeyTimeoutMs) {
        // False means proofreading was reset, which dropped the held key already.
        if (apply_reply(state, platform, now)) release_enter(state, platform, "timeout");
        return;
    }
    if (!state.check_at || now < *state.check_at) return;
    state.check_at.reset();

    if (!postponed_waiting)
        send_sentence(state, platform, now);
    else if (!state.spans.empty())
        state.check_at = now + kPostponedWaitMs;  // after the slow-field fixes are typed

    if (!state.answers.empty()) {
        const std::uint64_t quiet_at = state.last_key_at + kQuietBeforeApplyMs;
        if (now < quiet_at || !platform.typed_ahead().empty())
            state.check_at = std::max(quiet_at, now + kMinReschedule);
        else
            apply_reply(state, platform, now);
    }
}

}  // namespace vl
