// The results of proofreading as the dispatch meets them: a reply matched to its request,
// cleaned, checked and queued; Ctrl+Z putting back what an applied answer replaced; and a
// Backspace in the tracked text dropping whatever was built on the deleted character.
#include <algorithm>

#include "vl-core/src/pro_apply.h"
#include "vl-core/src/pro_check.h"
#include "vl-core/src/pro_prepare.h"
#include "vl-core/src/text.h"
#include "vl-core/src/tracker_steps.h"

namespace vl {

namespace {

// An accepted answer this long after its request is no longer put in.
constexpr std::uint64_t kStaleAfterMs = 15000;
constexpr std::uint64_t kQuietBeforeApplyMs = 700;

std::string_view latency_name(std::uint64_t elapsed) noexcept {
    if (elapsed <= 500) return "500ms";
    if (elapsed <= 1000) return "1s";
    if (elapsed <= 2000) return "2s";
    if (elapsed <= 4000) return "4s";
    return "slow";
}

std::string refusal_suffix(const std::vector<Rejection>& rejections) {
    if (rejections.empty()) return {};
    std::string list;
    for (const Rejection& r : rejections) {
        if (!list.empty()) list += ", ";
        list += change_text(r.typed, r.proposed);
        list += " (";
        list += r.reason;
        list += ")";
    }
    return "; отклонено: " + list;
}

std::string id_text(std::uint64_t id) { return "#" + std::to_string(id); }

bool has_white_space(std::string_view text) noexcept {
    for (char32_t c : code_points(text))
        if (is_white_space(c)) return true;
    return false;
}

void handle_answer(const Engine& engine, ProofreadState& pro, Platform& platform, const InFlightRequest& request,
                   const ProofreadReply& reply, const ProofreadAnswer& answer) {
    platform.log_correction("pro_reply_" + std::string(latency_name(reply.elapsed)));
    CheckedAnswer checked =
        check_reply_answer(request.text, answer.answer, request.partial, engine.personal_words, request.fixes);
    ProofreadVerdict& verdict = checked.verdict;
    const std::string head = id_text(reply.id) + " ← " + std::to_string(reply.elapsed) + " мс " + answer.label + ": ";
    const std::uint64_t now = platform.now_ms();
    if (!checked.lead.empty()) platform.log_correction("pro_partial_lead");

    switch (verdict.kind) {
        case VerdictKind::Rewritten: {
            const std::string_view reason = verdict.rejections.empty() ? "rewrite" : verdict.rejections[0].reason;
            if (reason == "rewrite" || reason == "length") {
                platform.log_correction("pro_skipped_rewrite");
                pro_diag(pro, platform,
                         head + "переписано целиком, не ставлю «" + std::string(trim_space(answer.answer)) + "»");
            } else {
                // The answer itself is not written out: its invisible characters would
                // garble the log line as they would the field.
                platform.log_correction("pro_skipped_" + std::string(reason));
                pro_diag(pro, platform, head + "в ответе невидимые или управляющие символы (" + std::string(reason) +
                                            "), не ставлю");
            }
            break;
        }
        case VerdictKind::Fixed: {
            platform.log_correction("pro_fix_" + std::to_string(verdict.changes.size()));
            pro_diag(pro, platform, head + join_changes(verdict.changes) + refusal_suffix(verdict.rejections));
            const std::uint64_t age = now > request.sent_at ? now - request.sent_at : 0;
            if (age > kStaleAfterMs) {
                platform.log_correction("pro_skipped_stale");
                pro_diag(pro, platform, id_text(reply.id) + " не поставлено: ответ пришёл через " + std::to_string(age) +
                                            " мс");
                break;
            }
            pro.answers.push_back(AcceptedReply{request.text, std::move(verdict.text), std::move(verdict.changes),
                                                request.fixes, reply.id, request.start, now});
            pro.check_at = std::max(now, pro.last_key_at + kQuietBeforeApplyMs);
            break;
        }
        case VerdictKind::Clean:
            pro.last_checked = std::make_pair(request.start, request.text);
            platform.log_correction("pro_clean");
            pro_diag(pro, platform, head + "без правок" + refusal_suffix(verdict.rejections));
            break;
    }
}

}  // namespace

void proofread_reply_step(const Engine& engine, Tracker& tracker, Platform& platform, ProofreadReply reply) {
    auto& pro = tracker.proofread;
    auto it = std::find_if(pro.in_flight.begin(), pro.in_flight.end(),
                           [&](const InFlightRequest& r) { return r.id == reply.id; });
    if (it == pro.in_flight.end()) {
        platform.log_correction("pro_reply_orphan");
        pro_diag(pro, platform,
                 id_text(reply.id) + " ответ пришёл, но предложение уже не ждёт (место потеряно или правится)");
    } else {
        const InFlightRequest request = std::move(*it);
        pro.in_flight.erase(it);
        if (const ProofreadError* error = reply.error()) {
            platform.log_correction("pro_error_" + error->error);
            pro_diag(pro, platform, id_text(reply.id) + " ошибка: " + error->error);
        } else if (const ProofreadAnswer* answer = reply.answer()) {
            handle_answer(engine, pro, platform, request, reply, *answer);
        }
    }

    // The held key waits for the last request; whatever the outcome, this may be it.
    if (pro.enter_held_since) {
        if (!pro.answers.empty() && !apply_reply(pro, platform, platform.now_ms())) return;
        if (pro.in_flight.empty()) release_enter(pro, platform, "checked");
    }
}

void ctrl_z_step(const Engine&, Tracker& tracker, Platform& platform) {
    auto& pro = tracker.proofread;
    if (!pro.last_applied) {
        platform.log_correction("pro_undo_none");
        return;
    }
    AppliedAnswer applied = std::move(*pro.last_applied);
    pro.last_applied.reset();

    const std::u32string inserted = utf8_to_u32(applied.inserted);
    const std::u32string removed = utf8_to_u32(applied.removed);
    if (pro.tracked.size() < inserted.size() ||
        std::u32string_view(pro.tracked).substr(pro.tracked.size() - inserted.size()) != inserted) {
        platform.log_correction("pro_undo_mismatch");
        pro_diag(pro, platform, id_text(applied.id) + " Ctrl+Z: в поле уже другое, не трогаю");
        return;
    }
    const ReplaceResult result = platform.replace_before_caret(applied.inserted, applied.inserted, applied.removed);
    if (!result.ok()) {
        const std::string code(result.code());
        platform.log_correction("pro_undo_failed_" + code);
        pro_diag(pro, platform, id_text(applied.id) + " Ctrl+Z не прошёл: " + code);
        return;
    }

    const std::uint64_t at = pro.end_position() - inserted.size();
    pro.tracked.resize(pro.tracked.size() - inserted.size());
    pro.tracked += removed;
    shift_spans(pro, at, static_cast<std::int64_t>(removed.size()) - static_cast<std::int64_t>(inserted.size()));
    ++pro.proof_edits;
    platform.log_correction("pro_undo_ctrlz");
    pro_diag(pro, platform, id_text(applied.id) + " отменено Ctrl+Z: " + join_changes(applied.changes, true));

    // What the user had typed was meant: learn it, for the first three changes.
    const std::size_t n = std::min<std::size_t>(3, applied.changes.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto& [from, to] = applied.changes[i];
        if (has_white_space(from) || has_white_space(to)) continue;
        const std::string_view core = letter_core(from);
        if (!core.empty() && core != letter_core(to)) platform.queue_learn_word(core);
    }
}

void tracked_backspace_step(const Engine&, Tracker& tracker, Platform& platform) {
    auto& pro = tracker.proofread;
    pro.last_key_at = platform.now_ms();
    if (pro.tracked.empty()) {
        reset_proofreading(pro, platform, "back");
        return;
    }
    pro.tracked.pop_back();
    const std::uint64_t p = pro.end_position();  // the position of the character removed

    if (pro.sentence_start && *pro.sentence_start > p) pro.sentence_start.reset();
    if (pro.last_checked && p < pro.last_checked->first + char_count(pro.last_checked->second))
        pro.last_checked.reset();
    pro.spans.erase(std::remove_if(pro.spans.begin(), pro.spans.end(), [&](const SentenceSpan& s) { return s.end > p; }),
                    pro.spans.end());

    std::vector<std::uint64_t> dropped;
    auto in_flight_end = std::stable_partition(pro.in_flight.begin(), pro.in_flight.end(), [&](const InFlightRequest& r) {
        return !(p < r.start + char_count(r.text));
    });
    for (auto it = in_flight_end; it != pro.in_flight.end(); ++it) dropped.push_back(it->id);
    pro.in_flight.erase(in_flight_end, pro.in_flight.end());
    auto answers_end = std::stable_partition(pro.answers.begin(), pro.answers.end(), [&](const AcceptedReply& a) {
        return !(p < a.start + char_count(a.sent));
    });
    for (auto it = answers_end; it != pro.answers.end(); ++it) dropped.push_back(it->id);
    pro.answers.erase(answers_end, pro.answers.end());
    for (std::uint64_t id : dropped) {
        platform.log_correction("pro_skipped_edited");
        pro_diag(pro, platform, id_text(id) + " пропущено: вы правите это предложение");
    }

    if (pro.last_applied) {
        AppliedAnswer& applied = *pro.last_applied;
        applied.undoable = false;
        if (!applied.edited && p < applied.change_end) {
            applied.edited = true;
            platform.log_correction("pro_undo_manual");
            pro_diag(pro, platform,
                     id_text(applied.id) + " вы вернулись в правку Backspace-ом (" + join_changes(applied.changes, true) +
                         ")");
        }
    }
}

}  // namespace vl
