#include "vl-win/src/runtime_platform.h"

#include "vl-core/src/text.h"
#include "vl-win/src/events.h"
#include "vl-win/src/logs.h"
#include "vl-win/src/runtime_os.h"

namespace vl::win {

std::string field_application(const FocusedField& field) { return process_name_of_window(field.top_window); }

std::string diagnostics_line(std::string_view application, std::string_view text) {
    std::string line = log_time();
    line += ' ';
    line += application;
    line += " | ";
    line += diagnostic_text(text);
    return line;
}

void hold_input(Runtime& runtime) {
    if (runtime.hold_input.exchange(true)) return;
    const auto deadline = std::chrono::steady_clock::now() + runtime.pacing.hook_settle;
    while (runtime.hook_busy.load() != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::uint64_t RuntimePlatform::now_ms() { return win::now_ms(rt_); }

// Field operations: without a reader of the focused window every field is one that can
// be neither judged nor read, so nothing is corrected and nothing is typed.
WindowPair RuntimePlatform::focused_window() { return WindowPair{}; }

FocusJudgement RuntimePlatform::judge_focus() { return FocusJudgement{"", false, false}; }

bool RuntimePlatform::proofread_field_mode() { return false; }

std::optional<std::string> RuntimePlatform::read_before_caret(std::size_t) { return std::nullopt; }

std::string RuntimePlatform::typed_ahead() {
    win::hold_input(rt_);
    std::string text;
    std::lock_guard lock(rt_.queue_lock);
    queued_text(rt_.queue, text);
    return text;
}

bool RuntimePlatform::command_modifier_held() { return command_modifier_down(); }

SendResult RuntimePlatform::type_replacement(std::size_t backspaces, std::string_view text, bool final_enter) {
    win::hold_input(rt_);
    const std::size_t built = backspaces + char_count(text) + (final_enter ? 1 : 0);
    return SendResult{0, built};
}

void RuntimePlatform::switch_layout_for(std::string_view, WindowHandle, WindowHandle) {}

void RuntimePlatform::hold_input() { win::hold_input(rt_); }

EditResult RuntimePlatform::edit_replace_range(WindowHandle, std::string_view, std::string_view) {
    win::hold_input(rt_);
    return EditResult::failure("unavailable");
}

ReplaceResult RuntimePlatform::replace_before_caret(std::string_view, std::string_view, std::string_view) {
    return ReplaceResult::failed("unverified");
}

bool RuntimePlatform::release_held_key(char32_t) {
    // The key itself is typed only into a field that still has the focus, and no field
    // can be seen yet; the hold ends either way and the keys held meanwhile follow.
    rt_.hold_input.store(true);
    rt_.proofread_hold.store(true);
    rt_.enter_tab_held.store(false);
    return false;
}

void RuntimePlatform::hold_enter_tab() { rt_.enter_tab_held.store(true); }

void RuntimePlatform::request_proofread(std::uint64_t id, const ProofreadRequest& request) {
    ProofreadRequest copy = request;
    copy.id = id;
    win::send_app_event(rt_, AppEvent::Proofread{std::move(copy)});
}

void RuntimePlatform::send_app_event(AppEvent event) { win::send_app_event(rt_, std::move(event)); }

void RuntimePlatform::offer_word_pairs(const std::vector<WordPair>& pairs) {
    word_pairs.insert(word_pairs.end(), pairs.begin(), pairs.end());
}

void RuntimePlatform::queue_learn_word(std::string_view word) { words_to_learn.emplace_back(word); }

void RuntimePlatform::queue_edit_record(EditKind kind, std::string_view typed, std::string_view became) {
    edit_records.push_back(QueuedEdit{kind, std::string(typed), std::string(became)});
}

void RuntimePlatform::log_correction(std::string_view text) { win::log_correction(rt_, text); }

void RuntimePlatform::log_diagnostic(std::string_view text) {
    if (!rt_.diagnostics) return;
    append_capped(rt_.config.data_dir / "diagnostics.log", diagnostics_line(field_application(field_), text),
                  kDiagnosticsLogCap);
}

namespace {

void json_field(std::string& out, std::string_view key, std::string_view value, bool escape) {
    out += out.empty() ? "{\"" : ",\"";
    out += key;
    out += "\":\"";
    if (escape)
        out += json_escape(value);
    else
        out += value;
    out += '"';
}

void json_bool(std::string& out, std::string_view key, bool value) {
    out += ",\"";
    out += key;
    out += "\":";
    out += value ? "true" : "false";
}

}  // namespace

void RuntimePlatform::log_event(std::string_view name, std::string_view data) {
    if (!rt_.diagnostics) return;
    const bool plain = field_.identity.has_value() && field_.plain;
    // Text read from a field that was not examined may be private: it stays out of the log.
    if (!plain && (name == "adopt" || name == "ch")) data = {};
    std::string line;
    json_field(line, "ts", log_time(), false);
    json_field(line, "app", field_application(field_), true);
    json_field(line, "field", field_.identity.value_or(""), true);
    json_field(line, "e", name, false);
    json_field(line, "d", data, true);
    line += '}';
    append_rotating(rt_.config.data_dir / "events.jsonl", line, kEventsLogCap, kEventsLogKeep);
}

void RuntimePlatform::log_judgement(std::string_view typed, std::string_view became, std::string_view kind,
                                    std::string_view reason) {
    if (!rt_.diagnostics) return;
    const bool judged = field_.identity.has_value();
    std::string line;
    json_field(line, "ts", log_time(), false);
    json_field(line, "app", field_application(field_), true);
    json_field(line, "field", field_.identity.value_or(""), true);
    json_bool(line, "ok", judged && field_.ok);
    json_bool(line, "plain", judged && field_.plain);
    json_bool(line, "slow", field_.slow);
    json_field(line, "typed", typed, true);
    json_field(line, "became", became, true);
    json_field(line, "kind", kind, false);
    json_field(line, "reason", reason, false);
    line += '}';
    append_rotating(rt_.config.data_dir / "judgements.jsonl", line, kJudgementsLogCap, kJudgementsLogKeep);
}

}  // namespace vl::win
