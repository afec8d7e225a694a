#include "vl-app/src/asset_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace {

using vl::app::AssetTable;

const int kIconPx[] = {20, 24, 25, 30, 32, 36, 40, 48, 64, 80, 96, 128};
const char* const kIcons[] = {"abc",   "bust", "capital", "carpet",   "check", "chest", "coins",
                              "compass", "exit", "folder",  "gear",     "globe", "google", "info",
                              "keyboard", "lamp", "mail",   "note",     "quill", "whatsapp"};

std::set<std::string> expected_keys() {
    std::set<std::string> keys = {"/index.html", "/panel.html", "/pill.html", "/result.html", "/app.js",
                                  "/app.css",    "/fonts.css",  "/notes-date.js", "/qrcode.js",
                                  "/img/genie.png", "/img/bust.png"};
    for (const char* subset : {"latin", "cyrillic"}) {
        for (int w : {400, 600, 700}) keys.insert("/fonts/Nunito-" + std::to_string(w) + "-" + subset + ".woff2");
        for (int w : {500, 700}) keys.insert("/fonts/JetBrainsMono-" + std::to_string(w) + "-" + subset + ".woff2");
    }
    for (const char* name : kIcons) {
        for (int px : kIconPx) {
            keys.insert("/img/icons/" + std::string(name) + "-" + std::to_string(px) + ".png");
            keys.insert("/img/icons/light/" + std::string(name) + "-" + std::to_string(px) + ".png");
        }
    }
    for (int px : {16, 20, 24, 32}) keys.insert("/img/brand/keycap-" + std::to_string(px) + ".png");
    for (int px : {20, 24, 25, 30, 32, 36, 40, 48, 96, 192}) keys.insert("/img/brand/peek-" + std::to_string(px) + ".png");
    return keys;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return {std::istreambuf_iterator<char>(in), {}};
}

std::uint32_t be32(const std::string& s, std::size_t at) {
    return std::uint32_t(std::uint8_t(s[at])) << 24 | std::uint32_t(std::uint8_t(s[at + 1])) << 16 |
           std::uint32_t(std::uint8_t(s[at + 2])) << 8 | std::uint8_t(s[at + 3]);
}

TEST(AssetTable, HoldsExactlyTheFilesOfEveryFamily) {
    const AssetTable table = vl::app::embedded_assets();
    std::set<std::string> keys;
    for (const auto& e : table.entries()) keys.emplace(e.key);
    EXPECT_EQ(table.size(), 515u);
    EXPECT_EQ(keys, expected_keys());
}

TEST(AssetTable, EveryKeyGivesItsFilesBytes) {
    const AssetTable table = vl::app::embedded_assets();
    for (const auto& e : table.entries()) {
        auto got = table.get(e.key);
        ASSERT_TRUE(got) << e.key;
        EXPECT_TRUE(*got == read_file(VL_SOURCE_DIR "/ui" + std::string(e.key))) << e.key;
    }
}

TEST(AssetTable, OneFontFileIsStoredOnce) {
    const AssetTable table = vl::app::embedded_assets();
    auto data = [&](const char* key) { return table.stream(key).value().data(); };
    EXPECT_EQ(data("/fonts/Nunito-400-latin.woff2"), data("/fonts/Nunito-600-latin.woff2"));
    EXPECT_EQ(data("/fonts/Nunito-400-latin.woff2"), data("/fonts/Nunito-700-latin.woff2"));
    EXPECT_EQ(data("/fonts/Nunito-400-cyrillic.woff2"), data("/fonts/Nunito-700-cyrillic.woff2"));
    EXPECT_EQ(data("/fonts/JetBrainsMono-500-latin.woff2"), data("/fonts/JetBrainsMono-700-latin.woff2"));
    EXPECT_NE(data("/fonts/Nunito-400-latin.woff2"), data("/fonts/Nunito-400-cyrillic.woff2"));
    EXPECT_EQ(table.get("/fonts/Nunito-400-latin.woff2"), table.get("/fonts/Nunito-700-latin.woff2"));
}

TEST(AssetTable, OnlyTheExactKeyIsFound) {
    const AssetTable table = vl::app::embedded_assets();
    ASSERT_TRUE(table.get("/index.html"));
    ASSERT_TRUE(table.get("/img/icons/abc-20.png"));
    for (const char* key : {"/Index.html", "index.html", "/img/icons/abc-20.PNG", "", "/", "/index.html/",
                            "/index.htm", "//index.html", "/./index.html", "/img/icons/abc-21.png"}) {
        EXPECT_FALSE(table.get(key)) << key;
        EXPECT_FALSE(table.stream(key)) << key;
    }
    EXPECT_FALSE(table.get(std::string_view("/index.html\0", 12)));
}

TEST(AssetTable, DamagedStreamsGiveNothing) {
    const std::string good(vl::app::embedded_assets().stream("/app.css").value());
    const std::string stored(vl::app::embedded_assets().stream("/img/genie.png").value());
    const AssetTable table = AssetTable::from_streams({
        {"/good", good},
        {"/stored", stored},
        {"/short", good.substr(0, good.size() - 1)},
        {"/half", stored.substr(0, stored.size() / 2)},
        {"/trailing", good + "x"},
        {"/trailing-stream", good + good},
        {"/garbage", "not a brotli stream at all"},
        {"/empty", ""},
    });
    EXPECT_EQ(table.get("/good"), vl::app::embedded_assets().get("/app.css"));
    EXPECT_EQ(table.get("/stored"), vl::app::embedded_assets().get("/img/genie.png"));
    for (const char* key : {"/short", "/half", "/trailing", "/trailing-stream", "/garbage", "/empty"})
        EXPECT_FALSE(table.get(key)) << key;
    EXPECT_THROW(AssetTable::from_streams({{"/a", good}, {"/a", good}}), std::invalid_argument);
}

TEST(AssetTable, EachCallDecodesIntoItsOwnBuffer) {
    const AssetTable table = vl::app::embedded_assets();
    auto a = table.get("/fonts.css");
    auto b = table.get("/fonts.css");
    ASSERT_TRUE(a && b);
    a->assign("changed");
    EXPECT_EQ(*b, read_file(VL_SOURCE_DIR "/ui/fonts.css"));
}

// What the pages load by relative URL from the root resolves to a key.
TEST(AssetTable, EveryReferenceBetweenThePagesFilesIsAKey) {
    const AssetTable table = vl::app::embedded_assets();
    int refs = 0;
    for (const char* file : {"/fonts.css", "/index.html", "/panel.html", "/pill.html", "/result.html"}) {
        const std::string text = table.get(file).value();
        for (const char* open : {"url(", "href=\"", "src=\""}) {
            for (std::size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
                const std::size_t from = at + std::strlen(open);
                const std::string ref = text.substr(from, text.find_first_of(")\"", from) - from);
                ++refs;
                EXPECT_TRUE(table.get("/" + ref)) << file << " loads " << ref;
            }
        }
    }
    EXPECT_GE(refs, 10 + 2 * 5 + 1 + 1);
}

// Our own pictures: 8-bit RGBA PNG with only IHDR, IDAT and IEND, at the size their
// name or role gives.
TEST(AssetTable, EveryPictureIsAPlainRgbaPngOfItsSize) {
    const AssetTable table = vl::app::embedded_assets();
    int pictures = 0;
    for (const auto& e : table.entries()) {
        const std::string key(e.key);
        if (!key.ends_with(".png")) continue;
        ++pictures;
        const std::string png = table.get(key).value();
        ASSERT_GT(png.size(), 33u) << key;
        ASSERT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n") << key;
        std::vector<std::string> kinds;
        std::size_t at = 8;
        while (at + 12 <= png.size()) {
            const std::uint32_t length = be32(png, at);
            kinds.push_back(png.substr(at + 4, 4));
            if (kinds.size() == 1) {
                ASSERT_EQ(length, 13u) << key;
                const std::uint32_t w = be32(png, at + 8), h = be32(png, at + 12);
                EXPECT_EQ(png[at + 16], 8) << key << ": bit depth";
                EXPECT_EQ(png[at + 17], 6) << key << ": colour type";
                const std::size_t dash = key.rfind('-');
                if (dash != std::string::npos) {
                    const unsigned long px = std::stoul(key.substr(dash + 1));
                    EXPECT_EQ(w, px) << key;
                    EXPECT_EQ(h, px) << key;
                } else if (key == "/img/genie.png") {
                    EXPECT_EQ(w * 1000 + h, 174u * 1000 + 448) << key;
                } else {
                    EXPECT_EQ(w * 1000 + h, 128u * 1000 + 182) << key;
                }
            }
            at += 12 + length;
        }
        EXPECT_EQ(at, png.size()) << key;
        ASSERT_GE(kinds.size(), 3u) << key;
        EXPECT_EQ(kinds.front(), "IHDR") << key;
        EXPECT_EQ(kinds.back(), "IEND") << key;
        for (std::size_t i = 1; i + 1 < kinds.size(); ++i) EXPECT_EQ(kinds[i], "IDAT") << key;
    }
    EXPECT_EQ(pictures, 496);
}

}  // namespace
