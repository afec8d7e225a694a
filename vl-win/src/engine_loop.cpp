#include "vl-win/src/engine_loop.h"

#include <cstdio>

#include "vl-core/src/fault.h"
#include "vl-core/src/learn.h"
#include "vl-core/src/text.h"
#include "vl-win/src/events.h"
#include "vl-win/src/hooks.h"
#include "vl-win/src/logs.h"
#include "vl-win/src/runtime_os.h"
#include "vl-win/src/runtime_platform.h"
#include "vl-win/src/sys/backend.h"
#include "vl-win/src/utf16.h"

namespace vl::win {
namespace {

constexpr std::uint64_t kNoLimit = 4294967295u;
constexpr std::uint64_t kConfirmMs = 600;

KeyInput key_input(std::uint16_t vk, std::uint16_t scan, std::uint32_t flags, std::uint64_t marker) {
    KeyInput k;
    k.vk = vk;
    k.scan = scan;
    k.flags = flags;
    k.extra = marker;
    return k;
}

struct Modifier {
    std::uint32_t bit;
    std::uint16_t vk;
    bool extended;
};
constexpr Modifier kModifiers[] = {
    {1, 160, false}, {2, 161, false}, {4, 162, false}, {8, 163, true},
    {16, 164, false}, {32, 165, true}, {64, 91, true}, {128, 92, true},
};

// The event drops the field's judgement: a Tab or a click may move the focus.
bool moves_focus(const InputEvent& e) {
    if (const auto* k = e.get<InputEvent::Key>()) return k->key == EditKey::Tab;
    if (e.get<InputEvent::Click>()) return true;
    if (const auto* b = e.get<InputEvent::BreakChar>()) return b->c == 9;
    return false;
}

}  // namespace

// Steps after the tracker: records, learned words and proofreading pairs. File lines
// and notices are gathered and go out once the engine lock is released.
void drain_outboxes(Runtime& rt, RuntimePlatform& p, AfterEvent& out) {
    Engine& engine = rt.state.engine;
    const std::filesystem::path& dir = rt.config.data_dir;

    std::vector<EditRecord> records;
    records.reserve(p.edit_records.size() + p.word_pairs.size());
    for (QueuedEdit& e : p.edit_records)
        records.push_back(EditRecord{std::move(e.typed), std::string(edit_kind_name(e.kind)), std::move(e.became)});
    for (const WordPair& pair : p.word_pairs) records.push_back(EditRecord{pair.first, "pro", pair.second});
    for (const std::string& word : record_edits(rt.word_stats, dir, records, out.appends))
        if (learn_user_word(engine, word)) out.appends.correction(dir, "kept_word");

    for (const std::string& queued : p.words_to_learn) {
        std::string word = to_lower(trim_white_space(queued));
        if (word.empty() || !engine.personal_words.insert(std::move(word)).second) continue;
        out.personal.push_back(queued);
        out.appends.correction(dir, "learned_word");
        out.notices.push_back(AppEvent::Learned{queued});
    }

    for (const auto& [typed, accepted] : p.word_pairs) {
        const std::uint8_t answer = learn_pair(engine, typed, accepted);
        if (answer == 0) continue;
        const bool learned = answer == 2;
        out.appends.capped(dir / "learned.txt", learned ? typed + "\t" + accepted : typed + "\t" + accepted + "\t1",
                           kNoCap);
        out.appends.correction(dir, learned ? "learned_fix" : "learned_seen");
        if (rt.diagnostics) {
            const std::string text = learned ? "словарь запомнил правку «Про»: " + typed + " → " + accepted
                                             : "словарь отметил правку «Про» (1 из 2): " + typed + " → " + accepted;
            out.appends.capped(dir / "diagnostics.log", diagnostics_line(field_application(rt.state.field), text),
                               kDiagnosticsLogCap);
        }
    }
    rt.user_word_count.store(engine.personal_words.size());
}

void finish_after_event(Runtime& rt, AfterEvent& after) {
    for (const std::string& word : after.personal) append_personal_word(rt.config.data_dir, word);
    after.appends.write();
    write_hook_logs(rt);
    for (AppEvent& notice : after.notices) send_app_event(rt, std::move(notice));
}

namespace {

// Waits until the hook has seen every event counted in `sent` so far, polling every
// `step`. A saturated hook chain passes them slowly but surely; only 600 ms on the os
// clock in which the hook saw none of them, should the hook be gone, end the wait: it is
// logged with `code` and the number unseen, and the stream is unsure until the hook has
// seen them or anything sent after.
void wait_seen(Runtime& rt, std::atomic<std::uint64_t>& sent, std::atomic<std::uint64_t>& seen,
               std::atomic<std::uint64_t>& unsure_upto, std::string_view code, std::chrono::microseconds step) {
    std::uint64_t target = 0;
    {
        std::lock_guard lock(rt.inject_lock);
        target = sent.load();
    }
    std::uint64_t last = seen.load();
    std::uint64_t deadline = now_ms(rt) + kConfirmMs;
    while (!rt.stopping.load()) {
        const std::uint64_t n = seen.load();
        if (n >= target) return;
        if (n != last) {
            last = n;
            deadline = now_ms(rt) + kConfirmMs;
        } else if (now_ms(rt) >= deadline) {
            log_correction(rt, std::string(code) + std::to_string(target - n));
            std::uint64_t upto = unsure_upto.load();
            while (upto < target && !unsure_upto.compare_exchange_weak(upto, target)) {
            }
            rt.unsure_since.store(std::max<std::uint32_t>(sys::input().tick_count(), 1));
            return;
        }
        std::this_thread::sleep_for(step);
    }
}

// Every replayed event seen by the hook.
void confirm(Runtime& rt) {
    wait_seen(rt, rt.replay_sent, rt.replay_seen, rt.replay_unsure_upto, "replay_unseen_",
              std::chrono::milliseconds(1));
}

// Our own injected events seen by the hook: those of the fix come behind every key queued
// before them, so these keys have been held by then.
void wait_own_seen(Runtime& rt) {
    wait_seen(rt, rt.own_sent, rt.own_seen, rt.own_unsure_upto, "own_unseen_", std::chrono::microseconds(100));
}

std::vector<HeldKey> take_held(Runtime& rt) {
    std::lock_guard lock(rt.held_lock);
    std::vector<HeldKey> keys;
    keys.swap(rt.held_keys);
    rt.held_again = 0;
    return keys;
}

// Ends a hold of input: the keys swallowed meanwhile are typed again in order.
void end_hold(Runtime& rt) {
    if (!rt.hold_input.load()) return;
    const char* label = rt.proofread_hold.exchange(false) ? "pro_enter_held" : "fix_held";
    std::size_t replayed = 0;
    std::vector<std::string> summary;
    // A key pressed as a chord acts once the keys before it have gone, with the
    // modifiers of its press; the keys after it go behind.
    auto replay = [&](std::vector<HeldKey>& keys) {
        replayed += keys.size();
        describe_held_keys(summary, keys);
        std::vector<HeldKey> run;
        for (HeldKey& k : keys) {
            const ChordAction action = held_chord_action(rt, k);
            if (action == ChordAction::none) {
                run.push_back(std::move(k));
                continue;
            }
            replay_held_keys(run, rt.pacing.replay_gap);
            confirm(rt);
            run.clear();
            run_chord_action(rt, action);
        }
        replay_held_keys(run, rt.pacing.replay_gap);
        confirm(rt);
    };
    for (;;) {
        if (rt.enter_tab_held.load()) {
            // The keys wait for the held Enter or Tab; its release replays them.
            rt.hold_input.store(false);
            rt.hold_unsettled.store(false);
            break;
        }
        wait_own_seen(rt);
        std::vector<HeldKey> keys = take_held(rt);
        if (!keys.empty()) {
            replay(keys);
            continue;
        }
        rt.hold_input.store(false);
        const auto until = std::chrono::steady_clock::now() + rt.pacing.hook_settle;
        while (rt.hook_busy.load() != 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        {
            std::lock_guard lock(rt.held_lock);
            keys.swap(rt.held_keys);
            rt.held_again = 0;
            // A key recorded while the switch was still on is never left behind.
            if (!keys.empty()) rt.hold_input.store(true);
        }
        if (keys.empty()) {
            rt.hold_unsettled.store(false);
            if (!rt.enter_tab_held.load()) rt.hold_since.store(0);
            break;
        }
        replay(keys);
    }
    if (replayed == 0) return;
    const std::uint32_t mask = rt.modifier_mask.load();
    for (const Modifier& m : kModifiers) {
        if ((mask & m.bit) != 0 || !async_key_down(m.vk)) continue;
        send_key_inputs({key_input(m.vk, 0, kKeyUp | (m.extended ? kKeyExtended : 0u), kOwnInputMarker)});
        log_correction(rt, "modifier_released_unseen");
    }
    log_correction(rt, std::string(label) + "_" + std::to_string(replayed));
    std::string commands = "held_commands_";
    for (std::size_t i = 0; i < summary.size(); ++i) {
        if (i) commands += '_';
        commands += summary[i];
    }
    log_correction(rt, commands);
}

// Sorting and writing 200,000 counts takes a good part of a second: a writer thread does
// it, so the next event neither waits for the disk nor holds the engine lock meanwhile.
// The copy it writes is taken here, under the statistics lock alone; a save still running
// leaves the due mark for a later turn. A save the folder refuses is told to the
// application as a notice, from the writer thread.
void start_due_save(Runtime& rt) {
    WordStatsCopy copy = copy_word_stats(rt.word_stats, SaveWhen::due_now);
    if (!copy.taken) return;
    spawn_thread([&rt, copy = std::move(copy)]() mutable {
        if (!write_word_stats(rt.word_stats, rt.config.data_dir, std::move(copy))) {
            send_app_event(rt, AppEvent::SaveFailed{});
        }
    }).detach();
}

}  // namespace

std::chrono::milliseconds engine_wait_timeout(std::uint64_t deadline, std::uint64_t now,
                                              std::chrono::milliseconds idle) {
    if (deadline == 0) return idle;
    const std::uint64_t ms = deadline > now ? deadline - now : 1;
    if (ms >= kNoLimit) return std::chrono::milliseconds::max();
    return std::chrono::milliseconds(static_cast<std::int64_t>(ms));
}

void describe_held_keys(std::vector<std::string>& summary, const std::vector<HeldKey>& keys) {
    for (const HeldKey& k : keys) {
        if (!k.text.empty()) {
            if (!summary.empty() && !summary.back().empty() && summary.back().front() == 't')
                summary.back() += 't';
            else
                summary.emplace_back("t");
            continue;
        }
        char hex[8];
        std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(k.vk));
        std::string entry = hex;
        if (k.kind == HeldKey::down) entry += 'd';
        if (k.kind == HeldKey::up) entry += 'u';
        summary.push_back(std::move(entry));
    }
}

namespace {

void append_replay_events(std::vector<KeyInput>& records, const HeldKey& k);

void append_replay(std::vector<KeyInput>& records, const HeldKey& k) {
    const std::size_t first = records.size();
    append_replay_events(records, k);
    // Each event keeps the time of the press, for the hook's decisions on it.
    for (std::size_t i = first; i < records.size(); ++i) records[i].time = k.time;
}

void append_replay_events(std::vector<KeyInput>& records, const HeldKey& k) {
    const std::uint32_t ext = k.extended ? kKeyExtended : 0u;
    if (k.kind == HeldKey::down || k.kind == HeldKey::up) {
        records.push_back(key_input(k.vk, k.scan, ext | (k.kind == HeldKey::up ? kKeyUp : 0u), kReplayMarker));
    } else if (!k.text.empty() && k.vk == sys::kVkPacket) {
        for (char16_t unit : utf16_units(k.text)) {
            records.push_back(key_input(0, static_cast<std::uint16_t>(unit), kKeyUnicode, kReplayMarker));
            records.push_back(key_input(0, static_cast<std::uint16_t>(unit), kKeyUnicode | kKeyUp, kReplayMarker));
        }
    } else if (k.vk == sys::kVkPacket) {
        // A surrogate half has no text of its own; its unit is all there is of the emoji.
        records.push_back(key_input(0, k.scan, kKeyUnicode, kReplayMarker));
        records.push_back(key_input(0, k.scan, kKeyUnicode | kKeyUp, kReplayMarker));
    } else {
        // A key, letters included, goes again as the key: the layout in force now (a fix
        // may just have switched it) decides what it types, for the field and the hook alike.
        records.push_back(key_input(k.vk, k.scan, ext, kReplayMarker));
        records.push_back(key_input(k.vk, k.scan, ext | kKeyUp, kReplayMarker));
    }
}

}  // namespace

std::vector<KeyInput> replay_records(const std::vector<HeldKey>& keys) {
    std::vector<KeyInput> records;
    records.reserve(keys.size() * 2);
    for (const HeldKey& k : keys) append_replay(records, k);
    return records;
}

void replay_held_keys(const std::vector<HeldKey>& keys, std::chrono::milliseconds gap) {
    std::vector<KeyInput> records;
    for (const HeldKey& k : keys) {
        records.clear();
        append_replay(records, k);
        (void)send_key_inputs(records);  // counted for the hook there
        std::this_thread::sleep_for(gap);
    }
}

void engine_loop(Runtime& rt) {
    std::unique_lock queue_lock(rt.queue_lock);
    for (;;) {
        std::optional<InputEvent> event;
        for (;;) {
            if (rt.stopping.load()) return;
            if (!rt.queue.empty()) {
                event.emplace(std::move(rt.queue.front()));
                rt.queue.pop_front();
                break;
            }
            const std::uint64_t deadline = rt.engine_deadline.load(std::memory_order_relaxed);
            const auto timeout = engine_wait_timeout(deadline, now_ms(rt), rt.pacing.idle);
            // A deadline moved by another thread (which then takes the queue lock and
            // wakes this one) is waited for anew.
            const auto ready = [&] {
                return !rt.queue.empty() || rt.stopping.load() ||
                       rt.engine_deadline.load(std::memory_order_relaxed) != deadline;
            };
            if (timeout == std::chrono::milliseconds::max()) {
                rt.queue_ready.wait(queue_lock, ready);
            } else if (!rt.queue_ready.wait_for(queue_lock, timeout, ready)) {
                break;  // idle tick
            }
        }
        rt.engine_busy.store(true);
        queue_lock.unlock();

        AfterEvent after;
        {
            std::lock_guard engine_lock(rt.engine_lock);
            RuntimePlatform platform(rt, rt.state.field, RuntimePlatform::on_engine_thread);
            if (event && moves_focus(*event)) rt.state.field.identity.reset();
            if (rt.tracker_script)
                rt.tracker_script(rt.state, platform, event);
            else
                handle_event(rt.state.engine, rt.state.tracker, platform, std::move(event));
            drain_outboxes(rt, platform, after);
            update_deadlines(rt, rt.state.tracker);
        }
        finish_after_event(rt, after);

        end_hold(rt);
        if (!rt.hold_input.load()) sys::os().set_fine_timer(false);
        rt.engine_busy.store(false);
        start_due_save(rt);
        queue_lock.lock();
    }
}

}  // namespace vl::win
