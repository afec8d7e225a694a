// The default window icon: the executable's application icon (group 32512) as RGBA rows.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace vl::app {

struct RgbaImage {
    std::vector<std::uint8_t> pixels;  // rows top first, width * 4 bytes each, R G B A
    int width = 0;
    int height = 0;
};

// What the system gives for one icon: its colour and mask bitmaps read as 32-bit B G R x
// pixels, top row first. A monochrome icon has no colour bitmap.
struct IconBitmaps {
    int width = 0;
    int height = 0;
    std::optional<std::vector<std::uint8_t>> color;
    std::vector<std::uint8_t> mask;
};

// The size to load at: the system's large-icon size, 32 where it reports less than 1.
int icon_load_size(int reported);
// Colour pixels as RGBA: alpha from the mask (byte 0: opaque) when no colour pixel has
// any, blue and red swapped. Nothing for a monochrome or malformed icon.
std::optional<RgbaImage> icon_to_rgba(const IconBitmaps& icon);
// The icon of the running executable through the system; nothing on Linux or when the
// resource is missing, monochrome or unreadable.
std::optional<RgbaImage> load_default_window_icon();

}  // namespace vl::app
