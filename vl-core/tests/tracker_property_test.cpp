// Random typing through the tracker on the simulated desktop: whatever the fixes do to
// the words, the characters between them stay exactly as typed, in order, and the field
// holds as many words as were typed.
//
// Keys go into the field at once and their events wait in the queue until the engine
// catches up at random moments, as when the engine thread falls behind, and the hook
// decides Enter, Tab and Shift+Enter on the tracker as it stands. Typo fixes are off, so
// no word is split; the capital fix is on.
//
// A few hundred runs from a fixed seed by default; VL_TRACKER_PROPERTY_RUNS sets the
// number of runs and VL_TRACKER_PROPERTY_SEED the seed for a longer search.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "vl-core/src/text.h"
#include "vl-core/src/tracker.h"
#include "vl-core/tests/support/tracker_fixture.h"

namespace vl {
namespace {

using sim::SimSession;

const Engine& property_engine() {
    static const Engine engine = [] {
        Engine e = test::tracker_engine(/*capital=*/true);
        CorrectionOptions options;
        options.typos = false;
        options.capital = true;
        set_options(e, pack_options(options));
        return e;
    }();
    return engine;
}

std::uint64_t env_number(const char* name, std::uint64_t fallback) {
    const char* v = std::getenv(name);
    if (!v || !*v) return fallback;
    return std::strtoull(v, nullptr, 10);
}

// Characters that are never part of a word on either layout.
bool is_separator(char32_t c) {
    return c == U' ' || c == U'\n' || c == U'\t' || c == U'!' || c == U'?' || c == U'-' || (c >= U'0' && c <= U'9');
}

std::u32string separators_of(std::u32string_view text) {
    std::u32string out;
    for (char32_t c : text)
        if (is_separator(c)) out.push_back(c);
    return out;
}

// A "?" typed right after a Latin word is the comma key of the Russian layout: when the
// word with it is converted, the field shows a comma after the converted word instead.
// The field's separators are the typed ones with only such "?" left out; `dropped` counts
// them, never more than the commas right after a Russian letter in the field.
bool same_separators(std::u32string_view typed, std::u32string_view field, std::size_t& dropped) {
    const std::u32string t = separators_of(typed), f = separators_of(field);
    std::size_t j = 0;
    dropped = 0;
    for (char32_t c : t) {
        if (j < f.size() && f[j] == c)
            ++j;
        else if (c == U'?')
            ++dropped;
        else
            return false;
    }
    std::size_t commas = 0;
    for (std::size_t i = 1; i < field.size(); ++i) commas += field[i] == U',' && is_cyrillic_letter(field[i - 1]);
    return j == f.size() && dropped <= commas;
}

std::size_t words_of(std::u32string_view text) {
    std::size_t n = 0;
    bool in_word = false;
    for (char32_t c : text) {
        const bool w = !is_separator(c);
        if (w && !in_word) ++n;
        in_word = w;
    }
    return n;
}

// Shown with a failure: the keys of the run, the hotkey as "<fix>", a catch-up as "|".
std::string escaped(std::u32string_view keys) {
    std::string out;
    for (char32_t c : keys) {
        if (c == U'\n')
            out += "\\n";
        else if (c == U'\t')
            out += "\\t";
        else if (c == U'\u2028')
            out += "<shift-enter>";
        else if (c == U'\x06')
            out += "<fix>";
        else if (c == U'\x01')
            out += "|";
        else
            append_utf8(out, c);
    }
    return out;
}

struct TypingRun {
    std::u32string typed;  // what the user typed, line breaks as '\n'
    std::u32string keys;   // the same with the hotkey presses and catch-ups, for the report
    std::u32string field;
    bool slow = false;
};

TypingRun random_run(std::mt19937_64& rng) {
    // Words the fixture's dictionary fixes (wrong-layout words, one-letter words, words at a
    // sentence start) and words it keeps, then random letters and keys.
    static const std::u32string kWords[] = {U"ghbdtn", U"vbh", U"rjn", U"z", U"d", U"b", U"ok", U"hello",
                                            U"world", U"the", U"end", U"привет", U"мир", U"руддщ", U"a", U"i",
                                            U"Mr", U"ghbd", U"ЗРИВ"};
    static const std::u32string kLatin = U"qwertyuiopasdfghjklzxcvbnmQWERTYZ";
    static const std::u32string kCyrillic = U"йцукенгшщзхъфывапролджэячсмитьбюёЙЦУКЕН";
    static const std::u32string kKeys = U",;'[]/";
    static const std::u32string kMarks = U".!?";
    static const std::u32string kOther = U"0123456789-";
    auto pick = [&](const std::u32string& set) { return set[rng() % set.size()]; };
    auto chance = [&](unsigned percent) { return rng() % 100 < percent; };

    TypingRun run;
    SimSession s(property_engine());
    s.hook_waits = false;
    run.slow = chance(20);
    s.platform.current().slow = run.slow;
    const unsigned catch_up = 20 + rng() % 75;  // how often the engine catches up after a key
    const std::size_t actions = 10 + rng() % 50;

    auto press = [&](char32_t key) {
        s.platform.now += 10 + rng() % 90;
        if (key == U'\x06') {
            s.push(InputEvent::FixWord{});
        } else {
            if (key == U'\n')
                s.key_enter();
            else if (key == U'\t')
                s.key_tab();
            else if (key == U'\u2028')
                s.key_shift_enter();
            else
                s.key_char(key);
            run.typed.push_back(key == U'\u2028' ? U'\n' : key);
        }
        run.keys.push_back(key);
        if (chance(catch_up)) {
            s.run();
            run.keys.push_back(U'\x01');
            if (chance(20)) s.idle(100 + rng() % 400);
        }
    };

    for (std::size_t i = 0; i < actions; ++i) {
        const unsigned r = rng() % 100;
        if (r < 45) {
            for (char32_t c : kWords[rng() % std::size(kWords)]) press(c);
        } else if (r < 60) {
            const std::size_t n = 1 + rng() % 6;
            const bool latin = chance(60);
            for (std::size_t k = 0; k < n; ++k) press(chance(85) ? pick(latin ? kLatin : kCyrillic) : pick(kKeys));
        }
        // What ends the word, or comes between words.
        const unsigned e = rng() % 100;
        if (e < 55)
            press(U' ');
        else if (e < 63)
            press(pick(kMarks));
        else if (e < 68)
            press(pick(kOther));
        else if (e < 78)
            press(U'\n');
        else if (e < 82)
            press(U'\t');
        else if (e < 86)
            press(U'\u2028');
        else if (e < 94)
            press(U'\x06');
    }
    s.run();
    s.idle(500);
    run.field = s.platform.current().text;
    return run;
}

TEST(TrackerProperty, FixesChangeWordsAndNothingBetweenThem) {
    VL_NEEDS_PLAN(property_engine());
    const std::uint64_t runs = env_number("VL_TRACKER_PROPERTY_RUNS", 300);
    const std::uint64_t seed = env_number("VL_TRACKER_PROPERTY_SEED", 17);
    std::mt19937_64 rng(seed);
    std::size_t failures = 0;
    for (std::uint64_t i = 0; i < runs && failures < 5; ++i) {
        const TypingRun run = random_run(rng);
        std::size_t dropped = 0;
        const bool separators = same_separators(run.typed, run.field, dropped);
        // A "?" that became a comma may join the converted word and the next one.
        const std::size_t typed_words = words_of(run.typed), field_words = words_of(run.field);
        const bool same_words = field_words <= typed_words && field_words + dropped >= typed_words;
        if (separators && same_words) continue;
        ++failures;
        ADD_FAILURE() << "run " << i << " of seed " << seed << (run.slow ? " (slow field)" : "") << "\n  keys:  "
                      << escaped(run.keys) << "\n  typed: " << escaped(run.typed)
                      << "\n  field: " << escaped(run.field);
    }
}

}  // namespace
}  // namespace vl
