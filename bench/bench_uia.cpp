// Reading 40 characters before the caret through UI Automation in a document field of
// 1 KB and of 1 MB on the simulated desktop (the field range is the whole document, as in
// a word processor or a web page): the cost must not grow with the document. Reports the
// median per read and the characters each read fetched.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "vl-win/src/sys/sim/sim_uia.h"
#include "vl-win/src/uia_text.h"

namespace {

void BM_ReadBeforeCaretInDocument(benchmark::State& state) {
    vl::sys::SimDesktop d;
    const vl::sys::Pid app = d.process("winword.exe");
    const vl::sys::SimUiaField f = vl::sys::sim_document(d, app);
    std::u16string text;
    const auto size = static_cast<std::size_t>(state.range(0));
    while (text.size() < size) text += u"Строка документа, одна из многих.\n";
    text.resize(size);
    d.set_text(f.field, text);
    std::vector<double> us;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        auto got = vl::win::uia_read_before_caret(app, 40);
        const auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(got);
        if (!got || got->empty()) state.SkipWithError("nothing read");
        us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    std::sort(us.begin(), us.end());
    state.counters["median_us"] = us.empty() ? 0.0 : us[us.size() / 2];
    d.uia_view().reset_counts();
    (void)vl::win::uia_read_before_caret(app, 40);
    state.counters["chars_fetched"] = static_cast<double>(d.uia_view().chars_read());
}
BENCHMARK(BM_ReadBeforeCaretInDocument)->Arg(1 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
