#include "vl-app/src/window_icon.h"

#include <cstddef>

#ifdef _WIN32
#include <windows.h>
#endif

namespace vl::app {

int icon_load_size(int reported) { return reported < 1 ? 32 : reported; }

std::optional<RgbaImage> icon_to_rgba(const IconBitmaps& icon) {
    if (!icon.color || icon.width < 1 || icon.height < 1) return std::nullopt;
    const std::size_t n = static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height);
    const std::vector<std::uint8_t>& color = *icon.color;
    if (color.size() != n * 4) return std::nullopt;
    RgbaImage out{color, icon.width, icon.height};
    bool any_alpha = false;
    for (std::size_t i = 0; i < n && !any_alpha; ++i) any_alpha = color[i * 4 + 3] != 0;
    if (!any_alpha) {
        if (icon.mask.size() != n * 4) return std::nullopt;
        for (std::size_t i = 0; i < n; ++i) out.pixels[i * 4 + 3] = icon.mask[i * 4] == 0 ? 255 : 0;
    }
    for (std::size_t i = 0; i < n; ++i) std::swap(out.pixels[i * 4], out.pixels[i * 4 + 2]);
    return out;
}

#ifdef _WIN32

namespace {

// One bitmap as 32-bit pixels, top row first.
bool read_bitmap(HDC dc, HBITMAP bitmap, int width, int height, std::vector<std::uint8_t>& out) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    out.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    return GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), out.data(), &info, DIB_RGB_COLORS) == height;
}

std::optional<IconBitmaps> read_icon(int width, int height) {
    HICON icon = static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(32512), IMAGE_ICON, width, height, LR_DEFAULTCOLOR));
    if (!icon) return std::nullopt;
    ICONINFO info{};
    std::optional<IconBitmaps> out;
    if (GetIconInfo(icon, &info)) {
        BITMAP bm{};
        HDC dc = CreateCompatibleDC(nullptr);
        if (dc && info.hbmColor && GetObjectW(info.hbmColor, sizeof bm, &bm)) {
            IconBitmaps bits;
            bits.width = bm.bmWidth;
            bits.height = bm.bmHeight;
            std::vector<std::uint8_t> color;
            if (read_bitmap(dc, info.hbmColor, bits.width, bits.height, color)) {
                bits.color = std::move(color);
                if (!info.hbmMask || !read_bitmap(dc, info.hbmMask, bits.width, bits.height, bits.mask))
                    bits.mask.clear();
                out = std::move(bits);
            }
        }
        if (dc) DeleteDC(dc);
        if (info.hbmColor) DeleteObject(info.hbmColor);
        if (info.hbmMask) DeleteObject(info.hbmMask);
    }
    DestroyIcon(icon);
    return out;
}

}  // namespace

std::optional<RgbaImage> load_default_window_icon() {
    const int width = icon_load_size(GetSystemMetrics(SM_CXICON));
    const int height = icon_load_size(GetSystemMetrics(SM_CYICON));
    auto bits = read_icon(width, height);
    if (!bits) return std::nullopt;
    return icon_to_rgba(*bits);
}

#else

std::optional<RgbaImage> load_default_window_icon() { return std::nullopt; }

#endif

}  // namespace vl::app
