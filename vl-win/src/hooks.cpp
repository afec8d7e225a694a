#include "vl-win/src/hooks.h"

#include <thread>

#include "vl-core/src/proofread_state.h"
#include "vl-core/src/text.h"
#include "vl-core/src/tracker_steps.h"
#include "vl-win/src/engine_loop.h"
#include "vl-win/src/events.h"
#include "vl-win/src/logs.h"
#include "vl-win/src/runtime_os.h"
#include "vl-win/src/runtime_platform.h"
#include "vl-win/src/sys/backend.h"
#include "vl-win/src/utf16.h"

namespace vl::win {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr std::uint32_t kVkBack = 8, kVkTab = 9, kVkReturn = 13, kVkShift = 16, kVkControl = 17, kVkMenu = 18,
                        kVkPause = 19, kVkCancel = 3, kVkZ = 90;

struct BusyGuard {
    std::atomic<std::int32_t>& n;
    explicit BusyGuard(std::atomic<std::int32_t>& c) : n(c) { n.fetch_add(1); }
    ~BusyGuard() { n.fetch_sub(1); }
};

bool is_foreign(std::uint64_t extra) { return extra >= sys::kForeignMarkerFirst && extra < sys::kForeignMarkerFirst + 3; }

bool held_keys_waiting(Runtime& rt) {
    std::lock_guard lock(rt.held_lock);
    return !rt.held_keys.empty();
}

// Holding, with the held-keys lock taken by the caller.
bool holding_locked(const Runtime& rt, bool replay) {
    return rt.enter_tab_held.load() || (!replay && (!rt.held_keys.empty() || rt.hold_input.load()));
}

bool holding_now(Runtime& rt, bool replay) {
    if (rt.enter_tab_held.load()) return true;
    return !replay && (rt.hold_input.load() || held_keys_waiting(rt));
}

// Raises `count` to at least `floor`.
void raise_to(std::atomic<std::uint64_t>& count, std::uint64_t floor) {
    std::uint64_t n = count.load();
    while (n < floor && !count.compare_exchange_weak(n, floor)) {
    }
}

// After a wait for our events gave up: an event stamped after the give-up comes behind
// every event sent before it, so those have passed the hook (or were lost on the way).
void settle_unsure(Runtime& rt, std::uint32_t time, std::uint32_t since) {
    if (time == 0 || static_cast<std::int32_t>(time - since) <= 0) return;
    raise_to(rt.own_seen, rt.own_unsure_upto.load());
    raise_to(rt.replay_seen, rt.replay_unsure_upto.load());
    std::uint32_t expected = since;
    (void)rt.unsure_since.compare_exchange_strong(expected, 0);
}

std::optional<InputEvent::Key> nav_key(std::uint32_t vk) {
    switch (vk) {
        case 37: return InputEvent::Key{EditKey::Left};
        case 39: return InputEvent::Key{EditKey::Right};
        case 38: return InputEvent::Key{EditKey::Up};
        case 40: return InputEvent::Key{EditKey::Down};
        case 36: return InputEvent::Key{EditKey::Home};
        case 35: return InputEvent::Key{EditKey::End};
        case 46: return InputEvent::Key{EditKey::Delete};
        case 45: return InputEvent::Key{EditKey::Insert};
        case 33: return InputEvent::Key{EditKey::PageUp};
        case 34: return InputEvent::Key{EditKey::PageDown};
        case 27: return InputEvent::Key{EditKey::Escape};
        default: return std::nullopt;
    }
}

// A replayed key held again was matched against the chords at its first replay.
HeldKey held_record(Runtime& rt, const sys::KeyHookRecord& r, std::uint8_t kind, std::string text = {}) {
    HeldKey k;
    k.text = std::move(text);
    k.vk = static_cast<std::uint16_t>(r.vk);
    k.scan = static_cast<std::uint16_t>(r.scan);
    k.extended = (r.flags & sys::kLlkhfExtended) != 0;
    k.kind = kind;
    k.time = r.time;
    k.mods = rt.modifier_mask.load();
    k.replayed = r.extra == sys::kReplayMarker;
    return k;
}

// The text a held tap keeps: none for a command, a Ctrl chord or a control character.
std::string held_tap_text(Runtime& rt, const sys::KeyHookRecord& r, bool& command) {
    const std::uint32_t mask = rt.modifier_mask.load();
    const bool ctrl = (mask & kCtrlBits) != 0, alt = (mask & kAltBits) != 0, win = (mask & kWinBits) != 0;
    command = win || (alt && !ctrl);
    std::string text = key_text(r.vk, r.scan, mask);
    if (r.vk == sys::kVkPacket) return text;
    bool control_char = false;
    for (char32_t c : code_points(text))
        if (c < 0x20) control_char = true;
    if (command || (ctrl && !alt) || control_char) text.clear();
    return text;
}

// Ends a hold that has lasted too long: the engine thread has stalled with the keys.
// The held Enter or Tab, the held keys and this event go out again at once, behind the
// event in hand, and the engine thread's later sends of the hold send nothing. Called
// with the held-keys lock taken; releases it.
void end_hold_in_hook(Runtime& rt, std::unique_lock<std::mutex>& lock, std::optional<HeldKey> current) {
    std::vector<HeldKey> keys;
    const std::uint16_t held_break = rt.held_break_vk.exchange(0);
    if (held_break != 0) {
        HeldKey k;
        k.vk = held_break;
        k.scan = static_cast<std::uint16_t>(sys::input().map_virtual_key(held_break, sys::kMapVkToVsc));
        k.kind = HeldKey::tap;
        keys.push_back(std::move(k));
    }
    for (HeldKey& k : rt.held_keys) keys.push_back(std::move(k));
    rt.held_keys.clear();
    rt.held_again = 0;
    if (current) keys.push_back(std::move(*current));
    rt.hold_generation.fetch_add(1);
    rt.hold_input.store(false);
    rt.enter_tab_held.store(false);
    rt.hold_since.store(0);
    lock.unlock();

    // A chord among them acts with the modifiers of its press, not typed again.
    std::vector<HeldKey> typed;
    const std::size_t n = keys.size();
    for (HeldKey& k : keys) {
        const ChordAction action = held_chord_action(rt, k);
        if (action == ChordAction::none)
            typed.push_back(std::move(k));
        else
            run_chord_action(rt, action);
    }
    (void)send_key_inputs(replay_records(typed));
    defer_correction(rt, "hold_ended_in_hook_" + std::to_string(n));
}

// The key goes among the held keys (lock taken by the caller, released here), unless
// the hold has lasted too long and ends here. A replayed key held again goes behind the
// others of its replay, ahead of the keys pressed after them, so all go out in the order
// they were pressed.
void record_held(Runtime& rt, std::unique_lock<std::mutex>& lock, HeldKey key, bool append) {
    const std::uint64_t now = now_ms(rt);
    std::uint64_t since = rt.hold_since.load();
    if (since == 0) {
        since = now == 0 ? 1 : now;
        rt.hold_since.store(since);
    }
    if (now > since && now - since > kHoldLimitMs) {
        end_hold_in_hook(rt, lock, append ? std::optional<HeldKey>(std::move(key)) : std::nullopt);
        return;
    }
    if (append && key.replayed) {
        const std::size_t at = std::min(rt.held_again, rt.held_keys.size());
        rt.held_keys.insert(rt.held_keys.begin() + static_cast<std::ptrdiff_t>(at), std::move(key));
        rt.held_again = at + 1;
    } else if (append) {
        rt.held_keys.push_back(std::move(key));
    }
    lock.unlock();
}

// A press held as a tap (or a modifier as a key down).
void hold_press(Runtime& rt, std::unique_lock<std::mutex>& lock, const sys::KeyHookRecord& r, bool replay,
                bool repeat) {
    if (modifier_bit(r.vk) != 0) {
        record_held(rt, lock, held_record(rt, r, HeldKey::down), !repeat);
        return;
    }
    bool command = false;
    std::string text = held_tap_text(rt, r, command);
    record_held(rt, lock, held_record(rt, r, HeldKey::tap, std::move(text)), true);
    if (!replay && command && rt.enter_tab_held.load()) push_event(rt, InputEvent::CommandWhileHeld{});
}

bool release_path(Runtime& rt, const sys::KeyHookRecord& r, bool replay) {
    if (!replay && rt.held_chord_key.load() != 0 && rt.held_chord_key.load() == r.vk) {
        rt.held_chord_key.store(0);
        send_app_event(rt, AppEvent::VoiceKey{2});
        return true;
    }
    if (modifier_bit(r.vk) == 0) return false;
    std::unique_lock lock(rt.held_lock);
    if (!holding_locked(rt, replay)) return false;
    record_held(rt, lock, held_record(rt, r, HeldKey::up), true);
    return true;
}

enum class LockWait { taken, held, timed_out };

// Takes the engine lock by a short try loop; gives up when input becomes held (the key
// then joins the held keys) or after kHookLockWaitMs.
LockWait take_engine_lock(Runtime& rt, std::unique_lock<std::mutex>& engine, bool replay) {
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(kHookLockWaitMs);
    for (;;) {
        if (holding_now(rt, replay)) return LockWait::held;
        if (engine.try_lock()) return LockWait::taken;
        if (SteadyClock::now() >= deadline) return LockWait::timed_out;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Backspace, Tab and Enter: hold the key as a tap when input became held while the hook
// waited; pass it with its events and a Reset when the engine lock stayed taken.
bool hold_waited_key(Runtime& rt, const sys::KeyHookRecord& r, bool replay) {
    std::unique_lock lock(rt.held_lock);
    hold_press(rt, lock, r, replay, false);
    return true;
}

void push_key_events(Runtime& rt, std::uint32_t vk, bool shift_enter) {
    if (vk == kVkBack) {
        push_event(rt, InputEvent::Key{EditKey::Backspace});
    } else if (vk == kVkTab) {
        push_event(rt, InputEvent::Key{EditKey::Tab});
        push_event(rt, InputEvent::Char{U'\t'});
    } else {
        push_event(rt, InputEvent::Key{shift_enter ? EditKey::NewLine : EditKey::Enter});
        push_event(rt, InputEvent::Char{U'\n'});
    }
}

bool lock_timed_out(Runtime& rt, std::uint32_t vk, bool shift_enter) {
    push_key_events(rt, vk, shift_enter);
    push_event(rt, InputEvent::Reset{});
    rt.lock_timeouts.fetch_add(1);
    defer_correction(rt, "hook_lock_busy");
    return false;
}

bool break_key(Runtime& rt, const sys::KeyHookRecord& r, bool replay, std::uint64_t at) {
    if (!replay && wait_engine_idle(rt, replay)) return hold_waited_key(rt, r, replay);
    const bool command = command_modifier_down();
    const std::uint32_t vk = r.vk;
    if (vk == kVkBack && command) {
        push_event(rt, InputEvent::Reset{});
        return false;
    }
    if (vk == kVkTab && (async_key_down(kVkShift) || command)) {
        push_key_events(rt, vk, false);
        return false;
    }
    const bool shift_enter = vk == kVkReturn && async_key_down(kVkShift) && !command;

    std::unique_lock engine(rt.engine_lock, std::defer_lock);
    switch (take_engine_lock(rt, engine, replay)) {
        case LockWait::held: return hold_waited_key(rt, r, replay);
        case LockWait::timed_out: return lock_timed_out(rt, vk, shift_enter);
        case LockWait::taken: break;
    }
    if (vk == kVkBack) {
        // Timed by the press: a key that waited behind a slow hook or a fix is no late reaction.
        const bool undo = decide_backspace(rt, at);
        engine.unlock();
        push_event(rt, undo ? InputEvent(InputEvent::UndoFix{}) : InputEvent(InputEvent::Key{EditKey::Backspace}));
        return undo;
    }
    if (shift_enter) {
        const bool brk = decide_shift_enter(rt);
        engine.unlock();
        if (brk) {
            push_event(rt, InputEvent::BreakChar{U'\u2028'});
            return true;
        }
        push_key_events(rt, vk, true);
        return false;
    }
    const BreakAnswer a = vk == kVkTab ? decide_tab(rt) : decide_enter(rt, !command);
    if (a.hold) {
        rt.enter_tab_held.store(true);
        rt.held_break_vk.store(static_cast<std::uint16_t>(vk));
        if (rt.hold_since.load() == 0) rt.hold_since.store(std::max<std::uint64_t>(now_ms(rt), 1));
    }
    engine.unlock();
    if (a.hold) {
        push_event(rt, vk == kVkTab ? InputEvent(InputEvent::TabHeld{}) : InputEvent(InputEvent::EnterHeld{}));
        return true;
    }
    if (a.brk) {
        push_event(rt, vk == kVkTab ? InputEvent(InputEvent::BreakChar{U'\t'}) : InputEvent(InputEvent::BreakEnter{}));
        return true;
    }
    push_key_events(rt, vk, false);
    return false;
}

bool press_path(Runtime& rt, const sys::KeyHookRecord& r, bool replay, bool repeat) {
    const std::uint64_t now = event_time_ms(rt, r.time);
    if (now < rt.pause_deadline.load()) return false;
    HotkeyChords chords;
    {
        std::shared_lock lock(rt.hotkeys_lock);
        chords = rt.hotkeys;
    }
    const std::uint32_t vk = r.vk;
    if (rt.held_chord_key.load() != 0 && rt.held_chord_key.load() == vk) return true;
    std::uint32_t mask = rt.modifier_mask.load();
    if (!replay) {
        const bool note = chord_matches(chords.note, vk, mask);
        if (note || chord_matches(chords.dictate, vk, mask)) {
            rt.held_chord_key.store(vk);
            send_app_event(rt, AppEvent::VoiceKey{static_cast<std::uint8_t>(note ? 1 : 0)});
            return true;
        }
    }
    {
        std::unique_lock lock(rt.held_lock);
        if (holding_locked(rt, replay)) {
            hold_press(rt, lock, r, replay, repeat);
            return true;
        }
    }
    const bool modifier = modifier_bit(vk) != 0;
    if (!replay && !modifier) {
        rt.modifier_mask.fetch_and(modifier_mask());
        mask = rt.modifier_mask.load();
    }
    // A replayed key was matched against the chords with the modifiers of its press
    // before it was replayed; those down now are another moment's.
    const ChordAction action = replay ? ChordAction::none : chord_action(chords, vk, mask);
    if (action == ChordAction::translate || action == ChordAction::proofread) {
        run_chord_action(rt, action);
        return true;
    }
    const std::uint64_t ctrl_z_end = rt.ctrl_z_end.load(std::memory_order_relaxed);
    if (vk == kVkZ && ctrl_z_end != 0 && now <= ctrl_z_end && async_key_down(kVkControl) &&
        !async_key_down(kVkMenu) && !async_key_down(kVkShift) && rt.enabled.load()) {
        push_event(rt, InputEvent::CtrlZ{});
        return true;
    }
    if (!modifier && rt.dictation_listening.load() != 0) send_app_event(rt, AppEvent::Activity{0});
    if (action != ChordAction::none) {
        run_chord_action(rt, action);
        return true;
    }
    if (!rt.enabled.load()) return false;

    if (vk == kVkBack || vk == kVkTab || vk == kVkReturn) return break_key(rt, r, replay, now);
    if (std::optional<InputEvent::Key> key = nav_key(vk)) {
        push_event(rt, *key);
        return false;
    }
    // A replayed key types with the modifiers the system holds down now (replayed ones
    // included, which the mask leaves out): the tracker sees what the field gets.
    const std::string text = key_text(vk, r.scan, replay && vk != sys::kVkPacket ? modifier_mask() : mask);
    if (text.empty() && !modifier && command_modifier_down()) push_event(rt, InputEvent::Reset{});
    for (char32_t c : code_points(text)) push_event(rt, InputEvent::Char{c});
    return false;
}

}  // namespace

std::uint32_t modifier_bit(std::uint32_t vk) {
    switch (vk) {
        case 16: case 160: return 1;
        case 161: return 2;
        case 17: case 162: return 4;
        case 163: return 8;
        case 18: case 164: return 16;
        case 165: return 32;
        case 91: return 64;
        case 92: return 128;
        default: return 0;
    }
}

std::string key_text(std::uint32_t vk, std::uint32_t scan, std::uint32_t mask) {
    std::string out;
    if (vk == sys::kVkPacket) {
        const auto unit = static_cast<char32_t>(scan & 0xFFFF);
        if (unit < 0xD800 || unit > 0xDFFF) append_utf8(out, unit);
        return out;
    }
    std::uint8_t state[256] = {};
    auto set = [&](std::initializer_list<int> keys, std::uint8_t v) {
        for (int k : keys) state[k] = v;
    };
    if (mask & kShiftBits) set({16, 160, 161}, 0x80);
    if (mask & kCtrlBits) set({17, 162, 163}, 0x80);
    if (mask & kAltBits) set({18, 164, 165}, 0x80);
    sys::Input& input = sys::input();
    if (input.key_state(sys::kVkCapital) & 1) state[sys::kVkCapital] = 0x01;
    const sys::Hwnd fg = sys::desktop().foreground_window();
    const sys::Tid thread = fg != 0 ? sys::desktop().window_owner(fg).thread : 0;
    const sys::Hkl layout = input.keyboard_layout(thread);
    std::u16string units;
    const int n = input.to_unicode(vk, scan, state, units, 8, sys::kToUnicodeNoStateChange, layout);
    if (n <= 0) return out;
    units.resize(std::min<std::size_t>(units.size(), static_cast<std::size_t>(n)));
    return utf8_from_utf16(units);
}

std::uint32_t modifier_mask() {
    static constexpr std::pair<int, std::uint32_t> kKeys[] = {{160, 1}, {161, 2}, {162, 4},  {163, 8},
                                                              {164, 16}, {165, 32}, {91, 64}, {92, 128}};
    sys::Input& input = sys::input();
    std::uint32_t mask = 0;
    for (const auto& [vk, bit] : kKeys)
        if (input.async_key_state(vk) & 0x8000) mask |= bit;
    return mask;
}

bool chord_matches(std::uint64_t chord, std::uint32_t vk, std::uint32_t mask) {
    if (!chord_is_set(chord)) return false;
    const bool ctrl = (mask & kCtrlBits) != 0;
    const std::uint32_t key = chord_vk(chord);
    const bool chord_ctrl = ((chord >> 32) & 0xFF) != 0;
    const bool chord_alt = ((chord >> 40) & 0xFF) != 0;
    const bool chord_shift = ((chord >> 48) & 0xFF) != 0;
    const bool chord_win = ((chord >> 56) & 0xFF) != 0;
    const bool key_ok = (vk == key && chord_ctrl == ctrl) || (vk == kVkCancel && key == kVkPause && chord_ctrl && ctrl);
    return key_ok && chord_alt == ((mask & kAltBits) != 0) && chord_shift == ((mask & kShiftBits) != 0) &&
           chord_win == ((mask & kWinBits) != 0);
}

ChordAction chord_action(const HotkeyChords& chords, std::uint32_t vk, std::uint32_t mask) {
    if (chord_matches(chords.translate, vk, mask)) return ChordAction::translate;
    if (chord_matches(chords.proofread, vk, mask)) return ChordAction::proofread;
    if (chord_matches(chords.toggle_correction, vk, mask)) return ChordAction::toggle_correction;
    if (chord_matches(chords.fix_word, vk, mask)) return ChordAction::fix_word;
    return ChordAction::none;
}

ChordAction held_chord_action(Runtime& rt, const HeldKey& k) {
    if (k.kind != HeldKey::tap || k.replayed || modifier_bit(k.vk) != 0) return ChordAction::none;
    HotkeyChords chords;
    {
        std::shared_lock lock(rt.hotkeys_lock);
        chords = rt.hotkeys;
    }
    return chord_action(chords, k.vk, k.mods);
}

void run_chord_action(Runtime& rt, ChordAction action) {
    switch (action) {
        case ChordAction::none: return;
        case ChordAction::translate: send_app_event(rt, AppEvent::SelectionKey{false}); return;
        case ChordAction::proofread: send_app_event(rt, AppEvent::SelectionKey{true}); return;
        case ChordAction::toggle_correction: set_enabled(rt, !rt.enabled.load()); return;
        case ChordAction::fix_word:
            if (rt.enabled.load()) push_event(rt, InputEvent::FixWord{});
            return;
    }
}

std::uint64_t event_time_ms(const Runtime& rt, std::uint32_t stamp) {
    const std::uint64_t now = now_ms(rt);
    if (stamp == 0) return now;
    const std::uint32_t age = sys::input().tick_count() - stamp;
    if (age > 60000) return now;
    return age < now ? now - age : 0;
}

bool keyboard_hook_for(Runtime& rt, int code, const sys::KeyHookRecord& r) {
    if (code < 0) return false;
    if (const std::uint32_t since = rt.unsure_since.load(std::memory_order_relaxed); since != 0)
        settle_unsure(rt, r.time, since);
    if (r.extra == sys::kOwnInputMarker) {
        rt.own_seen.fetch_add(1);  // a hold can tell when its own batch has passed
        return false;
    }
    if (is_foreign(r.extra)) return false;
    BusyGuard busy(rt.hook_busy);
    const bool replay = r.extra == sys::kReplayMarker;
    const bool press = (r.message & ~4u) == sys::kWmKeyDown;
    bool repeat = false;
    const std::uint32_t bit = modifier_bit(r.vk);
    if (replay) {
        rt.replay_seen.fetch_add(1);
    } else if (bit != 0) {
        if (press)
            repeat = (rt.modifier_mask.fetch_or(bit) & bit) != 0;
        else
            rt.modifier_mask.fetch_and(~bit);
    }
    return press ? press_path(rt, r, replay, repeat) : release_path(rt, r, replay);
}

void mouse_hook_for(Runtime& rt, int code, const sys::MouseHookRecord& r) {
    if (code < 0 || r.extra == sys::kOwnInputMarker) return;
    if (r.message != sys::kWmLButtonDown && r.message != sys::kWmRButtonDown && r.message != sys::kWmMButtonDown)
        return;
    if (rt.enabled.load()) push_event(rt, InputEvent::Click{});
    if (rt.dictation_listening.load() != 0) send_app_event(rt, AppEvent::Activity{1});
}

bool keyboard_hook(int code, const sys::KeyHookRecord& record) {
    if (code < 0) return false;
    const std::shared_ptr<Runtime> rt = registered_runtime();
    return rt ? keyboard_hook_for(*rt, code, record) : false;
}

bool mouse_hook(int code, const sys::MouseHookRecord& record) {
    if (code < 0) return false;
    if (const std::shared_ptr<Runtime> rt = registered_runtime()) mouse_hook_for(*rt, code, record);
    return false;
}

void set_enabled(Runtime& rt, bool on) {
    if (rt.enabled.exchange(on) == on) return;
    push_event(rt, InputEvent::Reset{});
    defer_correction(rt, on ? "enabled" : "disabled");
    send_app_event(rt, AppEvent::Enabled{on});
}

bool wait_engine_idle(Runtime& rt, bool replay) {
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(60);
    for (;;) {
        // The engine thread may start typing a fix while the key waits: the key then
        // waits among the held keys and is decided again when it is replayed.
        if (holding_now(rt, replay)) return true;
        if (!rt.engine_busy.load()) {
            std::lock_guard lock(rt.queue_lock);
            if (rt.queue.empty()) return false;
        }
        if (SteadyClock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

namespace {

template <class Decide>
auto with_platform(Runtime& rt, Decide decide) {
    RuntimePlatform platform(rt, rt.state.field, RuntimePlatform::on_hook_thread);
    auto answer = decide(platform);
    update_deadlines(rt, rt.state.tracker);
    return answer;
}

bool enter_hold_due(Runtime& rt) {
    const Tracker& t = rt.state.tracker;
    const ProofreadState& pro = t.proofread;
    return pro.enabled && pro.started && !pro.enter_held_since && !rt.state.field.slow && pro.field_fit &&
           (sentence_word_count(pro) > 2 || !pro.in_flight.empty() || !pro.answers.empty());
}

}  // namespace

BreakAnswer decide_enter(Runtime& rt, bool no_command_modifier) {
    if (no_command_modifier && enter_hold_due(rt)) {
        update_deadlines(rt, rt.state.tracker);
        return BreakAnswer{true, false};
    }
    return with_platform(rt, [&](RuntimePlatform& p) {
        return BreakAnswer{false, check_before_enter(rt.state.tracker, rt.state.engine, p, U'\n')};
    });
}

BreakAnswer decide_tab(Runtime& rt) {
    if (enter_hold_due(rt)) {
        update_deadlines(rt, rt.state.tracker);
        return BreakAnswer{true, false};
    }
    return with_platform(rt, [&](RuntimePlatform& p) {
        return BreakAnswer{false, check_before_enter(rt.state.tracker, rt.state.engine, p, U'\t')};
    });
}

bool decide_shift_enter(Runtime& rt) {
    return with_platform(
        rt, [&](RuntimePlatform& p) { return check_before_enter(rt.state.tracker, rt.state.engine, p, U'\u2028'); });
}

bool decide_backspace(Runtime& rt, std::uint64_t now) {
    Tracker& t = rt.state.tracker;
    bool undo = false;
    if (t.last_fix) {
        const std::uint64_t elapsed = t.last_fix->applied_at > now ? 0 : now - t.last_fix->applied_at;
        if (elapsed >= 150) {
            undo = elapsed <= 5000;
        } else {
            t.last_fix.reset();
            defer_correction(rt, "undo_flow_" + std::to_string(elapsed) + "ms");
        }
    }
    update_deadlines(rt, t);
    return undo;
}

void defer_correction(Runtime& rt, std::string code) {
    HookLogLine line;
    line.kind = HookLogLine::correction;
    line.text = std::move(code);
    defer_line(rt, std::move(line));
}

void defer_line(Runtime& rt, HookLogLine line) {
    std::lock_guard lock(rt.hook_log_lock);
    rt.hook_logs.push_back(std::move(line));
}

void write_hook_logs(Runtime& rt) {
    std::vector<HookLogLine> lines;
    {
        std::lock_guard lock(rt.hook_log_lock);
        if (rt.hook_logs.empty()) return;
        lines.swap(rt.hook_logs);
    }
    const std::filesystem::path& dir = rt.config.data_dir;
    for (const HookLogLine& l : lines) {
        switch (l.kind) {
            case HookLogLine::correction: log_correction(rt, l.text); break;
            case HookLogLine::capped: append_capped(dir / l.file, l.text, l.cap); break;
            case HookLogLine::rotating: append_rotating(dir / l.file, l.text, l.cap, l.keep); break;
        }
    }
}

}  // namespace vl::win
