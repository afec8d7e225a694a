// The keyboard road on the simulated desktop with the real tracker: how long the hook
// keeps each key from the system, by key class, while the engine thread is busy with a
// slow field (2,000 keys 30 ms apart); and one keystroke through the whole runtime
// (queue, hook, engine thread, tracker, the fix reaching the field) for a letter and for
// a word end with a layout fix. Each also runs behind another program's hook that takes
// 1 or 3 ms per key event (the second argument, in microseconds). One runtime serves
// them all: the hooks serve the first one started in a process.
#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <random>
#include <thread>

#include "bench_common.h"
#include "vl-core/src/tracker.h"
#include "vl-win/src/runtime_internal.h"
#include "vl-win/src/sys/sim/sim_desktop.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Road {
    vl::sys::SimDesktop desk;
    vl::sys::Hwnd window = 0, fast = 0, slow = 0;
    std::shared_ptr<vl::win::Runtime> rt;
    std::atomic<std::uint64_t> handled{0};

    Road() {
        desk.set_hook_timeout(1000ms);
        window = desk.window(desk.process("notepad.exe"), u"Notepad");
        fast = desk.edit(window, u"Edit");
        slow = desk.edit(window, u"RichEditD2DPT");
        desk.set_reply_delay(slow, 25ms);  // a field that answers each message late
        const auto dir = std::filesystem::temp_directory_path() / "vl-bench-keyboard";
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        vl::win::RuntimeConfig config;
        config.data_dir = dir;
        vl::win::detail::StartOptions options;
        options.tracker_call = [this](vl::win::EngineState& s, vl::Platform& p,
                                      const std::optional<vl::InputEvent>& e) {
            vl::handle_event(s.engine, s.tracker, p, e);
            if (e) handled.fetch_add(1);
        };
        rt = vl::win::detail::start_runtime_with(vl::bench::dict_folder(), std::move(config), std::move(options));
        while (!desk.keyboard_hook_installed()) std::this_thread::sleep_for(1ms);
    }
    bool quiet_now() {
        std::lock_guard lock(rt->queue_lock);
        return rt->queue.empty() && !rt->engine_busy.load() && !rt->hold_input.load();
    }
    void quiet() {
        for (int stable = 0; stable < 3;) {
            desk.settle();
            std::this_thread::sleep_for(1ms);
            stable = quiet_now() ? stable + 1 : 0;
        }
    }
};

Road& road() {
    static Road* r = new Road();  // the runtime's threads run for the life of the process
    return *r;
}

std::string key_class(std::uint32_t vk) {
    switch (vk) {
        case 0x08: return "backspace";
        case 0x09: return "tab";
        case 0x0D: return "enter";
        case 0x25: case 0x26: case 0x27: case 0x28: case 0x24: case 0x23: return "navigation";
        case 0x20: return "space";
        default: return "letter";
    }
}

void BM_HookTimesWhileTheEngineIsBusy(benchmark::State& state) {
    if (vl::bench::skip_without_dictionary(state)) return;
    Road& r = road();
    r.desk.set_text(r.slow, u"");
    r.desk.focus(r.slow);
    r.desk.layout(r.window, vl::sys::kUs);
    r.quiet();
    r.desk.set_hook_chain_delay(std::chrono::microseconds(state.range(1)));
    r.desk.clear_records();
    std::mt19937 rng(7);
    const char* words[] = {"ghbdtn", "vbh", "hello", "world", "rfr", "ltkf", "ntcn", "keys"};
    const auto keys = static_cast<int>(state.range(0));
    for (auto _ : state) {
        int typed = 0;
        while (typed < keys) {
            const std::string w = words[rng() % 8];
            for (char c : w) {
                r.desk.type(std::string_view(&c, 1));
                std::this_thread::sleep_for(30ms);
                ++typed;
            }
            const int end = static_cast<int>(rng() % 10);
            if (end < 5) r.desk.type(" ");
            else if (end == 5) r.desk.type("\n");
            else if (end == 6) r.desk.type("\t");
            else if (end == 7) r.desk.type("\b");
            else if (end == 8) r.desk.tap(0x25, true);
            else r.desk.tap(0x24, true);
            std::this_thread::sleep_for(30ms);
            ++typed;
        }
        r.quiet();
    }
    std::map<std::string, std::vector<double>> by_class;
    for (const auto& h : r.desk.hook_calls()) {
        if (!h.keyboard || h.key.extra != 0 || (h.key.flags & vl::sys::kLlkhfUp)) continue;
        by_class[key_class(h.key.vk)].push_back(static_cast<double>(h.duration.count()) / 1000.0);
    }
    for (auto& [name, ms] : by_class) {
        std::sort(ms.begin(), ms.end());
        state.counters[name + "_n"] = static_cast<double>(ms.size());
        state.counters[name + "_p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
        state.counters[name + "_max_ms"] = ms.back();
    }
    state.counters["overruns"] = r.desk.hook_overruns();
    state.counters["lock_timeouts"] = r.rt->lock_timeouts.load();
    r.desk.set_hook_chain_delay(0us);
}
BENCHMARK(BM_HookTimesWhileTheEngineIsBusy)->Args({2000, 0})->Args({2000, 3000})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_LetterThroughTheRuntime(benchmark::State& state) {
    if (vl::bench::skip_without_dictionary(state)) return;
    Road& r = road();
    r.desk.set_text(r.fast, u"");
    r.desk.focus(r.fast);
    r.desk.layout(r.window, vl::sys::kUs);
    r.desk.set_hook_chain_delay(std::chrono::microseconds(state.range(0)));
    r.desk.click(r.fast);
    r.quiet();
    std::vector<double> us;
    int n = 0;
    for (auto _ : state) {
        const std::uint64_t before = r.handled.load();
        const auto t0 = Clock::now();
        r.desk.type(++n % 12 == 0 ? " " : "a");
        while (r.handled.load() == before) {
        }
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        r.quiet();
    }
    std::sort(us.begin(), us.end());
    state.counters["median_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
    r.desk.set_hook_chain_delay(0us);
}
BENCHMARK(BM_LetterThroughTheRuntime)->Arg(0)->Arg(1000)->Arg(3000)->Iterations(500)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_WordEndWithALayoutFix(benchmark::State& state) {
    if (vl::bench::skip_without_dictionary(state)) return;
    Road& r = road();
    r.desk.set_text(r.fast, u"");
    r.desk.focus(r.fast);
    r.desk.set_hook_chain_delay(std::chrono::microseconds(state.range(0)));
    r.desk.click(r.fast);
    r.quiet();
    std::vector<double> us;
    for (auto _ : state) {
        state.PauseTiming();
        r.desk.layout(r.window, vl::sys::kUs);
        r.desk.type("ghbdtn");
        r.quiet();
        const std::size_t len = r.desk.text(r.fast).size();
        state.ResumeTiming();
        const auto t0 = Clock::now();
        r.desk.type(" ");
        const auto until = t0 + 2s;
        for (;;) {
            const std::u16string t = r.desk.text(r.fast);
            if (t.size() == len + 1 && t.ends_with(u"ривет ")) break;
            if (Clock::now() > until) {
                state.SkipWithError("the fix did not arrive");
                return;
            }
        }
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        state.PauseTiming();
        r.quiet();
        state.ResumeTiming();
    }
    std::sort(us.begin(), us.end());
    state.counters["median_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
    r.desk.set_hook_chain_delay(0us);
}
BENCHMARK(BM_WordEndWithALayoutFix)->Arg(0)->Arg(1000)->Arg(3000)->Iterations(200)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
