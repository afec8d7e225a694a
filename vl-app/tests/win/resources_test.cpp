// The application's resources as Windows reads them from the running executable: this
// test executable carries the same version block, icon group and manifest.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vl-app/src/app_context.h"
#include "vl-app/src/window_icon.h"

namespace {

std::vector<unsigned char> own_version_block() {
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    EXPECT_GT(n, 0u);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
    std::vector<unsigned char> block(size);
    if (size == 0 || !GetFileVersionInfoW(path, 0, size, block.data())) block.clear();
    return block;
}

std::wstring string_value(std::vector<unsigned char>& block, const wchar_t* name) {
    std::wstring query = std::wstring(L"\\StringFileInfo\\000004b0\\") + name;
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), query.c_str(), &value, &length) || !value) return L"(none)";
    return std::wstring(static_cast<const wchar_t*>(value));
}

TEST(Resources, VersionBlockCarriesTheIdentity) {
    auto block = own_version_block();
    ASSERT_FALSE(block.empty());
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwFileVersionMS, (4u << 16) | 0u);
    EXPECT_EQ(fixed->dwFileVersionLS, (40u << 16) | 0u);
    EXPECT_EQ(fixed->dwProductVersionMS, (4u << 16) | 0u);
    EXPECT_EQ(fixed->dwProductVersionLS, (40u << 16) | 0u);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
    EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS_NT_WINDOWS32));
    EXPECT_EQ(fixed->dwFileFlags, 0u);

    EXPECT_EQ(string_value(block, L"CompanyName"), L"Dunmore");
    EXPECT_EQ(string_value(block, L"FileDescription"), L"Velmora");
    EXPECT_EQ(string_value(block, L"FileVersion"), L"4.0.40");
    EXPECT_EQ(string_value(block, L"ProductName"), L"Velmora");
    EXPECT_EQ(string_value(block, L"ProductVersion"), L"4.0.40");

    WORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                               &length));
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(translation[0], 0x0000);
    EXPECT_EQ(translation[1], 0x04b0);
}

TEST(Resources, ManifestAndIconGroupArePresent) {
    HMODULE self = GetModuleHandleW(nullptr);
    EXPECT_TRUE(FindResourceW(self, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)));  // RT_MANIFEST
    HRSRC group = FindResourceW(self, MAKEINTRESOURCEW(32512), MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
    ASSERT_TRUE(group);
    // The group directory: reserved, type 1, then the count of images.
    const auto* dir = static_cast<const WORD*>(LockResource(LoadResource(self, group)));
    ASSERT_TRUE(dir);
    EXPECT_EQ(dir[1], 1);
    EXPECT_EQ(dir[2], 9);
}

TEST(Resources, DefaultWindowIconLoadsThroughTheSystem) {
    auto icon = vl::app::load_default_window_icon();
    ASSERT_TRUE(icon);
    const int want = vl::app::icon_load_size(GetSystemMetrics(SM_CXICON));
    EXPECT_EQ(icon->width, want);
    EXPECT_EQ(icon->height, vl::app::icon_load_size(GetSystemMetrics(SM_CYICON)));
    ASSERT_EQ(icon->pixels.size(), static_cast<std::size_t>(icon->width) * icon->height * 4);
    // The keycap is opaque in its middle and clear in its corner.
    const auto at = [&](int x, int y) { return &icon->pixels[(static_cast<std::size_t>(y) * icon->width + x) * 4]; };
    EXPECT_EQ(at(icon->width / 2, icon->height / 2)[3], 255);
    EXPECT_EQ(at(0, 0)[3], 0);
    // Teal: green and blue well above red, so blue and red did swap into RGBA order.
    const unsigned char* side = at(icon->width / 2, icon->height - 3);
    EXPECT_LT(side[0], side[1]);
    EXPECT_LT(side[0], side[2]);

    const auto context = vl::app::build_context(vl::app::embedded_assets());
    ASSERT_TRUE(context.default_window_icon);
    EXPECT_EQ(context.default_window_icon->pixels, icon->pixels);
}

}  // namespace
