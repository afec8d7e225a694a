#include "vl-win/src/runtime.h"

#include <atomic>

#include "vl-core/src/dict.h"
#include "vl-core/src/fault.h"
#include "vl-win/src/events.h"
#include "vl-win/src/hooks.h"
#include "vl-win/src/logs.h"
#include "vl-win/src/runtime_internal.h"
#include "vl-win/src/runtime_os.h"
#include "vl-win/src/runtime_platform.h"
#include "vl-win/src/sys/backend.h"

namespace vl::win {
namespace {

// Set once by the first start and never cleared by the product; the hook procedures read
// it without a lock. The holder is never destroyed, so the threads it keeps alive are
// never joined at exit.
std::atomic<std::shared_ptr<Runtime>*> g_registered{nullptr};

void register_runtime(const std::shared_ptr<Runtime>& runtime) {
    auto* holder = new std::shared_ptr<Runtime>(runtime);
    std::shared_ptr<Runtime>* expected = nullptr;
    if (!g_registered.compare_exchange_strong(expected, holder)) delete holder;
}

}  // namespace

std::uint64_t now_ms(const Runtime& runtime) {
    const std::chrono::nanoseconds now = clock_now();
    if (now < runtime.start) return 0;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now - runtime.start).count());
}

std::shared_ptr<Runtime> registered_runtime() {
    std::shared_ptr<Runtime>* holder = g_registered.load();
    return holder ? *holder : nullptr;
}

void flush_word_stats(Runtime& runtime) { flush_word_stats(runtime.word_stats, runtime.config.data_dir); }

void log_correction(const Runtime& runtime, std::string_view code) { log_correction_to(runtime.config.data_dir, code); }

void update_deadlines(Runtime& runtime, const Tracker& tracker) {
    std::uint64_t deadline = 0;
    auto consider = [&](std::uint64_t t) {
        if (deadline == 0 || t < deadline) deadline = t;
    };
    const ProofreadState& pro = tracker.proofread;
    if (tracker.fix_due_at) consider(*tracker.fix_due_at);
    if (pro.check_at) consider(*pro.check_at);
    if (pro.enter_held_since) consider(*pro.enter_held_since + 2500);
    runtime.engine_deadline.store(deadline, std::memory_order_relaxed);

    std::uint64_t ctrl_z = 0;
    if (pro.last_applied && pro.last_applied->undoable) ctrl_z = pro.last_applied->applied_at + 20000;
    runtime.ctrl_z_end.store(ctrl_z, std::memory_order_relaxed);
}

std::shared_ptr<Runtime> start_runtime(const std::filesystem::path& dict_dir, RuntimeConfig config) {
    return detail::start_runtime_with(dict_dir, std::move(config), {});
}

std::shared_ptr<Runtime> start_runtime(const std::filesystem::path& dict_dir, RuntimeConfig config,
                                       const RuntimePacing& pacing) {
    detail::StartOptions options;
    options.pacing = pacing;
    return detail::start_runtime_with(dict_dir, std::move(config), std::move(options));
}

namespace detail {

std::shared_ptr<Runtime> start_runtime_with(const std::filesystem::path& dict_dir, RuntimeConfig config,
                                            StartOptions options) {
    const std::chrono::nanoseconds start = clock_now();
    ensure_fault_log(config.data_dir);

    std::function<void(AppEvent)> callback = std::move(config.on_event);
    config.on_event = nullptr;
    Sender<AppEvent> app_tx;
    std::thread notification;
    if (callback) {
        auto [tx, rx] = make_channel<AppEvent>();
        app_tx = std::move(tx);
        notification = spawn_thread([rx = std::make_shared<Receiver<AppEvent>>(std::move(rx)),
                                     callback = std::move(callback)]() mutable {
            notification_loop(std::move(*rx), std::move(callback));
        });
    }

    EngineState state{new_tracker(), load_engine(dict_dir), FocusedField{}};
    WordStats stats;
    WordFilesReport report = load_word_files(config.data_dir, state.engine, stats);

    auto runtime = std::make_shared<Runtime>(std::move(state));
    runtime->app_tx = std::move(app_tx);
    runtime->start = start;
    runtime->pacing = options.pacing;
    runtime->tracker_script = std::move(options.tracker_call);
    runtime->skip_apps = config.skip_apps;
    runtime->hotkeys = config.hotkeys;
    runtime->diagnostics = config.diagnostics;
    runtime->config = std::move(config);
    runtime->word_stats.stats = std::move(stats);
    runtime->word_files = report;
    runtime->user_word_count.store(runtime->state.engine.personal_words.size());
    runtime->notification_thread = std::move(notification);

    log_correction(*runtime, "dicts_loaded_" + std::to_string(now_ms(*runtime)) + "ms");
    if (runtime->diagnostics) {
        append_capped(runtime->config.data_dir / "diagnostics.log",
                      log_time() + " velmora | — запуск " + kVersion +
                          ": слежение начинается с чистого листа, текст до курсора неизвестен —",
                      kDiagnosticsLogCap);
    }

    register_runtime(runtime);

    runtime->engine_thread = spawn_thread([runtime] { engine_loop(*runtime); });
    runtime->hook_thread = spawn_thread([runtime] { hook_loop(*runtime); });
    return runtime;
}

std::shared_ptr<Runtime> take_registered_runtime() {
    std::shared_ptr<Runtime>* holder = g_registered.exchange(nullptr);
    if (!holder) return nullptr;
    std::shared_ptr<Runtime> runtime = std::move(*holder);
    delete holder;
    return runtime;
}

const TrackerCall& tracker_call(const Runtime& runtime) { return runtime.tracker_script; }

}  // namespace detail
}  // namespace vl::win

namespace vl::win {

void hook_loop(Runtime& runtime) {
    sys::Input& input = sys::input();
    // A hook that cannot be set is not reported: without it no typing reaches the runtime.
    const auto keyboard = input.set_keyboard_hook(keyboard_hook);
    const auto mouse = input.set_mouse_hook(mouse_hook);
    runtime.keyboard_hook_id = keyboard.ok() ? keyboard.value() : 0;
    runtime.mouse_hook_id = mouse.ok() ? mouse.value() : 0;
    runtime.hook_thread_tid.store(input.current_thread_id());
    input.run_message_loop();
    runtime.hook_loop_ended.store(true);
}

namespace detail {

void quit_hook_loop(Runtime& runtime) {
    if (!runtime.hook_thread.joinable()) return;
    while (runtime.hook_thread_tid.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // A quit posted before the thread's message queue exists is lost: post until it ends.
    while (!runtime.hook_loop_ended.load()) {
        sys::input().post_quit(runtime.hook_thread_tid.load(), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (runtime.keyboard_hook_id != 0) sys::input().unhook(runtime.keyboard_hook_id);
    if (runtime.mouse_hook_id != 0) sys::input().unhook(runtime.mouse_hook_id);
}

}  // namespace detail
}  // namespace vl::win
