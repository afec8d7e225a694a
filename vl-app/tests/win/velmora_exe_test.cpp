// velmora.exe from outside on Windows (under Wine with a virtual display in CI): it
// starts without a fault line, and a second launch for the same data folder ends with 0;
// the ready folder started from elsewhere fixes words with its own dictionaries; without
// a web view no empty window appears and the pages open in the browser every time; a
// user name outside the code page keeps its settings across a restart.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path program() {
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return fs::path(std::wstring(path, n)).parent_path() / "main" / "velmora.exe";
}

fs::path build_dir() { return program().parent_path().parent_path().parent_path(); }
fs::path ready_program() { return build_dir() / "dist" / "Velmora" / "velmora.exe"; }

struct Child {
    PROCESS_INFORMATION pi{};
    bool started = false;
    explicit Child(const fs::path& exe, const fs::path& cwd = {}, const std::wstring& args = {}) {
        STARTUPINFOW si{};
        si.cb = sizeof si;
        std::wstring cmd = L"\"" + exe.wstring() + L"\"" + (args.empty() ? L"" : L" " + args);
        started = CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                 cwd.empty() ? nullptr : cwd.c_str(), &si, &pi);
    }
    // The exit code, or STILL_ACTIVE when it runs on after `limit`.
    DWORD wait(std::chrono::milliseconds limit) {
        if (WaitForSingleObject(pi.hProcess, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0) return STILL_ACTIVE;
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        return code;
    }
    ~Child() {
        if (!started) return;
        if (wait(0ms) == STILL_ACTIVE) {
            TerminateProcess(pi.hProcess, 9);
            WaitForSingleObject(pi.hProcess, 5000);
        }
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
};

TEST(VelmoraExe, StartsWithoutAFaultAndASecondLaunchEndsWith0) {
    const fs::path exe = program();
    if (!fs::exists(exe)) GTEST_SKIP() << "not built: " << exe.string();
    // Under Wine the program's windows need an X display; Windows always has one.
    const char* display = std::getenv("DISPLAY");
    if (GetModuleHandleW(L"ntdll.dll") && GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") &&
        (!display || !*display)) {
        GTEST_SKIP() << "windows need a display (xvfb-run)";
    }
    std::random_device rd;
    const fs::path home = fs::temp_directory_path() / ("vl-exe-" + std::to_string(rd()));
    fs::create_directories(home);
    SetEnvironmentVariableW(L"VELMORA_HOME", home.wstring().c_str());
    Child first(exe);
    ASSERT_TRUE(first.started);
    // Up and running once the settings file of the fresh start is written.
    for (int i = 0; i < 300 && !fs::exists(home / "velmora4.json"); ++i) std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(fs::exists(home / "velmora4.json"));
    EXPECT_EQ(first.wait(500ms), STILL_ACTIVE);
    Child second(exe);
    ASSERT_TRUE(second.started);
    EXPECT_EQ(second.wait(20000ms), 0u);
    EXPECT_EQ(first.wait(200ms), STILL_ACTIVE);
    std::ifstream in(home / "correction.log", std::ios::binary);
    const std::string log(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(log.find("panic"), std::string::npos) << log;
    SetEnvironmentVariableW(L"VELMORA_HOME", nullptr);
}


bool under_wine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

bool no_display() {
    const char* display = std::getenv("DISPLAY");
    return under_wine() && (!display || !*display);
}

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

bool eventually(const std::function<bool()>& cond, std::chrono::milliseconds limit = 15000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (cond()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return cond();
}

fs::path fresh_folder(const std::string& name) {
    std::random_device rd;
    const fs::path p = fs::temp_directory_path() / (name + "-" + std::to_string(rd()));
    fs::create_directories(p);
    return p;
}

// The program's own data folder for the test's life.
struct Home {
    fs::path path = fresh_folder("vl-exe");
    Home() {
        SetEnvironmentVariableW(L"VELMORA_HOME", path.wstring().c_str());
        SetEnvironmentVariableW(L"VL_NO_WELCOME", L"1");  // only the windows the test asks for
    }
    ~Home() {
        SetEnvironmentVariableW(L"VELMORA_HOME", nullptr);
        SetEnvironmentVariableW(L"VL_NO_WELCOME", nullptr);
    }
    std::string log() const { return read_all(path / "correction.log"); }
    // Up once the fresh start has written its settings and loaded its dictionaries.
    bool up() const {
        return eventually([&] { return fs::exists(path / "velmora4.json") && log().find("dicts_loaded") != std::string::npos; });
    }
};

// The visible top-level windows of a process.
std::vector<std::wstring> visible_windows(DWORD pid) {
    struct Seen {
        DWORD pid;
        std::vector<std::wstring> classes;
    } seen{pid, {}};
    EnumWindows(
        [](HWND w, LPARAM lp) -> BOOL {
            auto* s = reinterpret_cast<Seen*>(lp);
            DWORD owner = 0;
            GetWindowThreadProcessId(w, &owner);
            if (owner == s->pid && IsWindowVisible(w)) {
                wchar_t cls[128] = {};
                GetClassNameW(w, cls, 128);
                s->classes.emplace_back(cls);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&seen));
    return seen.classes;
}

// The program's window that owns its tray icon (its class is the shell's helper class).
HWND tray_owner_of(DWORD pid) {
    struct Seek {
        DWORD pid;
        HWND found = nullptr;
    } seek{pid};
    EnumWindows(
        [](HWND w, LPARAM lp) -> BOOL {
            auto* s = reinterpret_cast<Seek*>(lp);
            DWORD owner = 0;
            GetWindowThreadProcessId(w, &owner);
            wchar_t cls[128] = {};
            GetClassNameW(w, cls, 128);
            if (owner == s->pid && std::wstring(cls) == L"VelmoraShellHelper") {
                s->found = w;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&seek));
    return seek.found;
}

// Runs the edit driver (an Edit control of its own, typed into as a person would) and
// answers what its control holds at the end.
std::string typed_in_another_program(const std::string& keys) {
    const fs::path driver = build_dir() / "vl-win" / "vl-edit-driver.exe";
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &sa, 0)) return "(no pipe)";
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = write_end;
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi{};
    std::wstring cmd = L"\"" + driver.wstring() + L"\" \"" + std::wstring(keys.begin(), keys.end()) + L"\"";
    const BOOL ok = CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    CloseHandle(write_end);
    if (!ok) {
        CloseHandle(read_end);
        return "(driver did not start)";
    }
    std::string out;
    char buf[512];
    DWORD got = 0;
    while (ReadFile(read_end, buf, sizeof buf, &got, nullptr) && got > 0) out.append(buf, got);
    WaitForSingleObject(pi.hProcess, 20000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    CloseHandle(read_end);
    return out;
}

TEST(ReadyFolder, StartedFromAnotherFolderItFixesWithItsOwnDictionaries) {
    const fs::path exe = ready_program();
    if (!fs::exists(exe)) GTEST_SKIP() << "the ready folder is not built (target dist): " << exe.string();
    if (no_display()) GTEST_SKIP() << "windows need a display (xvfb-run)";
    ASSERT_TRUE(fs::exists(exe.parent_path() / "data" / "ru_forms.bin"));
    Home home;
    const fs::path elsewhere = fresh_folder("vl-cwd");
    Child program(exe, elsewhere);
    ASSERT_TRUE(program.started);
    ASSERT_TRUE(home.up()) << home.log();
    EXPECT_EQ(typed_in_another_program("recieve teh "), "Receive the ") << home.log();
    const std::string log = home.log();
    EXPECT_EQ(log.find("dictionaries_missing"), std::string::npos) << log;
    EXPECT_EQ(log.find("panic"), std::string::npos) << log;
}

// The address ShellExecute opens for http links, for the test's life: a command that
// writes each address it is given as one line to a file.
struct BrowserStandIn {
    HKEY key = nullptr;
    std::wstring before;
    bool had_before = false;
    fs::path lines = fresh_folder("vl-browser") / "opened.txt";
    BrowserStandIn() {
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Classes\\http\\shell\\open\\command", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) {
            key = nullptr;
            return;
        }
        wchar_t buf[2048];
        DWORD size = sizeof buf;
        DWORD type = 0;
        had_before = RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) == ERROR_SUCCESS;
        if (had_before) before.assign(buf, size / sizeof(wchar_t) - (size >= sizeof(wchar_t) ? 1 : 0));
        const std::wstring cmd = L"C:\\windows\\system32\\cmd.exe /c echo \"%1\">>\"" + lines.wstring() + L"\"";
        RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(cmd.c_str()),
                       static_cast<DWORD>((cmd.size() + 1) * sizeof(wchar_t)));
    }
    ~BrowserStandIn() {
        if (!key) return;
        if (had_before) {
            RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(before.c_str()),
                           static_cast<DWORD>((before.size() + 1) * sizeof(wchar_t)));
        } else {
            RegDeleteValueW(key, nullptr);
        }
        RegCloseKey(key);
    }
    std::vector<std::string> opened() const {
        std::vector<std::string> out;
        std::istringstream in(read_all(lines));
        for (std::string line; std::getline(in, line);) {
            // As the command echoes it: in quotes, with a carriage return.
            std::erase_if(line, [](char c) { return c == '"' || c == '\r'; });
            if (!line.empty()) out.push_back(line);
        }
        return out;
    }
};

TEST(WithoutAWebView, NoEmptyWindowThePagesOpenInTheBrowserEachTimeOneLogLine) {
    if (!under_wine()) GTEST_SKIP() << "a machine with a web view";
    if (no_display()) GTEST_SKIP() << "windows need a display (xvfb-run)";
    const fs::path exe = program();  // beside it: libwebview.dll, but no WebView2 runtime
    if (!fs::exists(exe)) GTEST_SKIP() << "not built: " << exe.string();
    BrowserStandIn browser;
    ASSERT_TRUE(browser.key);
    Home home;
    Child first(exe);
    ASSERT_TRUE(first.started);
    ASSERT_TRUE(home.up()) << home.log();
    // The settings: a second launch asks the running program for them, twice.
    for (std::size_t i = 1; i <= 2; ++i) {
        Child again(exe);
        ASSERT_TRUE(again.started);
        EXPECT_EQ(again.wait(20000ms), 0u);
        EXPECT_TRUE(eventually([&] { return browser.opened().size() == i; })) << i << ": " << home.log();
    }
    // The panel: a click on the tray icon, twice.
    HWND tray_owner = tray_owner_of(first.pi.dwProcessId);
    ASSERT_TRUE(tray_owner);
    for (std::size_t i = 3; i <= 4; ++i) {
        PostMessageW(tray_owner, WM_APP + 2, 1, WM_LBUTTONDOWN);
        PostMessageW(tray_owner, WM_APP + 2, 1, WM_LBUTTONUP);
        EXPECT_TRUE(eventually([&] { return browser.opened().size() == i; })) << i << ": " << home.log();
    }
    const auto opened = browser.opened();
    for (const auto& line : opened) EXPECT_NE(line.find("http://127.0.0.1:"), std::string::npos) << line;
    if (opened.size() == 4) {
        EXPECT_EQ(opened[0], opened[1]);  // the same settings page
        EXPECT_EQ(opened[2], opened[3]);  // the same panel page
        EXPECT_NE(opened[0], opened[2]);
    }
    EXPECT_TRUE(visible_windows(first.pi.dwProcessId).empty());
    const std::string log = home.log();
    EXPECT_EQ(count(log, "webview_unavailable: "), 1u) << log;
    EXPECT_NE(log.find("WebView2"), std::string::npos) << log;
    // Started from the build tree there is no dictionary folder beside it: it says so.
    EXPECT_NE(log.find("dictionaries_missing: ru_words.txt"), std::string::npos) << log;
}

TEST(WithoutAWebView, AMissingCppRuntimeIsNamed) {
    // The test runs with Wine's own C++ runtime switched off (WINEDLLOVERRIDES).
    const char* wanted = std::getenv("VL_EXPECT_NO_CPP_RUNTIME");
    if (!wanted || !*wanted) GTEST_SKIP() << "run with the C++ runtime switched off";
    if (no_display()) GTEST_SKIP() << "windows need a display (xvfb-run)";
    const fs::path exe = program();
    if (!fs::exists(exe)) GTEST_SKIP() << "not built: " << exe.string();
    Home home;
    Child first(exe);
    ASSERT_TRUE(first.started);
    ASSERT_TRUE(home.up()) << home.log();
    ASSERT_TRUE(eventually([&] { return home.log().find("webview_unavailable") != std::string::npos; }));
    const std::string log = home.log();
    EXPECT_EQ(count(log, "webview_unavailable: "), 1u) << log;
    EXPECT_NE(log.find("the Visual C++ runtime is missing (" + std::string(wanted) + ")"), std::string::npos) << log;
    EXPECT_TRUE(visible_windows(first.pi.dwProcessId).empty());
}

// Run as a user named "Иван" (own Wine prefix) under the code page the suite names.
TEST(CyrillicProfile, SettingsAreSavedWhereTheUserIsAndReadBackAfterARestart) {
    const char* acp = std::getenv("VL_EXPECT_ACP");
    if (!acp || !*acp) GTEST_SKIP() << "run as a user with a Cyrillic name";
    if (no_display()) GTEST_SKIP() << "windows need a display (xvfb-run)";
    ASSERT_EQ(GetACP(), static_cast<UINT>(std::atoi(acp)));
    const fs::path exe = program();
    ASSERT_TRUE(fs::exists(exe));
    static const GUID kRoaming = {0x3eb685db, 0x65f9, 0x4cf6, {0xa0, 0x3a, 0xe3, 0xef, 0x65, 0x72, 0x9f, 0x3d}};
    PWSTR known = nullptr;
    ASSERT_EQ(SHGetKnownFolderPath(kRoaming, 0, nullptr, &known), S_OK);
    const fs::path roaming(known);
    CoTaskMemFree(known);
    ASSERT_NE(roaming.wstring().find(L"Иван"), std::wstring::npos) << "the profile's name is not Cyrillic";
    const fs::path data = roaming / L"Velmora";
    std::error_code ec;
    fs::remove_all(data, ec);
    SetEnvironmentVariableW(L"VELMORA_HOME", nullptr);
    const fs::path settings = data / "velmora4.json";
    {
        Child first(exe);
        ASSERT_TRUE(first.started);
        ASSERT_TRUE(eventually([&] { return fs::exists(settings); })) << "nothing saved in " << data.string();
    }  // ended
    // Two switches changed as the settings window would store them.
    nlohmann::json j = nlohmann::json::parse(read_all(settings));
    j["typos"] = false;
    j["diagnostics"] = true;  // read at start-up only: its log proves the file was read
    std::ofstream(settings, std::ios::binary | std::ios::trunc) << j.dump(2);
    {
        Child again(exe);
        ASSERT_TRUE(again.started);
        EXPECT_TRUE(eventually([&] { return fs::exists(data / "diagnostics.log"); })) << read_all(data / "correction.log");
    }
    const nlohmann::json after = nlohmann::json::parse(read_all(settings));
    EXPECT_EQ(after["typos"], false);
    EXPECT_EQ(after["diagnostics"], true);
    // Nothing landed in a folder of a garbled name.
    for (const auto& entry : fs::directory_iterator(roaming.parent_path().parent_path())) {
        const std::wstring name = entry.path().filename().wstring();
        EXPECT_EQ(name.find(L'?'), std::wstring::npos);
    }
    fs::remove_all(data, ec);
}

}  // namespace
