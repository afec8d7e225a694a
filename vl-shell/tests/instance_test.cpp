// One instance per data folder: a second launch hands over its arguments and working
// folder; another folder runs beside it; a killed first instance blocks nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <random>

#include "vl-shell/src/instance.h"

#if !defined(_WIN32)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace vl::shell {
namespace {

namespace fs = std::filesystem;

struct TempDir {
    TempDir() {
        std::random_device rd;
        path = fs::temp_directory_path() / ("vl-instance-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(path);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

const char* const kKey = "systems.dunmore.velmora.test";

struct Received {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<Launch> launches;
    void add(Launch l) {
        std::lock_guard lock(mutex);
        launches.push_back(std::move(l));
        cv.notify_all();
    }
    bool wait_for(std::size_t n) {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(10), [&] { return launches.size() >= n; });
    }
};

TEST(InstanceGuard, ASecondLaunchHandsOverItsArgumentsAndFolder) {
    TempDir dir;
    Received got;
    auto first = InstanceGuard::acquire(kKey, dir.path, {});
    ASSERT_EQ(first.outcome, InstanceGuard::Outcome::first);
    first.guard->listen([&](Launch l) { got.add(std::move(l)); });

    const Launch mine{{"--flag", "с пробелом и юникодом", ""}, "/some/where"};
    auto second = InstanceGuard::acquire(kKey, dir.path, mine);
    EXPECT_EQ(second.outcome, InstanceGuard::Outcome::handed_over);
    EXPECT_FALSE(second.guard);
    ASSERT_TRUE(got.wait_for(1));
    EXPECT_EQ(got.launches[0].args, mine.args);
    EXPECT_EQ(got.launches[0].cwd, mine.cwd);

#if !defined(_WIN32)
    // Another data folder is another instance (on Windows the guard is per session).
    TempDir other;
    auto beside = InstanceGuard::acquire(kKey, other.path, {});
    EXPECT_EQ(beside.outcome, InstanceGuard::Outcome::first);
#endif

    // Once the first has gone, the folder is free again.
    first.guard.reset();
    auto again = InstanceGuard::acquire(kKey, dir.path, {});
    EXPECT_EQ(again.outcome, InstanceGuard::Outcome::first);
}

#if !defined(_WIN32)
TEST(InstanceGuard, AMissingFolderRunsUnguarded) {
    TempDir dir;
    auto r = InstanceGuard::acquire(kKey, dir.path / "no" / "such", {});
    EXPECT_EQ(r.outcome, InstanceGuard::Outcome::unguarded);
}
#endif

TEST(InstanceGuard, LaunchMessagesRoundTripAndMalformedOnesAreRefused) {
    const Launch l{{"a", std::string("b\0c", 3)}, "C:\\Users\\x"};
    Launch back;
    const std::string bytes = encode_launch(l);
    ASSERT_TRUE(decode_launch(bytes, back));
    EXPECT_EQ(back.args, l.args);
    EXPECT_EQ(back.cwd, l.cwd);
    for (const std::string& bad : {std::string(), bytes.substr(0, bytes.size() - 1), bytes + "x",
                                   std::string("\xff\xff\xff\xff", 4)}) {
        EXPECT_FALSE(decode_launch(bad, back));
    }
}

#if !defined(_WIN32)
TEST(InstanceGuard, AKilledFirstInstanceBlocksNothing) {
    TempDir dir;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto held = InstanceGuard::acquire(kKey, dir.path, {});
        held.guard->listen([](Launch) {});
        const char c = held.outcome == InstanceGuard::Outcome::first ? 'y' : 'n';
        (void)!write(ready[1], &c, 1);
        pause();
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    EXPECT_EQ(c, 'y');
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(ready[0]);
    close(ready[1]);
    auto after = InstanceGuard::acquire(kKey, dir.path, {});
    EXPECT_EQ(after.outcome, InstanceGuard::Outcome::first);
    EXPECT_TRUE(fs::exists(dir.path / "velmora.lock"));
}
#endif

}  // namespace
}  // namespace vl::shell
