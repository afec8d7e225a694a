#include "vl-app/src/app_context.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vl::app::build_context;
using vl::app::command_allowed;

TEST(AppContext, CarriesTheIdentityAndTheTableItWasGiven) {
    const auto c = build_context(vl::app::AssetTable::from_streams({{"/x", std::string("\x3b", 1)}}), "bridge();");
    EXPECT_EQ(c.manifest.product_name, "Velmora");
    EXPECT_EQ(c.manifest.version, "4.0.40");
    EXPECT_EQ(c.manifest.identifier, "systems.dunmore.velmora");
    EXPECT_EQ(c.manifest.frontend_dist, "../../ui");
    EXPECT_FALSE(c.manifest.dev_url);
    EXPECT_FALSE(c.manifest.csp);
    EXPECT_TRUE(c.manifest.global_script_object);
    EXPECT_EQ(c.package.name, "Velmora");
    EXPECT_EQ(c.package.package_name, "vl-app");
    EXPECT_EQ(c.package.version, (vl::app::SemVersion{4, 0, 40, "", ""}));
    EXPECT_EQ(c.assets.size(), 1u);
    EXPECT_EQ(c.assets.get("/x"), std::string());
    EXPECT_EQ(c.page_scripts, std::vector<std::string>{"bridge();"});
    // Subscribing and its undoing are the only built-in operations, for the four windows.
    ASSERT_EQ(c.access.allowed.size(), 2u);
    for (const auto& [op, grants] : c.access.allowed) {
        ASSERT_EQ(grants.size(), 1u) << op;
        EXPECT_EQ(grants[0].windows, (std::vector<std::string>{"panel", "pill", "result", "settings"}));
        EXPECT_TRUE(grants[0].own_content_only);
    }
#ifndef _WIN32
    EXPECT_FALSE(c.default_window_icon);
#endif
}

TEST(AppContext, DecidesPageCommands) {
    const auto access = build_context({}).access;
    struct Case {
        const char* command;
        const char* label;
        bool own;
        bool allowed;
    } cases[] = {
        // Own commands are not split by window.
        {"ui_send", "pill", true, true},
        {"result_close", "settings", true, true},
        {"pill_act", "result", true, true},
        {"result_data", "panel", true, true},
        // A window with another label showing own content: own commands yes, events no.
        {"ui_send", "about", true, true},
        {"listen", "about", true, false},
        {"unlisten", "about", true, false},
        // Labels are matched whole and with letter case.
        {"listen", "settings", true, true},
        {"unlisten", "pill", true, true},
        {"listen", "Settings", true, false},
        {"listen", "settings2", true, false},
        {"listen", "pil", true, false},
        {"listen", "", true, false},
        // Outside content gets nothing, own commands included.
        {"ui_send", "settings", false, false},
        {"pill_size", "pill", false, false},
        {"listen", "settings", false, false},
        // Commands nobody granted, and near misses of the own ones.
        {"window.close", "settings", true, false},
        {"emit", "settings", true, false},
        {"UI_SEND", "settings", true, false},
        {"ui_send ", "settings", true, false},
        {"", "settings", true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(command_allowed(access, c.command, c.label, c.own), c.allowed)
            << c.command << " from " << c.label << (c.own ? " (own)" : " (outside)");
}

}  // namespace
