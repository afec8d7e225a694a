// The Platform the runtime hands the tracker with every event: the outboxes the builder
// drains afterwards, the clock, the logs, the holds of input and the notices. It refers
// to the Runtime and its tracked field; built and used with the engine lock held.
#pragma once

#include <string>
#include <vector>

#include "vl-core/src/platform.h"
#include "vl-win/src/runtime.h"

namespace vl::win {

struct QueuedEdit {
    EditKind kind = EditKind::word;
    std::string typed;
    std::string became;
};

class RuntimePlatform final : public Platform {
public:
    // On the hook thread every log line is left for the engine thread to write.
    enum Thread : std::uint8_t { on_engine_thread, on_hook_thread };
    RuntimePlatform(Runtime& runtime, FocusedField& field, Thread thread = on_engine_thread)
        : rt_(runtime), field_(field), hook_thread_(thread == on_hook_thread) {}

    // Outboxes.
    std::vector<std::string> words_to_learn;
    std::vector<WordPair> word_pairs;
    std::vector<QueuedEdit> edit_records;

    std::uint64_t now_ms() override;
    const FocusedField& focused_field() const override { return field_; }
    WindowPair focused_window() override;
    FocusJudgement judge_focus() override;
    bool proofread_field_mode() override;
    std::optional<std::string> read_before_caret(std::size_t n) override;
    std::string typed_ahead() override;
    bool command_modifier_held() override;
    SendResult type_replacement(std::size_t backspaces, std::string_view text, bool final_enter) override;
    void switch_layout_for(std::string_view text, WindowHandle top, WindowHandle control) override;
    void hold_input() override;
    EditResult edit_replace_range(WindowHandle control, std::string_view old_text,
                                  std::string_view new_text) override;
    ReplaceResult replace_before_caret(std::string_view context, std::string_view old_text,
                                       std::string_view new_text) override;
    bool release_held_key(char32_t key) override;
    void hold_enter_tab() override;
    void request_proofread(std::uint64_t id, const ProofreadRequest& request) override;
    void send_app_event(AppEvent event) override;
    void offer_word_pairs(const std::vector<WordPair>& pairs) override;
    void queue_learn_word(std::string_view word) override;
    void queue_edit_record(EditKind kind, std::string_view typed, std::string_view became) override;
    void log_correction(std::string_view text) override;
    void log_diagnostic(std::string_view text) override;
    void log_event(std::string_view name, std::string_view data) override;
    void log_judgement(std::string_view typed, std::string_view became, std::string_view kind,
                       std::string_view reason) override;

private:
    // The hold this Platform began has been ended by the hook: nothing more is sent.
    bool hold_broken() const;
    bool focus_unchanged();
    void emit(HookLogLine line);

    Runtime& rt_;
    FocusedField& field_;
    bool hook_thread_ = false;
    std::optional<std::uint32_t> hold_generation_;
};

// The application name of the tracked field's window for the logs; empty when unknown.
std::string field_application(const FocusedField& field);

// The diagnostics.log line "{time} {application} | {text}" (text as diagnostic_text).
std::string diagnostics_line(std::string_view application, std::string_view text);

// Sets the hold-input switch; the first to set it waits (at most the hook settle time)
// for a keyboard hook call in progress to end. A hook still busy then may have queued
// nothing yet of a key it was deciding: hold_unsettled tells typed_ahead so.
void hold_input(Runtime& runtime);

// A wait for our injected events gave up and the hook has not seen them since, nor
// anything sent after them.
bool stream_unsure(Runtime& runtime);

}  // namespace vl::win
