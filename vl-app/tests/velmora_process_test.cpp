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
#include <fcntl.h>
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

    Process(const fs::path& home, const fs::path& output) : out(output) {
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

}  // namespace
#endif
