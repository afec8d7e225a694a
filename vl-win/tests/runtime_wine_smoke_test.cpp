// The runtime on the real Windows backends (under Wine in CI, with an X display): a
// driver program types "ghbdtn " as US keys into its own Edit control, the runtime in
// this process fixes the word, and the driver reports what its control holds.
#include <gtest/gtest.h>

#ifdef _WIN32

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "vl-win/testsupport/runtime_testing.h"

namespace vl::win {
namespace {

std::filesystem::path exe_folder() {
    wchar_t buf[1024];
    const DWORD n = GetModuleFileNameW(nullptr, buf, 1024);
    return std::filesystem::path(std::wstring(buf, n)).parent_path();
}

// Runs the program and answers its standard output; nothing when it could not run.
std::optional<std::string> run(const std::filesystem::path& exe, DWORD limit_ms) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &sa, 0)) return std::nullopt;
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = write_end;
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi{};
    std::wstring cmd = L"\"" + exe.wstring() + L"\"";
    const BOOL started = CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    CloseHandle(write_end);
    if (!started) {
        CloseHandle(read_end);
        return std::nullopt;
    }
    std::string out;
    char buf[512];
    DWORD got = 0;
    while (ReadFile(read_end, buf, sizeof buf, &got, nullptr) && got > 0) out.append(buf, got);
    WaitForSingleObject(pi.hProcess, limit_ms);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    CloseHandle(read_end);
    return out;
}

using testing::dict_folder;

TEST(WineSmoke, TheRuntimeFixesAWordTypedIntoAnotherProgramsEditControl) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "windows need a display (xvfb-run)";
    const std::filesystem::path driver = exe_folder() / "vl-edit-driver.exe";
    if (!std::filesystem::exists(driver)) GTEST_SKIP() << "no driver program beside the test";
    testing::TempDir dir;
    testing::TestRuntimeOptions o;
    o.data_dir = dir.path();
    o.dict_dir = dict_folder();
    testing::RuntimeGuard rt(testing::start_test_runtime(std::move(o)));
    const std::optional<std::string> out = run(driver, 20000);
    ASSERT_TRUE(out.has_value());
    // The field starts a sentence: the word comes out capitalised.
    EXPECT_EQ(*out, "Привет ") << testing::read_text(dir / "correction.log");
}

}  // namespace
}  // namespace vl::win

#endif
