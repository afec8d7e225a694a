// A simulated desktop behind the tracker's Platform: fields with text and a caret, the
// focus, the engine queue as typed_ahead sees it, a clock under the caller's control,
// and every log, layout switch, send and outbox recorded for inspection.
//
// SimSession adds what the runtime's hook and engine thread do around the tracker:
// keys reach the field first and queue their events; step() hands the next event to
// handle_event. Used by the tracker tests, the benchmarks and "velmora-cli type".
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vl-core/src/engine.h"
#include "vl-core/src/platform.h"
#include "vl-core/src/tracker.h"

namespace vl::sim {

// One simulated input field.
struct SimField {
    std::u32string text;     // whole content
    std::size_t caret = 0;   // index into text
    WindowHandle top = 0;
    WindowHandle control = 0;
    std::string class_name;  // the control's window class, as the system reports it
    bool slow = false;          // a RichEditD2DPT control whatever class_name says
    bool edit_control = false;  // an Edit or RichEdit control whatever class_name says
    bool ok = true;          // may be corrected
    bool plain = true;       // examined and found not private
    bool readable = true;    // read_before_caret answers
    std::string refusal;     // skip code logged when judged (with ok false)

    // The runtime's rules: slow for a "richeditd2dpt..." class, Edit messages also for
    // "edit" and "richedit..." (case-insensitive).
    bool is_slow() const { return slow || is_slow_control_class(class_name); }
    bool is_edit_control() const { return edit_control || is_slow() || is_edit_control_class(class_name); }

    std::string before_caret() const;
    std::string all_text() const;
};

// One type_replacement call as the tracker made it.
struct SimSend {
    std::size_t backspaces = 0;
    std::string text;
    bool final_enter = false;
    SendResult result;
};

struct SimLayoutSwitch {
    std::string layout;  // "00000419" or "00000409"
    std::string text;
};

struct SimEditRecord {
    EditKind kind;
    std::string typed;
    std::string became;
    friend bool operator==(const SimEditRecord&, const SimEditRecord&) = default;
};

class SimPlatform final : public Platform {
public:
    SimPlatform();

    // ---- the desktop
    // Adds a field (its handles are distinct and non-zero) and returns its index.
    std::size_t add_field();
    SimField& field(std::size_t index) { return fields_.at(index); }
    SimField& current() { return fields_.at(focus_); }
    const SimField& current() const { return fields_.at(focus_); }
    std::size_t focus_index() const noexcept { return focus_; }
    // Moves the keyboard focus (the tracker learns of it through focused_window/judge_focus).
    void focus(std::size_t index) { focus_ = index; }
    // What the engine thread does before a Click, a BreakChar 9 or a Key Tab.
    void forget_judgement() { focused_.identity.reset(); }

    // Types a character into the focused field at the caret (as a key let through does).
    void type_into_field(char32_t c);
    void backspace_in_field();

    // ---- the engine queue (typed_ahead reads it)
    std::deque<InputEvent> queue;

    // ---- clock and switches
    std::uint64_t now = 0;
    bool modifiers = false;       // command_modifier_held
    bool diagnostics = false;     // diagnostics.log, events.jsonl, judgements.jsonl written
    bool input_held = false;      // the hold-input switch
    bool enter_tab_held = false;  // the Enter/Tab-held switch
    bool proofread_mode = true;   // answer of proofread_field_mode for an ok field
    // Units (Backspaces, characters, Enter) the next sends may still deliver; none = all.
    std::optional<std::size_t> send_budget;

    // ---- records
    std::vector<std::string> correction_log;
    std::vector<std::string> diagnostics_log;
    std::vector<std::pair<std::string, std::string>> events;  // (name, data)
    std::vector<std::string> judgements;                       // "typed>became kind reason"
    std::vector<SimSend> sends;
    std::vector<SimLayoutSwitch> layout_switches;
    std::vector<std::string> learn_words;
    std::vector<WordPair> word_pairs;
    std::vector<SimEditRecord> edit_records;
    std::vector<ProofreadRequest> requests;
    std::vector<AppEvent> app_events;
    std::vector<char32_t> released_keys;  // release_held_key arguments
    std::size_t judge_count = 0;          // fresh judgements made
    std::size_t typed_ahead_calls = 0;

    bool logged(std::string_view code) const;
    void clear_records();

    // ---- Platform
    std::uint64_t now_ms() override { return now; }
    const FocusedField& focused_field() const override { return focused_; }
    WindowPair focused_window() override;
    FocusJudgement judge_focus() override;
    bool proofread_field_mode() override;
    std::optional<std::string> read_before_caret(std::size_t n) override;
    std::string typed_ahead() override;
    bool command_modifier_held() override { return modifiers; }
    SendResult type_replacement(std::size_t backspaces, std::string_view text, bool final_enter) override;
    void switch_layout_for(std::string_view text, WindowHandle top, WindowHandle control) override;
    void hold_input() override { input_held = true; }
    EditResult edit_replace_range(WindowHandle control, std::string_view old_text, std::string_view new_text) override;
    ReplaceResult replace_before_caret(std::string_view context, std::string_view old_text,
                                       std::string_view new_text) override;
    bool release_held_key(char32_t key) override;
    void hold_enter_tab() override { enter_tab_held = true; }
    void request_proofread(std::uint64_t id, const ProofreadRequest& request) override;
    void send_app_event(AppEvent event) override { app_events.push_back(std::move(event)); }
    void offer_word_pairs(const std::vector<WordPair>& pairs) override;
    void queue_learn_word(std::string_view word) override { learn_words.emplace_back(word); }
    void queue_edit_record(EditKind kind, std::string_view typed, std::string_view became) override;
    void log_correction(std::string_view text) override { correction_log.emplace_back(text); }
    void log_diagnostic(std::string_view text) override;
    void log_event(std::string_view name, std::string_view data) override;
    void log_judgement(std::string_view typed, std::string_view became, std::string_view kind,
                       std::string_view reason) override;

private:
    SimField* field_of(WindowHandle control);
    bool tracked_has_focus();

    std::vector<SimField> fields_;
    std::size_t focus_ = 0;
    FocusedField focused_;
    std::uint64_t judged_at_ms_ = 0;
};

// The tracker, its Platform and the hook's side of the keyboard, for one engine.
class SimSession {
public:
    explicit SimSession(const Engine& engine);

    const Engine& engine;
    Tracker tracker;
    SimPlatform platform;
    // Whether the hook's Enter, Tab and Backspace decisions wait until the queued events
    // are handled. The runtime's hook does not: it asks the tracker as it stands, with
    // events still queued; false models that.
    bool hook_waits = true;

    // Keys as the hook handles them: the key reaches the field (unless the tracker's
    // decision takes it) and its events are queued. Nothing is handled until step/run.
    void key_char(char32_t c);
    void key_text(std::string_view text);  // one key_char per character; '\n' Enter, '\t' Tab
    void key_enter();
    void key_tab();
    void key_shift_enter();
    void key_backspace();
    void key(EditKey k);  // a navigation key: queues Key k (the field is not changed)
    void click();
    void push(InputEvent event) { platform.queue.push_back(std::move(event)); }

    // Handles the next queued event; false when the queue is empty.
    bool step();
    // Handles every queued event.
    void run();
    // Types and handles each key of the text in turn (nothing is ever typed ahead).
    void type(std::string_view text);
    // The idle tick after `ms` milliseconds.
    void idle(std::uint64_t ms = 500);

    std::string text() const { return platform.current().all_text(); }

private:
    void enter_like(char32_t key);
};

}  // namespace vl::sim
