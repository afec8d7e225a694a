// Shared by the tracker tests: a small real dictionary and a session over the simulated
// field, plus the check that tells whether the real word plan is linked in.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "vl-core/sim/sim_platform.h"
#include "vl-core/src/plan.h"
#include "vl-core/tests/support/dict_fixture.h"

namespace vl::test {

// A handful of words per list: the rank lists stay small, so the layout decision works
// from the letters alone (a Latin word without a vowel whose Russian reading has one is
// converted), which keeps these scenarios independent of real word frequencies.
inline Engine tracker_engine(bool capital = false) {
    DictFixture d;
    d.en = {"hello", "world", "the", "end", "ok", "a", "i"};
    d.ru = {"привет", "мир", "я", "и", "в", "кот"};
    d.ru_words = {"привет", "мир", "я", "и", "в", "кот"};
    d.en_words = {"hello", "world", "the", "end", "ok", "mr"};
    Engine engine = d.load();
    CorrectionOptions options;
    options.capital = capital;
    set_options(engine, pack_options(options));
    return engine;
}

inline const Engine& shared_engine() {
    static const Engine engine = tracker_engine();
    return engine;
}

// The interim word plan keeps every word; the real one tells digits apart.
inline bool real_plan_linked(const Engine& engine) {
    return plan_word(engine, "2024", false, "").reason == PlanReason::digit;
}

#define VL_NEEDS_PLAN(engine)                                                 \
    do {                                                                      \
        if (!::vl::test::real_plan_linked(engine)) GTEST_SKIP() << "word plan not built yet"; \
    } while (0)

}  // namespace vl::test
