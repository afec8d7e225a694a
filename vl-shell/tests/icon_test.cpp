// The tray's choice of one ICO entry by the small-icon width.
#include <gtest/gtest.h>

#include "vl-shell/src/icon.h"

namespace vl::shell {
namespace {

// An icon file whose entries have these widths (0 = 256); entry i's image is i+1
// bytes of the value i.
std::string ico_with(const std::vector<int>& widths) {
    std::string out;
    auto put = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    put(0, 2);
    put(1, 2);
    put(static_cast<std::uint32_t>(widths.size()), 2);
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(widths.size());
    for (std::size_t i = 0; i < widths.size(); ++i) {
        put(static_cast<std::uint32_t>(widths[i]), 1);
        put(static_cast<std::uint32_t>(widths[i]), 1);
        put(0, 2);
        put(1, 2);
        put(32, 2);
        put(static_cast<std::uint32_t>(i + 1), 4);
        put(offset, 4);
        offset += static_cast<std::uint32_t>(i + 1);
    }
    for (std::size_t i = 0; i < widths.size(); ++i) out.append(i + 1, static_cast<char>(i));
    return out;
}

TEST(IcoEntry, TheNarrowestWideEnoughElseTheWidest) {
    const std::string nine = ico_with({16, 20, 24, 32, 40, 48, 64, 128, 0});
    struct Case {
        int target;
        std::uint32_t width;
    };
    for (const Case c : {Case{16, 16}, Case{20, 20}, Case{24, 24}, Case{36, 40}, Case{257, 256}, Case{300, 256},
                         Case{1, 16}}) {
        auto image = choose_ico_entry(nine, c.target);
        ASSERT_TRUE(image) << c.target;
        EXPECT_EQ(image->width, c.width) << c.target;
        EXPECT_EQ(image->height, c.width) << c.target;
    }
    // Of equals: the first wide enough, the last of the widest.
    auto first = choose_ico_entry(ico_with({32, 32, 16}), 20);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->bytes, std::vector<std::uint8_t>(1, 0));
    auto last = choose_ico_entry(ico_with({32, 32, 16}), 64);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->bytes, std::vector<std::uint8_t>(2, 1));
}

TEST(IcoEntry, MalformedFilesGiveNothing) {
    std::string truncated = ico_with({16, 32});
    truncated.pop_back();
    std::string wrong_type = ico_with({16});
    wrong_type[2] = 2;  // a cursor file
    for (const std::string& bad : {std::string(), std::string("\0\0\1\0\0\0", 6), truncated, wrong_type}) {
        EXPECT_FALSE(choose_ico_entry(bad, 32));  // the 32-pixel entry lost its last byte
    }
}

}  // namespace
}  // namespace vl::shell
