// Saving the notes file: one save of a 200-note document, flush and rename included, as
// every note change does it; the report gives the median and the worst save time.
//   build/.../bench/bench_notes --benchmark_repetitions=5
// A second case adds a note to such a file: load, append, save.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "vl-app/src/notes_store.h"

namespace {

namespace fs = std::filesystem;

vl::NotesFile two_hundred_notes() {
    vl::NotesFile doc = vl::empty_notes_file();
    for (int i = 0; i < 200; ++i) {
        doc["notes"].push_back(vl::Json{
            {"created", "2026-12-15T08:30:00Z"}, {"done", i % 3 == 0 ? 1 : 0}, {"id", "n20261215083000" + std::to_string(10000 + i)},
            {"label", i % 5 == 0 ? "Работа" : ""}, {"partial", 0}, {"pinned", i % 7 == 0 ? 1 : 0}, {"seconds", 12},
            {"source", "voice"},
            {"text", "Позвонить в сервис насчёт машины, уточнить время и стоимость замены масла " + std::to_string(i)}});
    }
    doc["labels"] = vl::Json::array({"Работа", "Дом"});
    return doc;
}

struct Folder {
    fs::path path = fs::temp_directory_path() / ("vl-bench-notes-" + std::to_string(::getpid()));
    Folder() { fs::create_directories(path); }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

void report(benchmark::State& state, std::vector<double>& ms) {
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["worst_ms"] = ms.back();
}

void BM_SaveTwoHundredNotes(benchmark::State& state) {
    Folder folder;
    const vl::NotesFile doc = two_hundred_notes();
    std::vector<double> ms;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = vl::save_notes(folder.path, doc);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        if (!ok) state.SkipWithError("save failed");
    }
    state.counters["bytes"] = static_cast<double>(fs::file_size(folder.path / "notes.json"));
    report(state, ms);
}
BENCHMARK(BM_SaveTwoHundredNotes)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_AddToTwoHundredNotes(benchmark::State& state) {
    Folder folder;
    const vl::NotesFile doc = two_hundred_notes();
    std::vector<double> ms;
    for (auto _ : state) {
        state.PauseTiming();
        vl::save_notes(folder.path, doc);
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = vl::add_voice_note(folder.path, "Купить хлеб", 3, false).has_value();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        if (!ok) state.SkipWithError("add failed");
    }
    report(state, ms);
}
BENCHMARK(BM_AddToTwoHundredNotes)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
