#include "vl-win/src/runtime_ops.h"

#include <mutex>

#include "vl-core/src/learn.h"
#include "vl-core/src/proofread_state.h"
#include "vl-core/src/sentence.h"
#include "vl-core/src/text.h"
#include "vl-core/src/tracker.h"
#include "vl-win/src/engine_loop.h"
#include "vl-win/src/field_text.h"
#include "vl-win/src/hooks.h"
#include "vl-win/src/injection.h"
#include "vl-win/src/runtime_internal.h"
#include "vl-win/src/runtime_os.h"
#include "vl-win/src/runtime_platform.h"
#include "vl-win/src/sys/backend.h"
#include "vl-win/src/utf16.h"
#include "vl-win/src/word_files.h"

namespace vl::win {
namespace {

constexpr std::uint64_t kPauseMs = 30000;

std::mutex g_pause_lock;
std::function<void()> g_forget_pause;  // tests only

std::function<void()> forget_pause() {
    std::lock_guard lock(g_pause_lock);
    return g_forget_pause;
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
    (void)wait_engine_idle(rt);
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
    // personal.txt holds one word per line: a line break, or any other control character,
    // inside a word would split it or leave a line no one typed.
    for (char32_t c : code_points(trimmed))
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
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
        // Nothing removed: the text goes in at the caret.
        EditResult r = edit_replace_range(target, "", text);
        if (!r.ok()) return Outcome::failure(std::move(r.error));
    } else {
        const std::vector<KeyInput> batch = type_text_batch(0, text, false);
        if (!batch.empty()) {
            const std::size_t sent = send_typing_batch(batch);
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
