// Start-up helpers: the data and dictionary folders, the fault handler's log line and
// exit status, the exit policy and the four windows' attributes.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>

#include "vl-app/src/startup.h"
#include "vl-app/src/windows.h"
#include "vl-core/src/fault.h"
#include "vl-win/src/sys/os.h"

namespace vl::app {
namespace {

namespace fs = std::filesystem;

struct TempDir {
    TempDir() {
        std::random_device rd;
        path = fs::temp_directory_path() / ("vl-startup-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(path);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

Env table(std::map<std::string, std::string> vars) {
    return [vars](const char* name) -> std::optional<std::string> {
        auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(DataFolder, FromTheEnvironment) {
    struct Case {
        std::map<std::string, std::string> env;
        fs::path want;
    };
    const std::vector<Case> cases = {
        {{{"VELMORA_HOME", "/x/home"}, {"APPDATA", "/roaming"}}, "/x/home"},
        {{{"VELMORA_HOME", "relative/../kept as is "}}, "relative/../kept as is "},
        {{{"APPDATA", "/roaming"}}, fs::path("/roaming") / "Velmora"},
        {{}, "Velmora"},
        {{{"VELMORA_HOME", ""}}, ""},  // set, even empty: its value unchanged
    };
    for (const auto& c : cases) EXPECT_EQ(resolve_data_dir(table(c.env)), c.want);
}

TEST(DataFolder, TheSystemsKnownFolderComesBeforeTheVariableAndKeepsANonAsciiName) {
    // The known folder as the system reports it, for a user named outside any code page.
    const std::string roaming = "C:\\Users\\Иван\\AppData\\Roaming";
    const std::string local = "C:\\Users\\Иван\\AppData\\Local";
    UserFolders known = [&](UserFolder f) -> std::optional<std::string> {
        return f == UserFolder::roaming_app_data ? roaming : local;
    };
    UserFolders none = [](UserFolder) -> std::optional<std::string> { return std::nullopt; };
    struct Case {
        std::map<std::string, std::string> env;
        const UserFolders* folders;
        fs::path data, web_view;
    };
    const fs::path home = sys::path_from_utf8("/x/дом");
    const std::vector<Case> cases = {
        {{{"APPDATA", "/garbled"}, {"LOCALAPPDATA", "/garbled-local"}}, &known,
         sys::path_from_utf8(roaming) / "Velmora", sys::path_from_utf8(local) / "Velmora"},
        {{{"APPDATA", "/roaming"}, {"LOCALAPPDATA", "/local"}}, &none, fs::path("/roaming") / "Velmora",
         fs::path("/local") / "Velmora"},
        {{{"APPDATA", "/roaming"}}, &none, fs::path("/roaming") / "Velmora", fs::path("/roaming") / "Velmora"},
        // A folder of its own keeps everything, the web views' profile too.
        {{{"VELMORA_HOME", "/x/дом"}}, &known, home, home},
        {{}, &none, "Velmora", "Velmora"},
    };
    for (const auto& c : cases) {
        const fs::path data = resolve_data_dir(table(c.env), *c.folders);
        EXPECT_EQ(sys::path_to_utf8(data), sys::path_to_utf8(c.data));
        EXPECT_EQ(sys::path_to_utf8(web_view_data_dir(table(c.env), *c.folders, data)), sys::path_to_utf8(c.web_view));
    }
}

TEST(DictionaryFolder, TheFirstFileThatCannotBeReadIsNamed) {
    TempDir dir;
    EXPECT_EQ(missing_dictionary_file(dir.path / "absent"), "ru_words.txt");
    const std::vector<std::string> files = {"ru_words.txt", "en_words.txt", "ru.txt", "en.txt",
                                            "bg_ru.txt", "bg_en.txt", "ru_extra.txt", "ru_forms.bin"};
    for (const auto& f : files) std::ofstream(dir.path / f) << "x";
    EXPECT_EQ(missing_dictionary_file(dir.path), std::nullopt);
    struct Case {
        std::string file;
        std::function<void(const fs::path&)> spoil;
    };
    const std::vector<Case> cases = {
        {"en.txt", [](const fs::path& p) { fs::remove(p); }},
        {"ru_forms.bin", [](const fs::path& p) { std::ofstream(p, std::ios::trunc); }},  // empty
        {"bg_en.txt", [](const fs::path& p) { fs::remove(p); fs::create_directory(p); }},  // not a file
    };
    for (const auto& c : cases) {
        c.spoil(dir.path / c.file);
        EXPECT_EQ(missing_dictionary_file(dir.path), c.file);
        fs::remove_all(dir.path / c.file);
        std::ofstream(dir.path / c.file) << "x";
    }
    EXPECT_EQ(missing_dictionary_file(dir.path), std::nullopt);
}

TEST(DictionaryFolder, EnvironmentThenBesideTheProgramThenTheBuildTree) {
    TempDir exe;
    const fs::path fallback = "/build/dict";
    EXPECT_EQ(dictionary_dir(table({{"VL_DATA", "/no/such/folder"}}), exe.path, fallback), "/no/such/folder");
    EXPECT_EQ(dictionary_dir(table({}), exe.path, fallback), fallback);  // no data folder
    fs::create_directories(exe.path / "data");
    EXPECT_EQ(dictionary_dir(table({}), exe.path, fallback), fallback);  // no ru_words.txt in it
    std::ofstream(exe.path / "data" / "ru_words.txt") << "слово\n";
    EXPECT_EQ(dictionary_dir(table({}), exe.path, fallback), exe.path / "data");
    EXPECT_EQ(dictionary_dir(table({{"VL_DATA", "/elsewhere"}}), exe.path, fallback), "/elsewhere");
}

TEST(RunEvents, AnExitWithoutACodeIsRefusedOneWithACodeFlushesOnce) {
    int flushes = 0;
    auto flush = [&] { ++flushes; };
    shell::RunEvent none;
    handle_run_event(none, flush);
    EXPECT_TRUE(none.refused);
    EXPECT_EQ(flushes, 0);
    for (int code : {0, 3}) {
        shell::RunEvent with{code};
        handle_run_event(with, flush);
        EXPECT_FALSE(with.refused);
    }
    EXPECT_EQ(flushes, 2);
    shell::RunEvent unregistered{0};
    handle_run_event(unregistered, nullptr);  // no application registered yet
    EXPECT_FALSE(unregistered.refused);
}

TEST(ActionLabel, EachWriteReplacesTheWholeText) {
    set_action_label("menu_translateLang");
    set_action_label("tray_click");
    EXPECT_EQ(action_label(), "tray_click");
}

// The faults' places: each constant names the line of the check below it.
constexpr int kWorkerFaultLine = __LINE__ + 3;
void fault_on_a_worker(const fs::path& dir) {
    install_panic_log(dir);
    auto t = spawn_thread([] { VL_CHECK(1 + 1 == 3); });
    t.join();
}
constexpr int kMainFaultLine = __LINE__ + 3;
void fault_on_this_thread(const fs::path& dir) {
    install_panic_log(dir);
    VL_CHECK(false);
}

// A folder every process of one death test agrees on (a re-run child included); only
// the parent clears it.
fs::path fault_dir(const std::string& name) {
    const fs::path dir = fs::temp_directory_path() / ("vl-startup-" + name);
    if (!::testing::internal::InDeathTestChild()) {
        std::error_code ec;
        fs::remove_all(dir, ec);
        fs::create_directories(dir);
    }
    return dir;
}

// "YYYY-MM-DD HH:MM:SS panic FILE:LINE" and nothing of the fault's text.
void expect_one_panic_line(const fs::path& dir, int line) {
    const std::string log = read_file(dir / "correction.log");
    const std::string want = " panic " + std::string(__FILE__) + ":" + std::to_string(line) + "\r\n";
    EXPECT_NE(log.find(want), std::string::npos) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
    ASSERT_GT(log.size(), 20u);
    EXPECT_EQ(log[4], '-');
    EXPECT_EQ(log[19], ' ');
    std::error_code ec;
    fs::remove_all(dir, ec);
}

TEST(Faults, OnAWorkerLogThePlaceAndEndWith101) {
    // A fresh child: the fault log's folder is set once per process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const fs::path dir = fault_dir("worker");
    EXPECT_EXIT(fault_on_a_worker(dir), ::testing::ExitedWithCode(101), "");
    expect_one_panic_line(dir, kWorkerFaultLine);
}

TEST(Faults, OnTheMainThreadLogThePlaceAndEndWith101) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const fs::path dir = fault_dir("main");
    EXPECT_EXIT(fault_on_this_thread(dir), ::testing::ExitedWithCode(101), "");
    expect_one_panic_line(dir, kMainFaultLine);
}

TEST(Faults, TheContextThreadHasItsLargeStack) {
    std::size_t depth = 0;
    // About 6 MiB of frames: more than a default thread stack, within 8 MiB.
    std::function<void(std::size_t)> dig = [&](std::size_t n) {
        volatile char frame[4096];
        frame[0] = static_cast<char>(n);
        if (n < 1500) dig(n + 1);
        depth = std::max(depth, n + static_cast<std::size_t>(frame[0] != static_cast<char>(n)));
    };
    run_with_stack(0x800000, [&] { dig(0); });
    EXPECT_EQ(depth, 1500u);
}

TEST(Windows, AttributesOfTheFourWindows) {
    const auto pill = pill_window_attrs();
    EXPECT_EQ(pill.label, "pill");
    EXPECT_EQ(pill.page, "pill.html");
    EXPECT_EQ(pill.width, 300);
    EXPECT_EQ(pill.height, 40);
    EXPECT_FALSE(pill.visible || pill.focused || pill.resizable || pill.decorations);
    EXPECT_TRUE(pill.transparent && pill.always_on_top && pill.skip_taskbar && pill.no_activate && pill.tool_window);
    EXPECT_EQ(pill.shadow, false);

    const auto settings = settings_window_attrs("light");
    EXPECT_EQ(settings.page, "index.html");
    EXPECT_EQ(settings.min_size, (shell::Size{860, 600}));
    EXPECT_TRUE(settings.visible && settings.focused && settings.centered && settings.decorations);
    EXPECT_FALSE(settings.always_on_top || settings.skip_taskbar);
    EXPECT_EQ(settings.background, (shell::Rgba{241, 241, 238, 255}));

    const auto panel = panel_window_attrs("Light");  // only exactly "light" is light
    EXPECT_EQ(panel.background, (shell::Rgba{7, 11, 17, 255}));
    EXPECT_FALSE(panel.visible || panel.resizable || panel.decorations || panel.centered);
    EXPECT_TRUE(panel.always_on_top && panel.skip_taskbar);
    EXPECT_EQ(panel.shadow, true);

    const auto result = result_window_attrs("Перевод", "dark");
    EXPECT_EQ(result.title, "Перевод");
    EXPECT_EQ(result.width, 540);
    EXPECT_EQ(result.height, 300);
    EXPECT_TRUE(result.visible && result.always_on_top && result.centered && result.resizable);
    EXPECT_FALSE(result.focused || result.skip_taskbar);
}

}  // namespace
}  // namespace vl::app
