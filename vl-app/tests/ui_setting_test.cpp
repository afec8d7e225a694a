#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vl-app/src/settings_file.h"
#include "vl-app/src/ui/setting.h"
#include "vl-app/src/ui/state.h"
#include "vl-app/tests/ui_fixture.h"

namespace vl::test {
namespace {

std::string file_of(UiApp& u) { return ui_read(u.home.path() / "velmora4.json"); }
std::string log_of(UiApp& u) { return ui_read(u.home.path() / "correction.log"); }

// Every accepted key rewrites the file and hands options and chords to the runtime, in
// that order; a refused one leaves everything alone and logs one line.
TEST(SetSetting, Table) {
    struct Case {
        const char* key;
        const char* value;
        std::function<bool(const Settings&)> field;  // holds after the call
        std::vector<std::string> extra_calls;        // besides "options …" and "hotkeys"
        bool accepted = true;
        std::string options = "01010101";
        bool tray = false;
    } cases[] = {
        {"layout", "1", [](const Settings& s) { return s.layout; }, {}},
        {"layout", "0", [](const Settings& s) { return !s.layout; }, {}, true, "01010100"},
        {"layout", "", [](const Settings& s) { return !s.layout; }, {}, true, "01010100"},
        {"layout", "true", [](const Settings& s) { return !s.layout; }, {}, true, "01010100"},
        {"layout", "1 ", [](const Settings& s) { return !s.layout; }, {}, true, "01010100"},
        {"capital", "0", [](const Settings& s) { return !s.capital; }, {}, true, "01000101"},
        {"correction.level", "max", [](const Settings& s) { return s.level == "max"; }, {}, true, "02010101"},
        {"correction.level", "light", [](const Settings& s) { return s.level == "light"; }, {}, true, "00010101"},
        {"correction.level", "MAX", [](const Settings& s) { return s.level == "medium"; }, {}, false},
        {"ui.lang", "EN", [](const Settings& s) { return s.lang == "ru"; }, {}, false},
        {"ui.lang", "en", [](const Settings& s) { return s.lang == "en"; }, {}, true, "01010101", true},
        {"ui.theme", "light", [](const Settings& s) { return s.theme == "light"; }, {}},
        {"skip.add", "  CMD.EXE ", [](const Settings& s) { return s.skip_apps == default_settings().skip_apps; },
         {"skip*"}},
        {"skip.add", " \u3000 ", [](const Settings& s) { return s.skip_apps == default_settings().skip_apps; },
         {"skip*"}},
        {"skip.add", " Фото.EXE", [](const Settings& s) { return s.skip_apps.back() == "фото.exe"; }, {"skip*"}},
        {"skip.remove", "CMD.exe", [](const Settings& s) { return s.skip_apps == default_settings().skip_apps; },
         {"skip*"}},
        {"skip.remove", "cmd.exe",
         [](const Settings& s) { return std::find(s.skip_apps.begin(), s.skip_apps.end(), "cmd.exe") == s.skip_apps.end(); },
         {"skip*"}},
        {"tr.target", "xx", [](const Settings& s) { return s.translate.target == "en"; }, {}, false},
        {"tr.target", "de", [](const Settings& s) { return s.translate.target == "de"; }, {}, true, "01010101", true},
        {"voice.enabled", "0", [](const Settings& s) { return !s.voice.enabled; }, {}, true, "01010101", true},
        {"pro.enabled", "1", [](const Settings& s) { return s.pro.enabled; }, {"pro 1"}},
        {"voice.mode", "toggle", [](const Settings& s) { return s.voice.mode == "toggle"; }, {}},
        {"voice.sound", "beep", [](const Settings& s) { return s.voice.sound == "modern"; }, {}, false},
        {"startup", "1", [](const Settings&) { return true; }, {"autostart 1"}},
        {"diagnostics", "1", [](const Settings& s) { return !s.diagnostics; }, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        UiApp u;
        u.build_tray();
        const void* menu = u.tray_menu();
        const std::string before = file_of(u);
        app::set_setting(*u.app, c.key, c.value);
        // The menu shows the language, the translation target and the dictation items.
        EXPECT_EQ(u.tray_menu() != menu, c.tray);
        EXPECT_TRUE(c.field(u.app->settings_copy()));
        const auto calls = u.take_calls();
        const std::string log = log_of(u);
        if (!c.accepted) {
            EXPECT_TRUE(calls.empty());
            EXPECT_EQ(file_of(u), before);
            EXPECT_NE(log.find("ui_unknown_setting"), std::string::npos);
            continue;
        }
        EXPECT_EQ(log.find("ui_unknown_setting"), std::string::npos);
        EXPECT_EQ(load_settings(u.home.path(), u.app->services.settings).settings, u.app->settings_copy());
        std::vector<std::string> want;
        for (const auto& e : c.extra_calls)
            if (e != "skip*" && e.rfind("pro", 0) != 0) want.push_back(e);
        if (std::find(c.extra_calls.begin(), c.extra_calls.end(), "skip*") != c.extra_calls.end()) {
            std::string line = "skip";
            for (const auto& a : u.app->settings_copy().skip_apps) line += " " + a;
            want.push_back(line);
        }
        want.push_back("options " + c.options);
        want.push_back("hotkeys");
        for (const auto& e : c.extra_calls)
            if (e.rfind("pro", 0) == 0) want.push_back(e);
        EXPECT_EQ(calls, want);
    }
}

TEST(SetSetting, VoiceOffUnsetsTheDictationChords) {
    UiApp u;
    app::set_setting(*u.app, "voice.enabled", "0");
    std::shared_lock lock(u.runtime->hotkeys_lock);
    EXPECT_EQ(u.runtime->hotkeys, hotkeys_from_settings(u.app->settings_copy()));
}

TEST(SetSetting, StartupOutsideAnInstalledBuildIsRefused) {
    UiApp u;
    u.installed = false;
    app::set_setting(*u.app, "startup", "1");
    EXPECT_TRUE(u.take_calls().empty());
    EXPECT_NE(log_of(u).find("ui_unknown_setting"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(u.home.path() / "velmora4.json"));
}

TEST(SetSetting, StartupDisabledByTheUserOpensTheStartupPage) {
    UiApp u;
    u.autostart_error = "startup_disabled_by_user";
    app::set_setting(*u.app, "startup", "1");
    const auto calls = u.take_calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], "autostart 1");
    EXPECT_EQ(calls[1], "open ms-settings:startupapps");
    EXPECT_NE(log_of(u).find("startup_disabled_by_user"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(u.home.path() / "velmora4.json"));
    EXPECT_EQ(app::build_ui_state(*u.app)["startup"], 0);
}

// Start with Windows may wait on the system: the settings must stay readable meanwhile.
TEST(SetSetting, StartupIsSwitchedWithTheSettingsLockFree) {
    UiApp u;
    bool lock_was_free = false;
    u.app->services.set_autostart = [&](bool) {
        lock_was_free = u.app->settings_lock.try_lock();
        if (lock_was_free) u.app->settings_lock.unlock();
        return std::string();
    };
    app::set_setting(*u.app, "startup", "1");
    EXPECT_TRUE(lock_was_free);
}

TEST(RejectDeviceKey, OnlyTheKeyTheRequestUsed) {
    UiApp u;
    u.open("settings");
    u.app->settings.account.device_key = "dpapi:new";
    app::lock_account(*u.app->account)->account_record = Json{{"account", {{"door", "email"}}}};
    EXPECT_FALSE(app::reject_device_key(*u.app, "dpapi:old"));  // answers a key signed out since
    EXPECT_EQ(u.app->settings_copy().account.device_key, "dpapi:new");
    EXPECT_EQ(u.ui_emits(), 0u);
    EXPECT_TRUE(app::reject_device_key(*u.app, "dpapi:new"));
    EXPECT_EQ(u.app->settings_copy().account.device_key, "");
    const auto pushed = u.payloads("settings");
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(Json::parse(pushed[0])["state"]["account"], (Json{{"loaded", 0}, {"signed", 0}}));
    EXPECT_EQ(ui_read(u.home.path() / "velmora4.json").find("dpapi:new"), std::string::npos);
}

}  // namespace
}  // namespace vl::test
