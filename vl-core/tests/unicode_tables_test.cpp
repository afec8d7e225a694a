#include "vl-core/src/unicode_tables.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace vl::unicode {
namespace {

// Binary search needs every table sorted, without overlaps.
TEST(UnicodeTables, SortedAndDisjoint) {
    const struct {
        const char* name;
        const CodeRange* ranges;
        std::size_t size;
    } props[] = {
        {"white_space", white_space_ranges, white_space_ranges_size},
        {"alphabetic", alphabetic_ranges, alphabetic_ranges_size},
        {"uppercase", uppercase_ranges, uppercase_ranges_size},
        {"lowercase", lowercase_ranges, lowercase_ranges_size},
        {"number", number_ranges, number_ranges_size},
        {"default_ignorable", default_ignorable_ranges, default_ignorable_ranges_size},
    };
    for (const auto& p : props) {
        ASSERT_GT(p.size, 0u) << p.name;
        for (std::size_t i = 0; i < p.size; ++i) {
            EXPECT_LE(p.ranges[i].first, p.ranges[i].last) << p.name << " " << i;
            if (i > 0) {
                EXPECT_LT(p.ranges[i - 1].last + 1, p.ranges[i].first) << p.name << " " << i;
            }
        }
    }
    using Runs = std::pair<const CaseRun*, std::size_t>;
    for (const auto& [runs, size] : {Runs{lower_runs, lower_runs_size}, Runs{upper_runs, upper_runs_size}}) {
        ASSERT_GT(size, 0u);
        for (std::size_t i = 0; i < size; ++i) {
            EXPECT_TRUE(runs[i].step == 1 || runs[i].step == 2) << i;
            EXPECT_EQ((runs[i].last - runs[i].first) % runs[i].step, 0u) << i;
            if (i > 0) {
                EXPECT_LT(runs[i - 1].last, runs[i].first) << i;
            }
        }
    }
    using Specials = std::pair<const SpecialCase*, std::size_t>;
    for (const auto& [table, size] :
         {Specials{special_lower, special_lower_size}, Specials{special_upper, special_upper_size}}) {
        for (std::size_t i = 0; i < size; ++i) {
            EXPECT_TRUE(table[i].size == 2 || table[i].size == 3) << i;
            if (i > 0) {
                EXPECT_LT(table[i - 1].cp, table[i].cp) << i;
            }
        }
    }
}

// The committed tables must match what the generator makes from the installed Unicode
// data; skipped where the data or python3 is missing (e.g. under Wine).
TEST(UnicodeTables, MatchGenerator) {
#ifdef _WIN32
    GTEST_SKIP() << "generator check runs in the native build";
#else
    if (!std::filesystem::exists("/usr/share/unicode/UnicodeData.txt")) GTEST_SKIP() << "unicode-data not installed";
    if (std::system("python3 -c pass >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 not available";
    const std::string cmd = std::string("python3 '") + VL_SOURCE_DIR + "/tools/gen_unicode_tables.py' --check";
    const int status = std::system(cmd.c_str());
    ASSERT_NE(status, -1);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code == 77) GTEST_SKIP() << "Unicode data files missing";
    EXPECT_EQ(code, 0) << "vl-core/src/unicode_tables.cpp is out of date: run tools/gen_unicode_tables.py";
#endif
}

}  // namespace
}  // namespace vl::unicode
