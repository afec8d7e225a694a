// One data folder, many processes at once: command-line note adds, page consoles that add
// labels through the settings page's messages, and settings loads that import and save.
// Every change a process acknowledged must be in the files afterwards, and neither file
// may ever be found broken.
#include <gtest/gtest.h>

#if !defined(_WIN32) && defined(VL_CLI_PATH)

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "vl-app/src/notes_store.h"
#include "vl-app/src/settings_file.h"
#include "vl-app/tests/notes_fixture.h"

extern char** environ;

namespace vl {
namespace {

namespace fs = std::filesystem;

struct Child {
    pid_t pid = -1;
    int in = -1;   // its standard input (closed after the script is written)
    int out = -1;  // its standard output
    std::string printed;
    int status = -1;
};

Child spawn_cli(const std::vector<std::string>& args, const std::string& input) {
    int in_fds[2], out_fds[2];
    if (pipe(in_fds) != 0 || pipe(out_fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_fds[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out_fds[1], 1);
    for (int fd : {in_fds[0], in_fds[1], out_fds[0], out_fds[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    std::vector<std::string> argv_text = {VL_CLI_PATH};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        if (entry.rfind("ASAN_OPTIONS=", 0) != 0) env_text.push_back(std::move(entry));
    }
    env_text.push_back("ASAN_OPTIONS=detect_leaks=0");  // only slows each child's exit
    std::vector<char*> env;
    for (std::string& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    Child c;
    if (posix_spawn(&c.pid, VL_CLI_PATH, &actions, nullptr, argv.data(), env.data()) != 0) c.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in_fds[0]);
    close(out_fds[1]);
    if (!input.empty()) (void)!write(in_fds[1], input.data(), input.size());
    close(in_fds[1]);
    c.out = out_fds[0];
    return c;
}

void finish(Child& c) {
    char buf[4096];
    for (ssize_t n; (n = read(c.out, buf, sizeof buf)) > 0;) c.printed.append(buf, static_cast<std::size_t>(n));
    close(c.out);
    waitpid(c.pid, &c.status, 0);
}

bool ended_with_0(const Child& c) { return WIFEXITED(c.status) && WEXITSTATUS(c.status) == 0; }

TEST(SharedFolder, ManyProcessesOnOneFolderKeepEveryAcknowledgedChange) {
    test::TempDir dir;
    const fs::path home = dir.path();
    // An older settings file: every load imports into it and saves, so loads write too.
    test::write_bytes(home / "velmora4.json", R"({"keys":{},"translate":{}})");
    constexpr int kRounds = 3, kAdds = 16, kConsoles = 2, kLabels = 4, kLoads = 3;
    int acknowledged = 0, lost = 0, processes = 0, told_not_saved = 0;
    std::set<std::string> ids, labels;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<Child> adds, consoles, loads;
        std::vector<std::vector<std::string>> console_labels;
        for (int i = 0; i < kConsoles; ++i) {
            std::string script;
            std::vector<std::string> mine;
            for (int j = 0; j < kLabels; ++j) {
                const std::string label = "c" + std::to_string(round) + "-" + std::to_string(i) + "-" + std::to_string(j);
                script += R"(settings ui {"op":"note","do":"labelAdd","value":")" + label + "\"}\n";
                mine.push_back(label);
            }
            script += ":quit\n";
            consoles.push_back(spawn_cli({"ui", "--home", home.string()}, script));
            console_labels.push_back(std::move(mine));
        }
        for (int i = 0; i < kAdds; ++i) {
            adds.push_back(spawn_cli({"notes", "--home", home.string(), "add", "r" + std::to_string(round) + "-" + std::to_string(i)}, ""));
        }
        for (int i = 0; i < kLoads; ++i) loads.push_back(spawn_cli({"settings", "load", home.string()}, ""));

        for (Child& c : adds) {
            finish(c);
            ++processes;
            if (ended_with_0(c) && c.printed.size() > 1) {
                ids.insert(c.printed.substr(0, c.printed.find('\n')));
                ++acknowledged;
            } else {
                ADD_FAILURE() << "a notes add failed (" << c.status << "): " << c.printed;
            }
        }
        for (std::size_t i = 0; i < consoles.size(); ++i) {
            finish(consoles[i]);
            ++processes;
            ASSERT_TRUE(ended_with_0(consoles[i])) << consoles[i].printed;
            // A page console waits only briefly for the lock (its main thread must not
            // freeze): a label it could not save in time is told to the page as not
            // saved, so it was never acknowledged. Each answer follows its message.
            std::vector<bool> refused;
            const std::string& out = consoles[i].printed;
            for (std::size_t at = 0, end; at < out.size(); at = end + 1) {
                end = out.find('\n', at);
                if (end == std::string::npos) end = out.size();
                const std::string line = out.substr(at, end - at);
                if (line.find("\"op\":\"notes\"") != std::string::npos) refused.push_back(line.find("notSaved") != std::string::npos);
            }
            ASSERT_EQ(refused.size(), console_labels[i].size()) << out;
            for (std::size_t j = 0; j < refused.size(); ++j) {
                const std::string& l = console_labels[i][j];
                if (refused[j]) {
                    ++told_not_saved;
                    continue;
                }
                labels.insert(l);
                ++acknowledged;
            }
        }
        for (Child& c : loads) {
            finish(c);
            ++processes;
            EXPECT_TRUE(ended_with_0(c)) << c.printed;
            // Never a broken file seen by a load, and never a wait given up on.
            EXPECT_EQ(c.printed.find("unparsable"), std::string::npos) << c.printed;
            EXPECT_EQ(c.printed.find("unreadable"), std::string::npos) << c.printed;
            EXPECT_EQ(c.printed.find("lock_failed"), std::string::npos) << c.printed;
        }

        const Json doc = test::notes_json(home);
        std::set<std::string> present_ids, present_labels;
        for (const Json& n : doc["notes"]) present_ids.insert(n.value("id", ""));
        for (const Json& l : doc["labels"]) present_labels.insert(l.get<std::string>());
        for (const std::string& id : ids) lost += present_ids.count(id) == 0;
        for (const std::string& l : labels) lost += present_labels.count(l) == 0;
        EXPECT_TRUE(std::holds_alternative<Settings>(read_settings_file(home / "velmora4.json")));
        EXPECT_FALSE(fs::exists(home / "velmora4.json.bad"));
        EXPECT_TRUE(test::broken_files(home).empty());
        for (const auto& e : fs::directory_iterator(home)) {
            EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
        }
    }
    std::printf("shared folder: %d rounds, %d processes, %d changes acknowledged, %d lost, %d told not saved\n",
                kRounds, processes, acknowledged, lost, told_not_saved);
    EXPECT_EQ(lost, 0);
}

// Two page consoles on one folder, each changing settings of its own after both have
// started: every change acknowledged by either is in the file afterwards.
TEST(SharedFolder, TwoPageConsolesChangingDifferentSettingsKeepAllChanges) {
    test::TempDir dir;
    const fs::path home = dir.path();
    test::write_bytes(home / "velmora4.json", serialize_settings(default_settings()));
    // Both load first; then each saves twice, interleaved with the other.
    const std::string first = R"(settings ui {"op":"set","key":"ui.theme","value":"light"})" "\n"
                              ":wait 300\n"
                              R"(settings ui {"op":"set","key":"layout","value":"0"})" "\n:wait 300\n:quit\n";
    const std::string second = ":wait 150\n"
                               R"(settings ui {"op":"set","key":"ui.lang","value":"en"})" "\n"
                               ":wait 300\n"
                               R"(settings ui {"op":"set","key":"typos","value":"0"})" "\n:wait 150\n:quit\n";
    Child a = spawn_cli({"ui", "--home", home.string()}, ":wait 600\n" + first);
    Child b = spawn_cli({"ui", "--home", home.string()}, ":wait 600\n" + second);
    finish(a);
    finish(b);
    ASSERT_TRUE(ended_with_0(a)) << a.printed;
    ASSERT_TRUE(ended_with_0(b)) << b.printed;
    auto r = read_settings_file(home / "velmora4.json");
    const Settings* s = std::get_if<Settings>(&r);
    ASSERT_NE(s, nullptr);
    int kept = (s->theme == "light") + (!s->layout) + (s->lang == "en") + (!s->typos);
    std::printf("two page consoles: 4 changes acknowledged, %d kept\n", kept);
    EXPECT_EQ(s->theme, "light");
    EXPECT_FALSE(s->layout);
    EXPECT_EQ(s->lang, "en");
    EXPECT_FALSE(s->typos);
}

}  // namespace
}  // namespace vl

#endif
