#include "vl-win/src/uia_field.h"

#include <thread>

#include "vl-core/src/text.h"
#include "vl-win/src/injection.h"
#include "vl-win/src/logs.h"
#include "vl-win/src/process_tree.h"
#include "vl-win/src/runtime_os.h"
#include "vl-win/src/runtime_platform.h"
#include "vl-win/src/sys/backend.h"
#include "vl-win/src/uia_text.h"
#include "vl-win/src/utf16.h"

namespace vl::win {
namespace {

void sleep_ms(std::uint64_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

sys::Pid process_of(WindowHandle window) { return window ? sys::desktop().window_owner(window).process : 0; }

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        if (text.substr(i, from.size()) == from) {
            out += to;
            i += from.size();
        } else {
            out.push_back(text[i++]);
        }
    }
    return out;
}

std::string without_cr(std::string text) {
    std::erase(text, '\r');
    return text;
}

std::string_view trim_end(std::string_view text) {
    while (!text.empty()) {
        char32_t c = 0;
        const std::size_t start = decode_utf8_before(text, text.size(), c);
        if (!is_white_space(c)) break;
        text = text.substr(0, start);
    }
    return text;
}

std::string last_chars(std::string_view text, std::size_t n) {
    const std::size_t count = char_count(text);
    return std::string(text.substr(count > n ? utf8_offset(text, count - n) : 0));
}

bool lowered_class_is_edit(WindowHandle control, bool slow) {
    if (slow) return true;
    const auto cls = sys::desktop().class_name(control);
    return cls.ok() && is_edit_control_class(utf8_from_utf16(cls.value()));
}

void log_diagnostic(const Runtime& rt, const FocusedField& field, std::string_view text) {
    if (!rt.diagnostics) return;
    append_capped(rt.config.data_dir / "diagnostics.log", diagnostics_line(field_application(field), text),
                  kDiagnosticsLogCap);
}

// True when the notice is new.
bool first_notice(Runtime& rt, std::string notice) {
    std::lock_guard lock(rt.notice_lock);
    return rt.notices.insert(std::move(notice)).second;
}

}  // namespace

std::optional<std::string> uia_field_read_before_caret(WindowHandle top_window, std::size_t n) {
    auto text = uia_read_before_caret(process_of(top_window), n);
    if (!text) return std::nullopt;
    return without_cr(std::move(*text));
}

bool uia_verify_sent_text(Runtime& rt, const FocusedField& field, std::string_view text, std::size_t records) {
    if (lowered_class_is_edit(field.control, false)) return true;
    const std::string expected = replace_all(text, "\u2028", "\n");
    const std::size_t m = char_count(expected);
    const sys::Pid pid = process_of(field.top_window);
    const std::uint64_t budget = kVerifyStillMs + std::min<std::uint64_t>(kVerifyPerRecordMs * records, kVerifyRecordsCapMs);
    const std::uint64_t start = now_ms(rt);
    std::uint64_t changed = start;
    std::string last;
    bool failed_once = false;
    const std::string_view want = trim_end(expected);
    for (;;) {
        auto read = uia_read_before_caret(pid, m + 2);
        if (!read) {
            if (failed_once) {
                sleep_ms(std::min<std::uint64_t>(records / 2, 100) + 20);
                return true;
            }
            failed_once = true;
        } else {
            const std::string seen = without_cr(std::move(*read));
            if (trim_end(seen).ends_with(want)) return true;
            if (seen != last) {
                last = seen;
                changed = now_ms(rt);
            }
        }
        const std::uint64_t now = now_ms(rt);
        if (now - changed > kVerifyStillMs || now - start > budget) break;
        sleep_ms(kVerifyPollMs);
    }
    log_correction(rt, "send_unconfirmed");
    log_diagnostic(rt, field,
                   "замена не видна в поле (" + std::to_string(now_ms(rt) - start) + " мс): ждали «…" +
                       last_chars(expected, 40) + "», в поле «…" + last_chars(last, 40) + "»");
    return false;
}

bool uia_proofread_field_mode(Runtime& rt, const FocusedField& field) {
    if (!field.identity) return false;
    const sys::Pid pid = process_of(field.top_window);
    const std::string app = process_exe_name(pid);
    std::string reason = "field";
    if (field.ok) {
        if (lowered_class_is_edit(field.control, field.slow)) return true;
        if (uia_read_before_caret(pid, 1)) return true;
        sleep_ms(kFieldRetryMs);
        if (uia_read_before_caret(pid, 1)) return true;
        if (field.plain) {
            if (first_notice(rt, app + "|typed")) {
                log_correction(rt, "pro_by_typing");
                log_diagnostic(rt, field,
                               "pro правит по набору в " + app + ": текст поля не читается — " + uia_focused_text(pid));
            }
            return true;
        }
        reason = "unverified";
    }
    if (first_notice(rt, app + "|" + reason)) {
        log_correction(rt, "pro_off_" + reason);
        const std::string why = reason == "field"
                                    ? std::string("поле не для исправления (пароль, вход, терминал, «Где не исправлять»)")
                                    : "поле не даёт сверить текст перед курсором: " + uia_focused_text(pid);
        log_diagnostic(rt, field, "pro молчит в " + app + ": " + why);
    }
    return false;
}

ReplaceResult replace_before_caret_by_keys(Runtime& rt, const FocusedField& field, std::string_view before,
                                           std::string_view removed, std::string_view inserted,
                                           const KeyReplaceCalls& calls) {
    const std::string expected = replace_all(before, "\u2028", "\n");
    const std::size_t n = char_count(expected);
    hold_input(rt);

    const sys::Pid pid = process_of(field.top_window);
    std::optional<std::string> read;
    for (int attempt = 0; attempt < kReplaceReads; ++attempt) {
        if (attempt > 0) sleep_ms(kFieldRetryMs);
        read = uia_read_before_caret(pid, n + 2);
        if (read) break;
    }
    if (read) {
        if (!read->ends_with(expected)) return ReplaceResult::failed("mismatch");
    } else if (!field.identity || !field.plain || expected.find('\n') != std::string::npos) {
        return ReplaceResult::failed("unverified");
    }

    const std::uint64_t wait_start = now_ms(rt);
    for (;;) {
        const bool ctrl = async_key_down(0x11);
        const bool other = async_key_down(0x12) || async_key_down(0x5B) || async_key_down(0x5C);
        if (!ctrl && !other) break;
        if (other) return ReplaceResult::failed("modifiers");
        if (now_ms(rt) - wait_start > kCtrlReleaseMs) return ReplaceResult::failed("modifiers");
        sleep_ms(kModifierPollMs);
    }

    const WindowPair now = calls.focused_window();
    if (now.top != field.top_window || now.control != field.control) return ReplaceResult::failed("field");

    const std::string typed = replace_all(inserted, "\n", "\u2028");
    const std::vector<sys::KeyInput> batch = calls.type_text_batch(char_count(removed), typed);
    const std::size_t sent = send_typing_batch(batch);
    if (sent < batch.size())
        return ReplaceResult::failed("partial_" + std::to_string(sent) + "_of_" + std::to_string(batch.size()));
    if (!uia_verify_sent_text(rt, field, inserted, batch.size())) return ReplaceResult::failed("unconfirmed");
    return ReplaceResult::done(ReplaceResult::Method::Keys);
}

}  // namespace vl::win
