// velmora.exe from outside on Windows (under Wine with a virtual display in CI): it
// starts without a fault line, and a second launch for the same data folder ends with 0.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path program() {
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return fs::path(std::wstring(path, n)).parent_path() / "main" / "velmora.exe";
}

struct Child {
    PROCESS_INFORMATION pi{};
    bool started = false;
    explicit Child(const fs::path& exe) {
        STARTUPINFOW si{};
        si.cb = sizeof si;
        std::wstring cmd = L"\"" + exe.wstring() + L"\"";
        started = CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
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

}  // namespace
