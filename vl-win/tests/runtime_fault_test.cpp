#include <gtest/gtest.h>

#include <thread>

#include "vl-core/src/fault.h"
#include "vl-win/src/events.h"
#include "vl-win/src/sys/sim/sim_desktop.h"
#include "vl-win/testsupport/runtime_testing.h"

namespace vl::win {
namespace {

using testing::read_text;

// A failed check on a thread of the runtime ends the whole process, not the thread
// alone: an engine thread that died with input held would leave every key swallowed.
TEST(RuntimeFaultDeathTest, AFailedCheckOnAnotherThreadEndsTheProcessWith101) {
    // A fixed folder: where death tests run in a fresh process, that process finds it too.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "vl-win-runtime-fault-test";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    EXPECT_EXIT(
        {
            sys::SimDesktop desk;
            testing::TestRuntimeOptions o;
            o.data_dir = dir;
            o.script = [](EngineState&, Platform&, const std::optional<InputEvent>& e) { VL_CHECK(!e); };
            auto rt = testing::start_test_runtime(std::move(o));
            push_event(*rt, InputEvent::Reset{});
            std::this_thread::sleep_for(std::chrono::seconds(10));
            std::exit(0);
        },
        ::testing::ExitedWithCode(101), "");
    const std::string log = read_text(dir / "correction.log");
    EXPECT_NE(log.find(" panic "), std::string::npos) << "[" << log << "]";
    EXPECT_NE(log.find("runtime_fault_test.cpp:"), std::string::npos) << log;
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vl::win
