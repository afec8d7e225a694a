// The Windows runtime's one shared state and its start. start_runtime loads the engine
// and the user's word files, fills the Runtime, registers it for the hook procedures and
// starts the notification, engine and hook threads. Every other part of the runtime
// reads or changes members of the Runtime.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "vl-core/src/channel.h"
#include "vl-core/src/engine.h"
#include "vl-core/src/keys.h"
#include "vl-core/src/platform.h"
#include "vl-core/src/tracker.h"
#include "vl-win/src/word_files.h"
#include "vl-win/src/word_stats.h"

namespace vl::win {

inline constexpr const char* kVersion = "4.0.40";

struct RuntimeConfig {
    std::filesystem::path data_dir;
    std::vector<std::string> skip_apps;
    HotkeyChords hotkeys;
    std::function<void(AppEvent)> on_event;  // empty: no notification thread, notices dropped
    bool diagnostics = false;
};

// One key event swallowed while input is held, replayed afterwards.
struct HeldKey {
    enum Kind : std::uint8_t { down = 0, up = 1, tap = 2 };
    std::string text;  // what a tap types when replayed; may be empty
    std::uint16_t vk = 0;
    std::uint16_t scan = 0;
    bool extended = false;
    std::uint8_t kind = down;
    std::uint32_t time = 0;  // the press's time stamp (hook record time), kept for its replay
    std::uint32_t mods = 0;  // the hook's modifier mask at the press: the chord it makes
    bool replayed = false;   // held again on its replay, its chord already looked at
};

// What lives behind the engine lock.
struct EngineState {
    Tracker tracker;
    Engine engine;
    FocusedField field;
};

// A log line made on the hook thread, written later by the engine thread: the hook never
// waits on a disk.
struct HookLogLine {
    enum Kind : std::uint8_t { correction, capped, rotating };
    Kind kind = correction;
    std::string file;  // file name in the data folder (capped, rotating)
    std::string text;  // correction: the code, stamped when written
    std::uint64_t cap = 0;
    unsigned keep = 0;
};

// Waits that pace the runtime's own threads. Real time; tests shorten them.
struct RuntimePacing {
    std::chrono::milliseconds idle{500};         // idle tick without events or deadline
    std::chrono::milliseconds replay_gap{8};     // after each replayed key
    std::chrono::milliseconds hook_settle{15};   // longest wait for a busy keyboard hook
};

struct Runtime {
    Sender<AppEvent> app_tx;  // not connected without an event callback
    RuntimeConfig config;     // its event callback taken out
    std::chrono::nanoseconds start{};  // the start instant on the os clock
    RuntimePacing pacing;

    std::mutex queue_lock;
    std::condition_variable queue_ready;
    std::deque<InputEvent> queue;
    std::atomic<std::uint32_t> queue_counter{0};

    std::mutex engine_lock;
    EngineState state;

    std::atomic<std::uint64_t> engine_deadline{0};
    std::atomic<std::uint64_t> ctrl_z_end{0};
    std::atomic<std::uint64_t> pause_deadline{0};

    std::shared_mutex skip_apps_lock;
    std::vector<std::string> skip_apps;

    std::mutex notice_lock;
    std::set<std::string> notices;

    std::mutex held_lock;
    std::vector<HeldKey> held_keys;
    // Replayed keys held again (behind a held Enter or Tab) since the replay took the list:
    // they lead it, ahead of the keys pressed meanwhile.
    std::size_t held_again = 0;

    WordStatsStore word_stats;
    WordFilesReport word_files;  // what the files gave at start
    // The size of the engine's user word set, stored under the engine lock wherever the
    // set changes, so the interface reads it without waiting for that lock.
    std::atomic<std::size_t> user_word_count{0};

    std::atomic<std::int32_t> hook_busy{0};
    // Our injected events (own input and replays), counted as they enter the input stream
    // and as the hook sees them. The counts only grow: a wait looks for every event sent
    // before it, so one that gave up never leaves a count behind to end the next early.
    std::mutex inject_lock;  // a batch is counted and sent in one step
    std::atomic<std::uint64_t> own_sent{0}, own_seen{0};
    std::atomic<std::uint64_t> replay_sent{0}, replay_seen{0};
    // A wait gave up with events unseen (its tick, 0 = none): until the hook has seen them,
    // or an event stamped after the give-up, where the stream stands is not known.
    std::atomic<std::uint32_t> unsure_since{0};
    std::atomic<std::uint64_t> own_unsure_upto{0}, replay_unsure_upto{0};
    std::atomic<std::uint32_t> modifier_mask{0};

    std::shared_mutex hotkeys_lock;
    HotkeyChords hotkeys;

    std::atomic<std::uint32_t> held_chord_key{0};
    std::atomic<std::uint32_t> dictation_listening{0};
    std::atomic<bool> engine_busy{false};
    std::atomic<bool> hold_input{false};
    std::atomic<bool> proofread_hold{false};
    std::atomic<bool> enabled{true};
    bool diagnostics = false;
    std::atomic<bool> enter_tab_held{false};

    // Holding input: since when (ms since start, 0 = not holding), the Enter or Tab the
    // hook held back for proofreading, and the generation a forced end in the hook moves
    // on so the engine thread's later sends of that hold send nothing.
    std::atomic<std::uint64_t> hold_since{0};
    std::atomic<std::uint16_t> held_break_vk{0};
    std::atomic<std::uint32_t> hold_generation{0};
    std::uint32_t hold_owner_generation = 0;  // the engine-lock holder's hold
    std::atomic<bool> hold_unsettled{false};   // the hook was still busy when the hold began
    std::atomic<std::uint32_t> lock_timeouts{0};  // keys passed because the engine lock stayed taken

    std::mutex hook_log_lock;
    std::vector<HookLogLine> hook_logs;

    // The threads run for the life of the process; only the test support ends them.
    std::atomic<bool> stopping{false};
    std::thread notification_thread, engine_thread, hook_thread;
    std::atomic<std::uint32_t> hook_thread_tid{0};  // published once the hooks are set
    std::atomic<bool> hook_loop_ended{false};
    std::uintptr_t keyboard_hook_id = 0, mouse_hook_id = 0;  // written by the hook thread before its tid
    std::function<void(EngineState&, Platform&, const std::optional<InputEvent>&)> tracker_script;  // tests only

    explicit Runtime(EngineState initial) : state(std::move(initial)) {}
};

// Loads everything, registers the Runtime (the first one only) and starts the threads.
// Never fails: missing or unreadable files leave parts empty.
std::shared_ptr<Runtime> start_runtime(const std::filesystem::path& dict_dir, RuntimeConfig config);

// The same with the waits of `pacing` (tests).
std::shared_ptr<Runtime> start_runtime(const std::filesystem::path& dict_dir, RuntimeConfig config,
                                       const RuntimePacing& pacing);

// Milliseconds since the start instant on the os clock; 0 before it.
std::uint64_t now_ms(const Runtime& runtime);

// The Runtime the hook procedures serve; null before the first start.
std::shared_ptr<Runtime> registered_runtime();

// Writes "words.tsv" when counts changed since the last save (the application at exit);
// waits for a save in progress first.
void flush_word_stats(Runtime& runtime);

// "{time} {code}" to the Runtime's correction.log.
void log_correction(const Runtime& runtime, std::string_view code);

// The engine deadline and the Ctrl+Z window end from the tracker's state; every caller
// of the tracker runs it before releasing the engine lock.
void update_deadlines(Runtime& runtime, const Tracker& tracker);

// Bodies of the threads.
void engine_loop(Runtime& runtime);
void hook_loop(Runtime& runtime);

}  // namespace vl::win
