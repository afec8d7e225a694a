// The Linux program from outside: one instance per data folder, a second launch makes
// the first bring its settings window forward and ends with 0; two folders run at once;
// a killed instance blocks nothing; SIGTERM ends it with 0 after one flush; the console
// plays the tray and the keyboard.
#if !defined(_WIN32)
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <vector>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kProgram = fs::path(VL_BUILD_DIR) / "vl-app" / "main" / "velmora";

struct TempDir {
    TempDir() {
        std::random_device rd;
        path = fs::temp_directory_path() / ("vl-proc-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(path);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

struct Process {
    pid_t pid = -1;
    fs::path out;
    int input = -1;  // the program's standard input; closing it is the tray's "exit"

    // `temp`: the temporary folder the program is given (TMPDIR); empty for the usual one.
    Process(const fs::path& home, const fs::path& output, const fs::path& temp = {}) : out(output) {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid = fork();
        if (pid == 0) {
            const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fds[0], 0);
            close(fds[1]);
            dup2(fd, 1);
            dup2(fd, 2);
            setenv("VELMORA_HOME", home.c_str(), 1);
            setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            if (!temp.empty()) setenv("TMPDIR", temp.c_str(), 1);
            execl(kProgram.c_str(), kProgram.c_str(), "--from-test", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[0]);
        input = fds[1];
    }
    void send(const std::string& lines) const { (void)!write(input, lines.data(), lines.size()); }
    void end_input() {
        if (input >= 0) close(input);
        input = -1;
    }
    std::string output() const {
        std::ifstream in(out);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    bool wait_output(const std::string& needle, std::chrono::milliseconds limit = 10000ms) const {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (output().find(needle) != std::string::npos) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    int wait_exit() {
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    ~Process() {
        end_input();
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

TEST(VelmoraProcess, ASecondLaunchOpensTheFirstsSettingsAndEndsWith0) {
    ASSERT_TRUE(fs::exists(kProgram)) << kProgram;
    TempDir home, other;
    Process first(home.path, home.path / "first.out");
    ASSERT_TRUE(first.wait_output("window pill http://127.0.0.1:")) << first.output();
    // The settings window opens at start, as the tray's "settings" opens it.
    ASSERT_TRUE(first.wait_output("window settings http://127.0.0.1:")) << first.output();

    // Another data folder runs beside it.
    Process beside(other.path, other.path / "beside.out");
    ASSERT_TRUE(beside.wait_output("window pill ")) << beside.output();

    Process second(home.path, home.path / "second.out");
    EXPECT_EQ(second.wait_exit(), 0);
    EXPECT_EQ(second.output(), "");
    // The open window is brought forward: no second one.
    std::this_thread::sleep_for(200ms);
    const std::string shown = first.output();
    EXPECT_EQ(shown.find("window settings"), shown.rfind("window settings"));

    // SIGTERM asks for the exit with 0: the statistics are flushed once.
    kill(first.pid, SIGTERM);
    EXPECT_EQ(first.wait_exit(), 0);
    const std::string out = first.output();
    std::size_t flushes = 0;
    for (std::size_t at = out.find("word statistics flushed"); at != std::string::npos;
         at = out.find("word statistics flushed", at + 1)) {
        ++flushes;
    }
    EXPECT_EQ(flushes, 1u);
}

TEST(VelmoraProcess, AKilledInstanceBlocksNothing) {
    ASSERT_TRUE(fs::exists(kProgram)) << kProgram;
    TempDir home;
    {
        Process doomed(home.path, home.path / "doomed.out");
        ASSERT_TRUE(doomed.wait_output("window pill "));
        kill(doomed.pid, SIGKILL);
        EXPECT_EQ(doomed.wait_exit(), 128 + SIGKILL);
    }
    Process next(home.path, home.path / "next.out");
    ASSERT_TRUE(next.wait_output("window pill ")) << next.output();
    kill(next.pid, SIGINT);
    EXPECT_EQ(next.wait_exit(), 0);
}

TEST(VelmoraProcess, ADataFolderThatCannotBeMadeDoesNotStopTheStart) {
    ASSERT_TRUE(fs::exists(kProgram)) << kProgram;
    TempDir tmp;
    std::ofstream(tmp.path / "file") << "x";
    Process p(tmp.path / "file" / "sub", tmp.path / "p.out");
    ASSERT_TRUE(p.wait_output("window pill ")) << p.output();
    kill(p.pid, SIGTERM);
    EXPECT_EQ(p.wait_exit(), 0);
}

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(VelmoraConsole, TheTrayAndTheKeyboardFromStandardInput) {
    ASSERT_TRUE(fs::exists(kProgram)) << kProgram;
    TempDir home;
    Process p(home.path, home.path / "p.out");
    ASSERT_TRUE(p.wait_output("started in ")) << p.output();
    p.send(":menu\n");
    ASSERT_TRUE(p.wait_output("    exit  ")) << p.output();
    EXPECT_NE(p.output().find("[x] correction  "), std::string::npos) << p.output();
    EXPECT_NE(p.output().find("      [x] lang:en  English"), std::string::npos);
    p.send(":choose lang:de\n:menu\n");
    ASSERT_TRUE(p.wait_output("[x] lang:de  Deutsch")) << p.output();
    p.send("hello\n");
    ASSERT_TRUE(p.wait_output("field hello\n")) << p.output();
    p.send(":choose correction\n");
    // The notice comes back through the engine's notification thread.
    bool noticed = false;
    for (int i = 0; i < 50 && !noticed; ++i) {
        p.send(":pill\n");
        noticed = p.wait_output("pill {\"kind\":\"info\"", 100ms);
    }
    EXPECT_TRUE(noticed) << p.output();
    p.send(":choose nothing\n");
    ASSERT_TRUE(p.wait_output("no menu item nothing")) << p.output();
    p.end_input();  // the end of input is the tray's "exit"
    EXPECT_EQ(p.wait_exit(), 0);
    EXPECT_NE(p.output().find("word statistics flushed"), std::string::npos);
    EXPECT_NE(read_all(home.path / "correction.log").find(" disabled\r\n"), std::string::npos);
    EXPECT_NE(read_all(home.path / "velmora4.json").find("\"target\": \"de\""), std::string::npos);
}

// The README's first run, scripted: the empty field starts a sentence, hence the capital.
TEST(VelmoraConsole, AWrongLayoutIsFixedAndCorrectionCanBeSwitchedOff) {
    TempDir home;
    Process p(home.path, home.path / "p.out");
    ASSERT_TRUE(p.wait_output("started in ")) << p.output();
    p.send("ghbdtn vbh\n");
    ASSERT_TRUE(p.wait_output("field Привет мир\n")) << p.output();
    p.send(":choose correction\n:layout en\nghbdtn\n");
    ASSERT_TRUE(p.wait_output("field ghbdtn\n")) << p.output();
    p.send(":quit\n");
    EXPECT_EQ(p.wait_exit(), 0);
    EXPECT_TRUE(fs::exists(home.path / "words.tsv"));
}

// Every kind of console line: commands, ":" lines that are text, Backspace, an empty line;
// and ":pill" right after a choice shows that choice's notice.
TEST(VelmoraConsole, EveryLineThatIsNoCommandIsTyped) {
    TempDir home;
    Process p(home.path, home.path / "p.out");
    ASSERT_TRUE(p.wait_output("started in ")) << p.output();
    struct Case {
        const char* line;    // sent with its line feed
        const char* answer;  // the console's next answer line; nullptr: none
    };
    const Case cases[] = {
        // Correction off: the lines land in the field as typed.
        {":choose correction", nullptr},
        {":pill", "pill {\"kind\":\"info\",\"text\":\"Исправление выключено\""},
        {"::2024", "field :2024"},     // "::" types the rest from the second ":"
        {"::", "field :"},
        {":choose", "field :choose"},  // no item named: not the command
        {":unknown x", "field :unknown x"},
        {"cat\br", "field car"},      // Backspace pressed like any key
        {"", "field "},                // Enter alone: the field's empty last line
        // Correction on again: a ":" line typed on the wrong layout is fixed, not refused.
        {":choose correction", nullptr},
        {":pill", "pill {\"kind\":\"info\",\"text\":\"Исправление включено\""},
        {":layout en", nullptr},
        {":le jndtnf/", "field Жду ответа."},
    };
    std::size_t seen = 0;  // the output up to the last answer
    for (const Case& c : cases) {
        p.send(std::string(c.line) + "\n");
        if (!c.answer) continue;
        // A field answer is a whole line; a pill answer its start.
        const bool field = std::string(c.answer).rfind("field ", 0) == 0;
        const std::string want = std::string(c.answer) + (field ? "\n" : "");
        std::size_t at = std::string::npos;
        for (int i = 0; i < 1000 && at == std::string::npos; ++i) {
            at = p.output().find(want, seen);
            if (at == std::string::npos) std::this_thread::sleep_for(10ms);
        }
        ASSERT_NE(at, std::string::npos) << c.line << "\n" << p.output();
        seen = p.output().find('\n', at) + 1;
    }
    EXPECT_EQ(p.output().find("unknown command"), std::string::npos) << p.output();
    EXPECT_EQ(p.output().find("pill none"), std::string::npos) << p.output();
    p.send(":quit\n");
    EXPECT_EQ(p.wait_exit(), 0);
}

// A run of the program, and runs of the tools with the stand-in services, leave nothing
// in the temporary folder.
TEST(VelmoraConsole, RunsLeaveTheTemporaryFolderEmpty) {
    TempDir home, temp;
    {
        Process p(home.path, home.path / "p.out", temp.path);
        ASSERT_TRUE(p.wait_output("started in ")) << p.output();
        p.send("hello\n");
        ASSERT_TRUE(p.wait_output("field hello\n")) << p.output();
        p.end_input();
        EXPECT_EQ(p.wait_exit(), 0);
    }
    const fs::path cli = fs::path(VL_BUILD_DIR) / "tools" / "velmora-cli";
    {
        std::ofstream(home.path / "in.txt") << "hello world\n";
    }
    const std::vector<std::vector<std::string>> runs = {
        {"account"},             // sign-in against the stand-in, no --home
        {"desktop", "--pro"},    // Pro mode against the stand-in
    };
    for (const auto& run : runs) {
        const pid_t pid = fork();
        if (pid == 0) {
            const int null_fd = open("/dev/null", O_RDWR);
            const int in = open((home.path / "in.txt").c_str(), O_RDONLY);
            dup2(in, 0);
            dup2(null_fd, 1);
            dup2(null_fd, 2);
            setenv("TMPDIR", temp.path.c_str(), 1);
            setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            std::vector<char*> argv{const_cast<char*>(cli.c_str())};
            for (const auto& a : run) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(cli.c_str(), argv.data());
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status)) << run[0];
    }
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(temp.path)) left.push_back(e.path().filename().string());
    EXPECT_TRUE(left.empty()) << left.size() << " left, first " << (left.empty() ? "" : left.front());
}

void write_file(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// A data folder damaged one way, the program started on it: it starts, runs and ends
// with 0, keeps what it can, and tells the user about what it could not use.
TEST(VelmoraProcess, DamagedDataFoldersKeepWhatTheyCanAndTellTheUser) {
    ASSERT_TRUE(fs::exists(kProgram)) << kProgram;
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> damage;
        std::vector<std::string> told;  // in the start notice, in order of appearance
        std::function<void(const fs::path&, const std::string& log)> kept;
    };
    std::string many_keys = "{\"keys\": {";
    for (int i = 0; i < 80000; ++i) {
        char member[64];
        std::snprintf(member, sizeof member, "%s\"unknown_%06d\": \"Ctrl+F%d\"", i ? ", " : "", i, i % 12 + 1);
        many_keys += member;
    }
    many_keys += "}, \"voice\": {}, \"translate\": {}, \"lang\": \"en\"}";
    const std::vector<Case> cases = {
        {"one bad byte in each word file",
         [](const fs::path& h) {
             write_file(h / "personal.txt", "first\n\xcf\xf0\xe8\nsecond\n");
             write_file(h / "learned.txt", "thnig\tthing\nbad\xff\tx\n");
             write_file(h / "words.tsv", "kept\t7\nbro\xc0ken\t3\nalso\t2\n");
             write_file(h / "edits.tsv", "2026-01-01\town\tkept\tkep\xc0\n");
         },
         {},
         [](const fs::path& h, const std::string& log) {
             EXPECT_EQ(read_all(h / "personal.txt"), "first\n\xcf\xf0\xe8\nsecond\n");
             const std::string words = read_all(h / "words.tsv");
             EXPECT_NE(words.find("kept\t7\n"), std::string::npos) << words;
             EXPECT_NE(words.find("also\t2\n"), std::string::npos) << words;
             for (const char* file : {"personal.txt", "learned.txt", "words.tsv", "edits.tsv"}) {
                 EXPECT_NE(log.find(std::string("word_file_bad_lines_") + file + "_1"), std::string::npos) << file;
             }
         }},
        {"a folder in place of each word file",
         [](const fs::path& h) {
             for (const char* f : {"personal.txt", "learned.txt", "words.tsv", "edits.tsv"}) fs::create_directories(h / f / "x");
         },
         {},
         [](const fs::path& h, const std::string& log) {
             for (const char* f : {"personal.txt", "learned.txt", "words.tsv", "edits.tsv"}) {
                 EXPECT_TRUE(fs::is_directory(h / f / "x")) << f;
             }
             EXPECT_NE(log.find("word_file_unreadable_words.tsv"), std::string::npos);
         }},
        {"a folder in place of the settings file",
         [](const fs::path& h) { fs::create_directories(h / "velmora4.json" / "x"); },
         {"velmora4.json.bad"},
         [](const fs::path& h, const std::string&) {
             EXPECT_TRUE(fs::is_directory(h / "velmora4.json.bad" / "x"));
             EXPECT_TRUE(fs::is_regular_file(h / "velmora4.json"));
         }},
        {"a folder in place of config.ini",
         [](const fs::path& h) { fs::create_directories(h / "config.ini" / "x"); },
         {},
         [](const fs::path& h, const std::string&) {
             EXPECT_TRUE(fs::is_directory(h / "config.ini" / "x"));
             EXPECT_TRUE(fs::is_regular_file(h / "velmora4.json"));
         }},
        {"an unparsable settings file",
         [](const fs::path& h) { write_file(h / "velmora4.json", "{\"layout\": tru"); },
         {"velmora4.json.bad"},
         [](const fs::path& h, const std::string& log) {
             EXPECT_EQ(read_all(h / "velmora4.json.bad"), "{\"layout\": tru");
             EXPECT_NE(log.find("settings_unreadable"), std::string::npos);
         }},
        {"a folder in place of the notes file",
         [](const fs::path& h) { fs::create_directories(h / "notes.json" / "x"); },
         {"notes.json"},
         [](const fs::path& h, const std::string&) { EXPECT_TRUE(fs::is_directory(h / "notes.json" / "x")); }},
        {"a broken notes file",
         [](const fs::path& h) { write_file(h / "notes.json", "{\"notes\": [{\"id\":"); },
         {"notes.json.broken-"},
         [](const fs::path& h, const std::string& log) {
             EXPECT_NE(log.find("notes_file_broken"), std::string::npos);
             bool kept = false;
             for (const auto& e : fs::directory_iterator(h)) {
                 if (e.path().filename().string().rfind("notes.json.broken-", 0) == 0) {
                     kept = read_all(e.path()) == "{\"notes\": [{\"id\":";
                 }
             }
             EXPECT_TRUE(kept);
         }},
        {"80,000 unknown members in keys",
         [&many_keys](const fs::path& h) { write_file(h / "velmora4.json", many_keys); },
         {},
         [](const fs::path& h, const std::string&) {
             const std::string text = read_all(h / "velmora4.json");
             EXPECT_NE(text.find("\"unknown_079999\": \"Ctrl+F8\""), std::string::npos);
             EXPECT_NE(text.find("\"target\": \"de\""), std::string::npos);  // the change was saved
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir home;
        c.damage(home.path);
        Process p(home.path, home.path / ".." / (home.path.filename().string() + ".out"));
        ASSERT_TRUE(p.wait_output("started in ", 30000ms)) << p.output();
        // The notice comes from the main thread shortly after the start.
        bool told = false;
        for (int i = 0; i < (c.told.empty() ? 3 : 30) && !told; ++i) {
            p.send(":pill\n");
            told = p.wait_output("pill {\"kind\":\"error\"", 100ms);
        }
        const std::string out = p.output();
        if (c.told.empty()) {
            EXPECT_FALSE(told) << out;
        } else {
            ASSERT_TRUE(told) << out;
            const std::string pill = out.substr(out.find("pill {\"kind\":\"error\""));
            for (const std::string& t : c.told) {
                EXPECT_NE(pill.find((home.path / t).string()), std::string::npos) << t << " in " << pill;
            }
        }
        // The program runs on: a setting changes and is saved.
        p.send(":choose lang:de\n");
        p.send(":quit\n");
        EXPECT_EQ(p.wait_exit(), 0) << p.output();
        EXPECT_EQ(p.output().find("fault"), std::string::npos) << p.output();
        c.kept(home.path, read_all(home.path / "correction.log"));
        fs::remove(home.path / ".." / (home.path.filename().string() + ".out"));
    }
}

}  // namespace
#endif
