// Shared by the proofreading tests: a simulated session with Pro mode on, helpers that
// stand in for the application's request thread, and a Platform wrapper whose field
// replacement can be made to fail with a chosen code.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vl-core/sim/sim_platform.h"
#include "vl-core/src/text.h"
#include "vl-core/src/tracker_steps.h"

namespace vl::test {

inline ProofreadReply answer_reply(std::uint64_t id, std::string answer, std::uint64_t elapsed = 300) {
    return ProofreadReply{ProofreadAnswer{std::move(answer), "m"}, elapsed, id};
}

inline ProofreadReply error_reply(std::uint64_t id, std::string error, std::uint64_t elapsed = 300) {
    return ProofreadReply{ProofreadError{std::move(error)}, elapsed, id};
}

// A SimSession with proofreading switched on.
struct ProSession : sim::SimSession {
    explicit ProSession(const Engine& engine) : sim::SimSession(engine) {
        set_proofreading_enabled(tracker.proofread, platform, true);
    }
    ProofreadState& pro() { return tracker.proofread; }
    std::string tracked() const { return u32_to_utf8(tracker.proofread.tracked); }

    // The application's request thread answers: the reply event is queued and handled.
    void reply(ProofreadReply r) {
        push(InputEvent::ProofreadReply{std::move(r)});
        run();
    }
    std::vector<std::uint64_t> in_flight_ids() const {
        std::vector<std::uint64_t> ids;
        for (const auto& r : tracker.proofread.in_flight) ids.push_back(r.id);
        return ids;
    }
    std::size_t count(std::string_view code) const {
        std::size_t n = 0;
        for (const auto& line : platform.correction_log) n += line == code;
        return n;
    }
};

// Forwards everything to a SimPlatform, except that replace_before_caret can be made to
// fail with a chosen code (the simulation never answers "unconfirmed" on its own).
class FailingReplacePlatform final : public Platform {
public:
    explicit FailingReplacePlatform(sim::SimPlatform& sim) : sim_(sim) {}
    std::optional<std::string> replace_failure;

    std::uint64_t now_ms() override { return sim_.now_ms(); }
    const FocusedField& focused_field() const override { return sim_.focused_field(); }
    WindowPair focused_window() override { return sim_.focused_window(); }
    FocusJudgement judge_focus() override { return sim_.judge_focus(); }
    bool proofread_field_mode() override { return sim_.proofread_field_mode(); }
    std::optional<std::string> read_before_caret(std::size_t n) override { return sim_.read_before_caret(n); }
    std::string typed_ahead() override { return sim_.typed_ahead(); }
    bool command_modifier_held() override { return sim_.command_modifier_held(); }
    SendResult type_replacement(std::size_t b, std::string_view t, bool e) override {
        return sim_.type_replacement(b, t, e);
    }
    void switch_layout_for(std::string_view t, WindowHandle a, WindowHandle b) override {
        sim_.switch_layout_for(t, a, b);
    }
    void hold_input() override { sim_.hold_input(); }
    EditResult edit_replace_range(WindowHandle c, std::string_view o, std::string_view n) override {
        return sim_.edit_replace_range(c, o, n);
    }
    ReplaceResult replace_before_caret(std::string_view c, std::string_view o, std::string_view n) override {
        if (replace_failure) return ReplaceResult::failed(*replace_failure);
        return sim_.replace_before_caret(c, o, n);
    }
    bool release_held_key(char32_t key) override { return sim_.release_held_key(key); }
    void drop_held_key() override { sim_.drop_held_key(); }
    void hold_enter_tab() override { sim_.hold_enter_tab(); }
    void request_proofread(std::uint64_t id, const ProofreadRequest& r) override { sim_.request_proofread(id, r); }
    void send_app_event(AppEvent e) override { sim_.send_app_event(std::move(e)); }
    void offer_word_pairs(const std::vector<WordPair>& p) override { sim_.offer_word_pairs(p); }
    void queue_learn_word(std::string_view w) override { sim_.queue_learn_word(w); }
    void queue_edit_record(EditKind k, std::string_view t, std::string_view b) override {
        sim_.queue_edit_record(k, t, b);
    }
    void log_correction(std::string_view t) override { sim_.log_correction(t); }
    void log_diagnostic(std::string_view t) override { sim_.log_diagnostic(t); }
    void log_event(std::string_view n, std::string_view d) override { sim_.log_event(n, d); }
    void log_judgement(std::string_view a, std::string_view b, std::string_view c, std::string_view d) override {
        sim_.log_judgement(a, b, c, d);
    }

private:
    sim::SimPlatform& sim_;
};

}  // namespace vl::test
