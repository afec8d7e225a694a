#include "vl-win/src/runtime_platform.h"

#include <shared_mutex>
#include <thread>

#include "vl-core/src/text.h"
#include "vl-win/src/events.h"
#include "vl-win/src/field_text.h"
#include "vl-win/src/focus.h"
#include "vl-win/src/hooks.h"
#include "vl-win/src/injection.h"
#include "vl-win/src/logs.h"
#include "vl-win/src/runtime_os.h"
#include "vl-win/src/sys/backend.h"
#include "vl-win/src/uia_field.h"
#include "vl-win/src/utf16.h"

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

bool stream_unsure(Runtime& runtime) {
    if (runtime.unsure_since.load() == 0) return false;
    if (runtime.own_seen.load() < runtime.own_unsure_upto.load() ||
        runtime.replay_seen.load() < runtime.replay_unsure_upto.load())
        return true;
    runtime.unsure_since.store(0);  // the hook has seen them after all
    return false;
}

void hold_input(Runtime& runtime) {
    if (runtime.hold_input.exchange(true)) return;
    sys::os().set_fine_timer(true);  // off again once the hold has ended (engine loop)
    if (runtime.hold_since.load() == 0) runtime.hold_since.store(std::max<std::uint64_t>(now_ms(runtime), 1));
    runtime.hold_owner_generation = runtime.hold_generation.load();
    // A hook call in progress ends within microseconds; polled finely, a fix is not
    // delayed by a whole millisecond for it.
    const auto deadline = std::chrono::steady_clock::now() + runtime.pacing.hook_settle;
    while (runtime.hook_busy.load() != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    if (runtime.hook_busy.load() != 0) runtime.hold_unsettled.store(true);
}

std::uint64_t RuntimePlatform::now_ms() { return win::now_ms(rt_); }

WindowPair RuntimePlatform::focused_window() { return win::focused_window(field_); }

bool RuntimePlatform::focus_unchanged() {
    const WindowPair now = focused_window();
    return now.top == field_.top_window && now.control == field_.control;
}

namespace {

std::chrono::steady_clock::time_point os_instant() {
    return std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(clock_now()));
}

}  // namespace

FocusJudgement RuntimePlatform::judge_focus() {
    const WindowPair pair = focused_window();
    const WindowHandle top = pair.top, control = pair.control;
    if (rt_.diagnostics && top == field_.top_window && control != field_.control) {
        log_diagnostic("поле сменилось внутри окна: " + utf8_from_utf16(class_name_of(field_.control)) + " → " +
                       utf8_from_utf16(class_name_of(control)));
    }
    if (rt_.diagnostics && top != field_.top_window) {
        const std::string old_app = process_exe_name(window_process(field_.top_window));
        const std::string new_app = process_exe_name(window_process(top));
        if (!old_app.empty() && old_app != new_app) {
            HookLogLine line;
            line.kind = HookLogLine::capped;
            line.file = "diagnostics.log";
            line.text = log_time() + " " + new_app + " | окно сменилось: было " + old_app;
            line.cap = kDiagnosticsLogCap;
            emit(std::move(line));
        }
    }
    std::string identity = field_identity(top, control);
    field_.top_window = top;
    field_.control = control;
    field_.slow = is_slow_control_class(lower_class_name(control));

    const auto now = os_instant();
    if (field_.identity && *field_.identity == identity &&
        (now < field_.judged_at || now - field_.judged_at < std::chrono::seconds(2)))
        return FocusJudgement{identity, field_.ok, field_.plain};

    const sys::Pid pid = window_process(top);
    const FieldPrivacy privacy = is_private_field(pid);
    const std::string app = process_exe_name(pid);
    const char* skip = nullptr;
    {
        std::shared_lock lock(rt_.skip_apps_lock);
        for (const std::string& entry : rt_.skip_apps)
            if (entry == app) skip = "skipped_app";
    }
    if (!skip && class_name_of(top) == u"ConsoleWindowClass") skip = "skipped_console";
    if (!skip) {
        const std::optional<std::uint32_t> own = own_integrity_level();
        const std::optional<std::uint32_t> theirs = integrity_level(pid);
        if (!own || !theirs || *theirs > *own) skip = "skipped_elevated_window";
    }
    if (!skip && is_password_edit(control)) skip = "skipped_password_field";
    if (!skip && privacy == FieldPrivacy::Private) skip = "skipped_private_field";
    if (skip) {
        log_correction(skip);
        field_.ok = false;
        field_.plain = false;
    } else {
        field_.ok = true;
        field_.plain = privacy == FieldPrivacy::Plain;
    }
    field_.identity = identity;
    field_.judged_at = now;
    return FocusJudgement{std::move(identity), field_.ok, field_.plain};
}

bool RuntimePlatform::proofread_field_mode() { return uia_proofread_field_mode(rt_, field_); }

std::optional<std::string> RuntimePlatform::read_before_caret(std::size_t n) { return win::read_before_caret(field_, n); }

std::string RuntimePlatform::typed_ahead() {
    hold_input();
    std::string text;
    {
        std::lock_guard lock(rt_.queue_lock);
        queued_text(rt_.queue, text);
    }
    // A hook still deciding a key when the hold began may queue it only now: the text
    // typed ahead is then not all known.
    if (rt_.hold_unsettled.load()) text += '\x01';
    // Our events of an earlier hold may still be on their way: a fix typed now could land
    // among them, so the word is left as it is.
    else if (stream_unsure(rt_)) text += '\x01';
    return text;
}

bool RuntimePlatform::command_modifier_held() { return command_modifier_down(); }

bool RuntimePlatform::hold_broken() const {
    return hold_generation_ && rt_.hold_generation.load() != *hold_generation_;
}

SendResult RuntimePlatform::type_replacement(std::size_t backspaces, std::string_view text, bool final_enter) {
    hold_input();
    const std::size_t built = backspaces + char_count(text) + (final_enter ? 1 : 0);
    const std::vector<KeyInput> batch = type_text_batch(backspaces, text, final_enter);
    if (hold_broken()) return SendResult{0, built};
    const std::size_t sent = batch.empty() ? 0 : send_typing_batch(batch);
    if (sent == batch.size()) {
        if (final_enter)
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        else if (!text.empty())
            (void)uia_verify_sent_text(rt_, field_, text, batch.size());
        return SendResult{built, built};
    }
    log_correction("send_partial_" + std::to_string(sent) + "_of_" + std::to_string(batch.size()));
    // Each unit of the batch is a down and an up: a short send leaves a unit half typed.
    return SendResult{std::min<std::size_t>(sent / 2, built > 0 ? built - 1 : 0), built};
}

void RuntimePlatform::switch_layout_for(std::string_view text, WindowHandle top, WindowHandle control) {
    win::switch_layout_for(text, top, control);
}

void RuntimePlatform::hold_input() {
    if (hold_generation_ && hold_broken()) return;  // the hook ended this hold: keys pass
    win::hold_input(rt_);
    if (!hold_generation_) hold_generation_ = rt_.hold_owner_generation;
}

EditResult RuntimePlatform::edit_replace_range(WindowHandle control, std::string_view old_text,
                                               std::string_view new_text) {
    hold_input();
    return win::edit_replace_range(control, old_text, new_text);
}

namespace {

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t at = text.find(from, pos);
        if (at == std::string_view::npos) break;
        out.append(text.substr(pos, at - pos));
        out.append(to);
        pos = at + from.size();
    }
    out.append(text.substr(pos));
    return out;
}

constexpr std::string_view kLineSeparator = "\xE2\x80\xA8";

}  // namespace

ReplaceResult RuntimePlatform::replace_before_caret(std::string_view before, std::string_view removed,
                                                    std::string_view inserted) {
    if (!focus_unchanged()) return ReplaceResult::failed("field");
    const std::string cls = lower_class_name(field_.control);
    if (field_.slow || is_edit_control_class(cls)) {
        const std::string r = replace_all(removed, kLineSeparator, "\n");
        const std::string i = replace_all(inserted, kLineSeparator, "\n");
        hold_input();
        EditResult result = win::edit_replace_range(field_.control, r, i);
        if (!result.ok()) return ReplaceResult::failed(std::move(result.error));
        return ReplaceResult::done(ReplaceResult::Method::Field);
    }
    KeyReplaceCalls calls;
    calls.focused_window = [this] { return focused_window(); };
    calls.type_text_batch = [](std::size_t backspaces, std::string_view text) {
        return type_text_batch(backspaces, text, false);
    };
    return replace_before_caret_by_keys(rt_, field_, before, removed, inserted, calls);
}

bool RuntimePlatform::release_held_key(char32_t key) {
    bool typed = false;
    if (key != kNoChar) {
        const bool same = focus_unchanged();
        // The field's text goes to the diagnostics only from a field examined as plain.
        if (rt_.diagnostics && same && field_.identity && field_.plain) {
            if (std::optional<std::string> text = read_before_caret(300))
                log_diagnostic(std::string(key == 9 ? "Tab" : "Enter") + ": в поле «" + replace_all(*text, "\n", "⏎") +
                               "»");
        }
        if (same) {
            std::string k;
            append_utf8(k, key);
            const std::vector<KeyInput> batch = type_text_batch(0, k, false);
            const std::size_t sent = batch.empty() || hold_broken() ? 0 : send_typing_batch(batch);
            typed = sent == batch.size();
        }
    }
    rt_.hold_input.store(true);
    rt_.proofread_hold.store(true);
    rt_.enter_tab_held.store(false);
    rt_.held_break_vk.store(0);
    return typed;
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

void RuntimePlatform::emit(HookLogLine line) {
    if (hook_thread_) {
        defer_line(rt_, std::move(line));
        return;
    }
    const std::filesystem::path& dir = rt_.config.data_dir;
    switch (line.kind) {
        case HookLogLine::correction: win::log_correction(rt_, line.text); break;
        case HookLogLine::capped: append_capped(dir / line.file, line.text, line.cap); break;
        case HookLogLine::rotating: append_rotating(dir / line.file, line.text, line.cap, line.keep); break;
    }
}

void RuntimePlatform::log_correction(std::string_view text) {
    HookLogLine line;
    line.kind = HookLogLine::correction;
    line.text = std::string(text);
    emit(std::move(line));
}

void RuntimePlatform::log_diagnostic(std::string_view text) {
    if (!rt_.diagnostics) return;
    HookLogLine line;
    line.kind = HookLogLine::capped;
    line.file = "diagnostics.log";
    line.text = diagnostics_line(field_application(field_), text);
    line.cap = kDiagnosticsLogCap;
    emit(std::move(line));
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
    emit(HookLogLine{HookLogLine::rotating, "events.jsonl", std::move(line), kEventsLogCap, kEventsLogKeep});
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
    emit(HookLogLine{HookLogLine::rotating, "judgements.jsonl", std::move(line), kJudgementsLogCap,
                     kJudgementsLogKeep});
}

}  // namespace vl::win
