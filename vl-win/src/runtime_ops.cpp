#include "vl-win/src/runtime_ops.h"

#include <mutex>
#include <thread>

#include "vl-core/src/learn.h"
#include "vl-core/src/proofread_state.h"
#include "vl-core/src/sentence.h"
#include "vl-core/src/text.h"
#include "vl-core/src/tracker.h"
#include "vl-win/src/engine_loop.h"
#include "vl-win/src/runtime_internal.h"
#include "vl-win/src/runtime_os.h"
#include "vl-win/src/runtime_platform.h"
#include "vl-win/src/sys/backend.h"
#include "vl-win/src/utf16.h"
#include "vl-win/src/word_files.h"

namespace vl::win {
namespace {

constexpr std::uint64_t kPauseMs = 30000;
constexpr auto kIdleWait = std::chrono::milliseconds(60);

std::mutex g_pause_lock;
std::function<void()> g_forget_pause;  // tests only

std::function<void()> forget_pause() {
    std::lock_guard lock(g_pause_lock);
    return g_forget_pause;
}

// Until the engine thread is idle with nothing queued, at most 60 ms.
void wait_until_engine_idle(Runtime& rt) {
    const auto deadline = std::chrono::steady_clock::now() + kIdleWait;
    for (;;) {
        if (!rt.engine_busy.load()) {
            std::lock_guard lock(rt.queue_lock);
            if (rt.queue.empty()) return;
        }
        if (std::chrono::steady_clock::now() >= deadline) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

KeyInput key(std::uint16_t vk, std::uint16_t scan, std::uint32_t flags) {
    KeyInput k;
    k.vk = vk;
    k.scan = scan;
    k.flags = flags;
    k.extra = kOwnInputMarker;
    return k;
}

void tap(std::vector<KeyInput>& out, std::uint16_t vk, std::uint16_t scan) {
    out.push_back(key(vk, scan, 0));
    out.push_back(key(vk, scan, kKeyUp));
}

// The keystrokes that type a text: Unicode keys, Tab and Enter for tab and line feed,
// Shift+Enter for U+2028 (Enter alone while Shift is down), CR and other control
// characters left out.
std::vector<KeyInput> insertion_keys(std::string_view text) {
    std::vector<KeyInput> out;
    out.reserve(text.size() * 2 + 2);
    for (char16_t unit : utf16_units(text)) {
        if (unit == 0x0D) continue;
        if (unit == 0x09) {
            tap(out, 0x09, 0x0F);
        } else if (unit == 0x0A) {
            tap(out, 0x0D, 0x1C);
        } else if (unit == 0x2028) {
            if (async_key_down(0x10)) {
                tap(out, 0x0D, 0x1C);
            } else {
                out.push_back(key(0x10, 0x2A, 0));
                tap(out, 0x0D, 0x1C);
                out.push_back(key(0x10, 0x2A, kKeyUp));
            }
        } else if (unit >= 0x20) {
            out.push_back(key(0, unit, kKeyUnicode));
            out.push_back(key(0, unit, kKeyUnicode | kKeyUp));
        }
    }
    return out;
}

// Inserts the text at the caret of an Edit-class control with Edit messages: the
// control's length, selection and text are checked first, as for any replacement.
Outcome insert_at_caret(sys::Hwnd control, std::string_view text) {
    sys::Edit& edit = sys::edit();
    const std::optional<std::size_t> length = edit.text_length(control);
    if (!length) return Outcome::failure("unavailable");
    if (*length > 65534) return Outcome::failure("large");
    const std::optional<sys::EditSelection> sel = edit.selection(control);
    if (!sel) return Outcome::failure("unavailable");
    if (sel->start != sel->end) return Outcome::failure("selection");
    const std::size_t caret = sel->end;
    const std::optional<std::u16string> raw = edit.text(control, *length + 1);
    if (!raw) return Outcome::failure("unavailable");
    std::u16string field;
    const std::u16string_view copied = std::u16string_view(*raw).substr(0, std::min(raw->size(), *length));
    for (std::size_t i = 0; i < copied.size(); ++i) {
        if (copied[i] == u'\r' && i + 1 < copied.size() && copied[i + 1] == u'\n') continue;
        field.push_back(copied[i] == u'\r' ? u'\n' : copied[i]);
    }
    if (caret > field.size()) return Outcome::failure("mismatch");
    std::u16string middle = utf16_units(text);
    for (char16_t& c : middle)
        if (c == u'\n') c = u'\r';
    if (!edit.set_selection(control, caret, caret)) return Outcome::failure("unavailable");
    if (!edit.replace_selection(control, middle, true)) return Outcome::failure("unavailable");
    return Outcome::success();
}

bool is_sentence_end(char32_t c) { return c == U'.' || c == U'!' || c == U'?'; }

}  // namespace

namespace detail {

void set_forget_word_pause(std::function<void()> pause) {
    std::lock_guard lock(g_pause_lock);
    g_forget_pause = std::move(pause);
}

}  // namespace detail

void set_hotkeys(Runtime& rt, const HotkeyChords& chords) {
    std::unique_lock lock(rt.hotkeys_lock);
    rt.hotkeys = chords;
}

void set_skip_apps(Runtime& rt, std::vector<std::string> apps) {
    std::unique_lock lock(rt.skip_apps_lock);
    rt.skip_apps = std::move(apps);
}

void set_correction_options(Runtime& rt, const CorrectionOptions& options) {
    std::lock_guard lock(rt.engine_lock);
    set_options(rt.state.engine, pack_options(options));
}

void set_pro_mode(Runtime& rt, bool on) {
    bool dropped = false;
    {
        std::lock_guard lock(rt.engine_lock);
        RuntimePlatform platform(rt, rt.state.field);
        dropped = set_proofreading_enabled(rt.state.tracker.proofread, platform, on);
        update_deadlines(rt, rt.state.tracker);
        // The engine thread's idle tick ends the hold and replays the keys held meanwhile.
        if (dropped) rt.engine_deadline.store(std::max<std::uint64_t>(now_ms(rt), 1), std::memory_order_relaxed);
    }
    if (!dropped) return;
    { std::lock_guard lock(rt.queue_lock); }  // a waiter either sees the deadline or gets the wake
    rt.queue_ready.notify_all();
}

void pause_correction(Runtime& rt, bool on) { rt.pause_deadline.store(on ? now_ms(rt) + kPauseMs : 0); }

std::size_t personal_word_count(const Runtime& rt) { return rt.user_word_count.load(std::memory_order_relaxed); }

bool needs_leading_space(Runtime& rt) {
    wait_until_engine_idle(rt);
    char32_t last = kNoChar;
    {
        std::lock_guard lock(rt.engine_lock);
        last = rt.state.tracker.last_char;
        update_deadlines(rt, rt.state.tracker);
    }
    if (last == kNoChar) return false;
    return last != 0x09 && last != 0x0A && last != 0x0D && last != 0x20;
}

bool add_word(Runtime& rt, std::string_view word) {
    const std::string_view trimmed = trim_white_space(word);
    if (trimmed.empty()) return false;
    {
        std::lock_guard lock(rt.engine_lock);
        std::string lower = to_lower(trimmed);
        if (lower.empty()) return false;
        if (!rt.state.engine.personal_words.insert(std::move(lower)).second) return false;
        rt.user_word_count.store(rt.state.engine.personal_words.size());
    }
    append_personal_word(rt.config.data_dir, trimmed);
    log_correction(rt, "added_word");
    return true;
}

bool forget_word(Runtime& rt, std::string_view word) {
    {
        std::lock_guard lock(rt.engine_lock);
        if (!forget_user_word(rt.state.engine, word)) return false;
        rt.user_word_count.store(rt.state.engine.personal_words.size());
    }
    remove_personal_word(rt.config.data_dir, word, forget_pause());
    log_correction(rt, "forgot_word");
    return true;
}

Outcome insert_text(Runtime& rt, std::string_view text) {
    sys::Desktop& desktop = sys::desktop();
    const sys::Hwnd foreground = desktop.foreground_window();
    sys::Hwnd target = foreground;
    if (foreground != 0) {
        const sys::SysResult<sys::GuiThreadInfo> info = desktop.gui_thread_info(desktop.window_owner(foreground).thread);
        if (info.ok() && info.value().focus != 0) target = info.value().focus;
    }
    const sys::SysResult<std::u16string> cls = desktop.class_name(target);
    if (cls.ok() && to_lower(utf8_from_utf16(cls.value())).starts_with("richeditd2dpt")) {
        Outcome r = insert_at_caret(target, text);
        if (!r.ok()) return r;
    } else {
        const std::vector<KeyInput> batch = insertion_keys(text);
        if (!batch.empty()) {
            const std::size_t sent = send_key_inputs(batch);
            if (sent < batch.size())
                return Outcome::failure("send_partial_" + std::to_string(sent) + "_of_" + std::to_string(batch.size()));
        }
    }
    note_inserted_text(rt, text);
    return Outcome::success();
}

void note_inserted_text(Runtime& rt, std::string_view text) {
    AfterEvent after;
    {
        std::lock_guard lock(rt.engine_lock);
        Tracker& tracker = rt.state.tracker;
        RuntimePlatform platform(rt, rt.state.field);
        forget_context(tracker, platform, false);
        char32_t last = kNoChar;
        if (!text.empty()) decode_utf8_before(text, text.size(), last);
        tracker.last_char = last;
        tracker.at_sentence_start = ends_with_sentence_end(text);
        tracker.sentence_end_pending = last != kNoChar && is_sentence_end(last);
        tracker.adopt_pending = false;  // the next letter is not the first one in a new field
        drain_outboxes(rt, platform, after);
        update_deadlines(rt, tracker);
    }
    finish_after_event(rt, after);
}

}  // namespace vl::win
