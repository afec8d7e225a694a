// The notes file under stress: two threads changing it at once (the lock), and a child
// process killed at random moments while it adds a note (the durable write).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <cstdlib>
#include <random>
#include <set>
#include <thread>

#include "vl-app/src/notes_store.h"
#include "vl-app/tests/notes_fixture.h"

#ifndef _WIN32
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace vl {
namespace {

using test::TempDir;
using test::write_bytes;

// A folder in memory where the system has one: some file systems flush a file that is
// truncated and rewritten, and this test is about the lock, not the disk.
class MemoryDir {
public:
    MemoryDir() {
        std::error_code ec;
        const std::filesystem::path shm = "/dev/shm";
        const std::filesystem::path base = std::filesystem::is_directory(shm, ec) ? shm : std::filesystem::temp_directory_path();
        path_ = base / ("vl-notes-lock-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        std::filesystem::create_directories(path_);
    }
    ~MemoryDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Written in place, without flushing or renaming (a rename over a file makes some file
// systems flush it): this measures the lock, not the disk.
bool write_unflushed(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// The voice thread adds notes while the page thread pins and then deletes each of them.
// A lost add makes the page's pin miss its note; a lost pin or delete leaves a note
// behind; either shows.
TEST(NotesReliability, TwoThreadsLoseNothing) {
    MemoryDir dir;
    NotesServices s;
    std::atomic<int> logged{0};
    s.log_correction = [&](const std::filesystem::path&, std::string_view) { ++logged; };
    s.write_file = write_unflushed;
    constexpr int kNotes = 1000;

    std::mutex lock;
    std::condition_variable ready;
    std::deque<std::string> added;
    bool voice_done = false;
    std::vector<std::string> errors;

    std::thread voice([&] {
        for (int i = 0; i < kNotes; ++i) {
            {
                // A few notes ahead of the page at most, so the file stays small and the
                // two threads keep meeting at the lock.
                std::unique_lock l(lock);
                ready.wait(l, [&] { return added.size() < 4; });
            }
            const auto id = add_voice_note(dir.path(), "v" + std::to_string(i), i, false, s);
            std::lock_guard l(lock);
            if (id) added.push_back(*id);
            else errors.push_back("add failed");
            ready.notify_all();
        }
        std::lock_guard l(lock);
        voice_done = true;
        ready.notify_all();
    });
    std::thread page([&] {
        int changed = 0;
        for (;;) {
            std::string id;
            {
                std::unique_lock l(lock);
                ready.wait(l, [&] { return !added.empty() || voice_done; });
                if (added.empty()) break;
                id = added.front();
                added.pop_front();
            }
            ready.notify_all();
            for (const char* do_ : {"pin", "edit", "delete"}) {
                if (auto err = note_action(dir.path(), do_, id, "x", s)) {
                    std::lock_guard l(lock);
                    errors.push_back(std::string(do_) + " " + id + ": " + *err);
                }
            }
            ++changed;
        }
        EXPECT_EQ(changed, kNotes);
    });
    voice.join();
    page.join();

    EXPECT_TRUE(errors.empty()) << errors.size() << " errors, first: " << errors.front();
    EXPECT_EQ(logged.load(), 0);
    EXPECT_EQ(test::notes_json(dir.path())["notes"], Json::array());
}

#if !defined(_WIN32) && defined(VL_CLI_PATH)

struct Child {
    pid_t pid = -1;
    int out = -1;  // read end of its standard output
};

Child spawn_add(const std::filesystem::path& home, const std::string& text) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    const std::string home_s = home.string();
    const char* argv[] = {VL_CLI_PATH, "notes", "--home", home_s.c_str(), "add", text.c_str(), nullptr};
    // The leak check at a child's exit only slows it down (and complains when killed).
    std::vector<std::string> env_text;
    bool asan_seen = false;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        if (entry.rfind("ASAN_OPTIONS=", 0) == 0) {
            entry += ":detect_leaks=0";
            asan_seen = true;
        }
        env_text.push_back(std::move(entry));
    }
    if (!asan_seen) env_text.push_back("ASAN_OPTIONS=detect_leaks=0");
    std::vector<char*> env;
    for (std::string& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    Child c;
    if (posix_spawn(&c.pid, VL_CLI_PATH, &actions, nullptr, const_cast<char* const*>(argv), env.data()) != 0) c.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    c.out = fds[0];
    return c;
}

// What the child printed before it ended: its acknowledgement is a whole id line.
std::string drain(int fd) {
    std::string got;
    char buf[256];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
    close(fd);
    return got;
}

struct ChainResult {
    int rounds = 0, killed = 0, acknowledged = 0, mid_save = 0;
    std::vector<std::string> problems;
};

// One data folder, one child at a time: kill it somewhere in its life, then check that
// the file parses, holds every note acknowledged so far, and nothing was set aside.
void run_chain(const std::filesystem::path& home, std::chrono::steady_clock::time_point until,
               std::chrono::microseconds lifetime, unsigned seed, ChainResult& r) {
    std::mt19937 rng(seed);
    // Most of a child's life is process start-up. The kills are steered to where the
    // child acknowledges about half the time: around the save itself, however much the
    // machine's load stretches the start-up.
    double latest_us = static_cast<double>(lifetime.count()) * 1.1;
    std::set<std::string> acked;
    while (std::chrono::steady_clock::now() < until) {
        Child c = spawn_add(home, "note " + std::to_string(r.rounds));
        if (c.pid < 0) {
            r.problems.push_back("spawn failed");
            return;
        }
        std::uniform_real_distribution<double> delay(latest_us / 2, latest_us);
        std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long long>(delay(rng))));
        kill(c.pid, SIGKILL);
        int status = 0;
        waitpid(c.pid, &status, 0);
        const std::string printed = drain(c.out);
        ++r.rounds;
        if (WIFSIGNALED(status)) ++r.killed;
        if (printed.size() > 1 && printed.back() == '\n') {
            acked.insert(printed.substr(0, printed.size() - 1));
            ++r.acknowledged;
            latest_us *= 0.93;
        } else {
            latest_us *= 1.07;
            if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
                r.problems.push_back("child failed: " + std::to_string(WEXITSTATUS(status)));
            }
        }
        if (!test::broken_files(home).empty()) r.problems.push_back("a file was set aside");
        std::error_code ec;
        // A temporary file left behind: the kill came during a save.
        bool temp_left = false;
        for (const auto& e : std::filesystem::directory_iterator(home, ec)) {
            if (e.path().filename().string().rfind("notes.json.tmp", 0) == 0) temp_left = true;
        }
        if (temp_left) ++r.mid_save;  // the next save clears it
        if (!std::filesystem::exists(home / "notes.json", ec)) {
            if (!acked.empty()) r.problems.push_back("notes.json vanished");
            continue;
        }
        const Json doc = Json::parse(test::read_bytes(home / "notes.json"), nullptr, false);
        if (!doc.is_object() || !doc.contains("notes") || !doc["notes"].is_array()) {
            r.problems.push_back("notes.json does not parse");
            return;
        }
        std::set<std::string> present;
        for (const Json& n : doc["notes"]) present.insert(n.value("id", ""));
        for (const std::string& id : acked) {
            if (!present.count(id)) r.problems.push_back("acknowledged note lost: " + id);
        }
        if (!r.problems.empty()) return;
    }
}

TEST(NotesReliability, KilledAddNeverLosesAnAcknowledgedNote) {
    // A few seconds by default; VL_NOTES_KILL_SECONDS gives a longer run.
    double seconds = 3;
    if (const char* env = std::getenv("VL_NOTES_KILL_SECONDS"); env && *env) seconds = std::atof(env);
    TempDir dir;
    // One unkilled run gives the child's lifetime.
    const auto t0 = std::chrono::steady_clock::now();
    Child probe = spawn_add(dir.path(), "probe");
    ASSERT_GT(probe.pid, 0);
    int status = 0;
    waitpid(probe.pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_FALSE(drain(probe.out).empty());
    const auto lifetime =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);

    // Each chain has its own folder, so the children of one chain never overlap.
    constexpr int kChains = 8;
    std::vector<ChainResult> results(kChains);
    std::vector<std::unique_ptr<TempDir>> homes;
    std::vector<std::thread> chains;
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    for (int i = 0; i < kChains; ++i) homes.push_back(std::make_unique<TempDir>());
    for (int i = 0; i < kChains; ++i) {
        chains.emplace_back(run_chain, homes[static_cast<std::size_t>(i)]->path(), until, lifetime, 7919u * (i + 1),
                            std::ref(results[static_cast<std::size_t>(i)]));
    }
    for (auto& t : chains) t.join();

    ChainResult total;
    for (const ChainResult& r : results) {
        total.rounds += r.rounds;
        total.killed += r.killed;
        total.acknowledged += r.acknowledged;
        total.mid_save += r.mid_save;
        for (const auto& p : r.problems) ADD_FAILURE() << p;
    }
    std::printf("kill test: %d rounds, %d killed (%d during a save), %d acknowledged, child lifetime %lld us\n",
                total.rounds, total.killed, total.mid_save, total.acknowledged, static_cast<long long>(lifetime.count()));
    EXPECT_GT(total.killed, 0);
    EXPECT_GT(total.acknowledged, 0);
}

#endif

}  // namespace
}  // namespace vl
