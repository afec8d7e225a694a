// The os layer: the settable clock, the durable write, the backend's install, and the
// fault report that ends the process.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <thread>

#include "vl-core/src/fault.h"
#include "vl-win/src/sys/fault_sink.h"
#include "vl-win/src/sys/sim/sim_desktop.h"

namespace vl::sys {
namespace {

using namespace std::chrono_literals;

std::filesystem::path fresh_dir(const std::string& name) {
    auto dir = std::filesystem::temp_directory_path() /
               ("vl-sys-" + name + "-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(dir);
    return dir;
}

// A folder whose name the death test's child process finds again: the same for every
// run of the test in one build tree.
std::filesystem::path death_dir(const std::string& name) {
    auto dir = std::filesystem::temp_directory_path() /
               ("vl-sys-" + name + "-" + std::to_string(std::hash<std::string>{}(VL_BUILD_DIR)));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(SysClock, TestsMoveAndFreezeTheClock) {
    SimDesktop d;
    d.freeze_clock(true);
    const auto t0 = os().now();
    std::this_thread::sleep_for(5ms);
    EXPECT_EQ(os().now(), t0);
    d.advance(1500ms);
    EXPECT_EQ(os().now() - t0, std::chrono::nanoseconds(1500ms));
    d.freeze_clock(false);
    EXPECT_GE(os().now() - t0, std::chrono::nanoseconds(1500ms));
    EXPECT_LT(os().now() - t0, std::chrono::nanoseconds(1500ms + 5s));

    d.freeze_clock(true);
    d.set_local_time({2026, 12, 31, 23, 59, 59, 500});
    d.advance(700ms);
    EXPECT_EQ(os().local_time(), (CalendarTime{2027, 1, 1, 0, 0, 0, 200}));
    d.set_env(u"APPDATA", u"C:\\Users\\u\\AppData\\Roaming");
    EXPECT_EQ(os().env(u"APPDATA"), u"C:\\Users\\u\\AppData\\Roaming");
    EXPECT_FALSE(os().env(u"VELMORA_HOME"));
}

TEST(SysBackend, EachDesktopInstallsItselfAndPutsThePreviousBack) {
    SimDesktop outer;
    auto w = outer.window(outer.process("a.exe"), u"A");
    outer.focus(w);
    {
        SimDesktop inner;
        EXPECT_EQ(desktop().foreground_window(), 0u);
    }
    EXPECT_EQ(desktop().foreground_window(), w);
}

TEST(SysFiles, DurableWriteReplacesWholeOrNotAtAll) {
    auto dir = fresh_dir("durable");
    auto target = dir / "words.tsv";
    ASSERT_TRUE(write_file_durably(target, "a\t1\n").ok());
    EXPECT_EQ(slurp(target), "a\t1\n");
    ASSERT_TRUE(write_file_durably(target, "b\t2\n").ok());
    EXPECT_EQ(slurp(target), "b\t2\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "words.tsv.tmp"));

    // A temporary name that cannot be written: the old file stays as it was.
    std::filesystem::create_directories(dir / "blocked.tmp");
    auto st = write_file_durably(target, "c\t3\n", dir / "blocked.tmp");
    EXPECT_FALSE(st.ok());
    EXPECT_NE(st.error().code, 0u);
    EXPECT_EQ(slurp(target), "b\t2\n");
    EXPECT_FALSE(write_file_durably(dir / "missing" / "x.txt", "x").ok());

    ASSERT_TRUE(append_file(dir / "log", "one\r\n").ok());
    ASSERT_TRUE(append_file(dir / "log", "two\r\n").ok());
    EXPECT_EQ(read_file(dir / "log").value(), "one\r\ntwo\r\n");
    EXPECT_EQ(sys::file_size(dir / "log").value(), 10u);
    ASSERT_TRUE(rename_replace(dir / "log", target).ok());
    EXPECT_EQ(slurp(target), "one\r\ntwo\r\n");
    EXPECT_EQ(remove_file(dir / "log").error().code, kErrorFileNotFound);
    EXPECT_FALSE(read_file(dir / "log").ok());
    EXPECT_EQ(path_to_utf8(path_from_utf8("журнал.log")), "журнал.log");
    std::filesystem::remove_all(dir);
}

TEST(SysFaultDeathTest, AFailedCheckOnAnotherThreadWritesThePanicLineAndEnds101) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto dir = death_dir("fault");
    EXPECT_EXIT(
        {
            set_fault_folder(dir);
            set_fault_folder(dir / "ignored");  // the first folder stays
            install_fault_sink();
            std::thread t([] { VL_CHECK(1 + 1 == 3); });
            t.join();
        },
        ::testing::ExitedWithCode(101), "");
    const std::string log = slurp(dir / "correction.log");
    EXPECT_NE(log.find(" panic "), std::string::npos) << log;
    EXPECT_NE(log.find("sys_os_test.cpp:"), std::string::npos) << log;
    EXPECT_TRUE(log.ends_with("\r\n"));
    EXPECT_FALSE(std::filesystem::exists(dir / "ignored"));
    std::filesystem::remove_all(dir);
}

TEST(SysFaultDeathTest, AnExceptionEscapingAThreadEndsTheProcessToo) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto dir = death_dir("terminate");
    EXPECT_EXIT(
        {
            set_fault_folder(dir);
            install_fault_sink();
            std::thread t([] { throw 42; });  // not through spawn_thread: std::terminate
            t.join();
        },
        ::testing::ExitedWithCode(101), "");
    EXPECT_NE(slurp(dir / "correction.log").find(" panic "), std::string::npos);
    std::filesystem::remove_all(dir);
}

TEST(SysFaultDeathTest, AFaultWithoutAPlaceIsNamedByItsText) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto dir = death_dir("spawn");
    EXPECT_EXIT(
        {
            set_fault_folder(dir);
            install_fault_sink();
            fault("failed to spawn thread", 0);
        },
        ::testing::ExitedWithCode(101), "");
    const std::string log = slurp(dir / "correction.log");
    EXPECT_TRUE(log.ends_with(" panic failed to spawn thread\r\n")) << log;
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vl::sys
