// The real system services of the updater: the read-shared handle and the shell launch.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>

#include "vl-app/src/update/launch.h"

namespace vl::app {
namespace {

namespace fs = std::filesystem;

TEST(UpdateLaunchWin32, TheVerifyingHandleLetsNobodyChangeTheFile) {
    const fs::path p = fs::temp_directory_path() / L"vl-update-h\u00e9ld.exe";
    std::ofstream(p, std::ios::binary) << "MZ installer";
    {
        auto handle = open_installer_file(p);
        ASSERT_TRUE(handle);
        HANDLE writer = CreateFileW(p.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
        if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
        EXPECT_FALSE(DeleteFileW(p.c_str()));
        HANDLE reader = CreateFileW(p.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_NE(reader, INVALID_HANDLE_VALUE) << "the installer itself must still be readable";
        if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
        char buf[64];
        EXPECT_EQ(handle->read(buf, sizeof buf), std::optional<std::size_t>(12));
    }
    EXPECT_TRUE(DeleteFileW(p.c_str()));
}

TEST(UpdateLaunchWin32, StartsThroughTheShellAndTakesTheExitCode) {
    wchar_t system[MAX_PATH];
    ASSERT_GT(GetSystemDirectoryW(system, MAX_PATH), 0u);
    auto launcher = system_launcher();
    ASSERT_TRUE(launcher->start(fs::path(system) / L"cmd.exe", {"/c", "exit", "7"}));
    EXPECT_EQ(launcher->wait(), 7);
    EXPECT_FALSE(launcher->start(fs::path(system) / L"no-such-installer.exe", {"/SILENT"}));
}

}  // namespace
}  // namespace vl::app
