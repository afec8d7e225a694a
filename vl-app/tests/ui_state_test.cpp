#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "vl-app/src/settings_file.h"
#include "vl-app/src/ui/setting.h"
#include "vl-app/src/ui/state.h"
#include "vl-app/src/version.h"
#include "vl-app/tests/ui_fixture.h"

namespace vl::test {
namespace {

using vl::Json;

std::string compact(const Json& j) { return j.dump(); }

void set_login(UiApp& u, Json view, std::optional<std::chrono::seconds> expires, std::optional<std::chrono::seconds> resend) {
    auto a = app::lock_account(*u.app->account);
    a->login_view = std::move(view);
    a->expires_at = expires ? std::optional(u.now + *expires) : std::nullopt;
    a->resend_at = resend ? std::optional(u.now + *resend) : std::nullopt;
}

TEST(UiState, GoldenDocument) {
    UiApp u;
    u.desktop.advance(3725s);  // 1 h 2 min 5 s
    u.app->settings.account.device_key = "dpapi:clear";
    u.app->settings.skip_apps = {"cmd.exe", "keepass.exe"};
    set_login(u, Json{{"step", "code"}, {"session", "s-123"}, {"door", "email"}, {"expiresIn", 999}}, 90s, -5s);
    u.now += 500ms;  // truncated: 89 and 0
    app::lock_account(*u.app->account)->account_record =
        Json{{"ok", true}, {"account", {{"door", "email"}, {"masked", "a***@example.com"}}}};
    Json doc = app::build_ui_state(*u.app);
    ASSERT_EQ(doc["ver"], std::string(app::kAppVersion));
    doc["ver"] = "V";
    const std::string golden =
        R"({"account":{"door":"email","loaded":1,"masked":"a***@example.com","signed":1},"capital":1,)"
        R"("dataHome":"D:/Users/u/Velmora","features":{"account":1,"dictation":1,"notes":1,"proof":1,"startup":1,)"
        R"("store":0,"translate":1,"update":1,"voiceLog":1},"keys":KEYS,"lang":"ru","layout":1,"level":"medium",)"
        R"("login":{"door":"email","expiresIn":89,"resendIn":0,"step":"code"},"personalCount":0,)"
        R"("pro":{"enabled":0},"proof":{"enabled":1,"hotkeyOk":1},"skipApps":["cmd.exe","keepass.exe"],)"
        R"("startup":0,"status":{"dicts":1,"mode":"idle","uptime":"1 ч 2 мин"},"theme":"dark",)"
        R"("tr":{"enabled":1,"hotkeyOk":1,"langs":LANGS,"target":"en"},"trayPin":"","typos":1,"typosReady":1,)"
        R"("update":null,"ver":"V","voice":{"enabled":1,"hotkeyOk":1,"lang":"ru","last":"","mode":"push_to_talk",)"
        R"("sound":"modern","space":0}})";
    const std::string langs =
        R"([["en","English"],["ru","Русский"],["ar","العربية"],["uz","O‘zbek"],["tr","Türkçe"],["hi","हिन्दी"],)"
        R"(["ur","اردو"],["de","Deutsch"],["fr","Français"],["es","Español"],["it","Italiano"],["pt","Português"],)"
        R"(["zh","中文"],["tl","Filipino"],["uk","Українська"],["kk","Қазақша"]])";
    // The hotkeys' shape is checked here; their texts are the keymap's own.
    const Json keys = doc["keys"];
    ASSERT_EQ(keys["actions"].size(), 6u);
    const char* ids[] = {"dictate", "note", "translate", "proofread", "fix_word", "toggle_correction"};
    for (std::size_t i = 0; i < 6; ++i) {
        const Json& a = keys["actions"][i];
        EXPECT_EQ(a["id"], ids[i]);
        EXPECT_TRUE(a["held"].is_boolean());
        EXPECT_EQ(a["held"].get<bool>(), i < 2);
        EXPECT_EQ(a["isDefault"], true);
        ASSERT_FALSE(a["presets"].empty());
        int defaults = 0;
        for (const Json& p : a["presets"]) {
            EXPECT_TRUE(p["isDefault"].is_boolean());
            defaults += p["isDefault"].get<bool>();
            EXPECT_FALSE(p["label"].get<std::string>().empty());
        }
        EXPECT_LE(defaults, 1);
    }
    EXPECT_TRUE(keys["result"].is_null());
    EXPECT_NE(keys["fixed"]["caps"], "");
    EXPECT_NE(keys["fixed"]["undoText"], "");
    std::string expected = golden;
    expected.replace(expected.find("KEYS"), 4, compact(keys));
    expected.replace(expected.find("LANGS"), 5, langs);
    EXPECT_EQ(compact(doc), expected);
    EXPECT_EQ(compact(doc).find("s-123"), std::string::npos);
}

TEST(UiState, Variations) {
    struct Case {
        const char* name;
        std::function<void(UiApp&)> arrange;
        const char* pointer;  // JSON pointer into the document
        Json want;
    } cases[] = {
        {"59 s en", [](UiApp& u) { u.app->settings.lang = "en"; u.desktop.advance(59s); }, "/status/uptime", "0 min"},
        {"3600 s en", [](UiApp& u) { u.app->settings.lang = "en"; u.desktop.advance(3600s); }, "/status/uptime",
         "1 h 0 min"},
        {"7199 s en", [](UiApp& u) { u.app->settings.lang = "en"; u.desktop.advance(7199s); }, "/status/uptime",
         "1 h 59 min"},
        {"7199 s ru", [](UiApp& u) { u.desktop.advance(7199s); }, "/status/uptime", "1 ч 59 мин"},
        {"EN is not en", [](UiApp& u) { u.app->settings.lang = "EN"; u.desktop.advance(59s); }, "/status/uptime",
         "0 мин"},
        {"deadline 10 s past", [](UiApp& u) { set_login(u, Json{{"step", "code"}}, -10s, std::nullopt); },
         "/login", Json{{"expiresIn", 0}, {"step", "code"}}},
        {"no deadline", [](UiApp& u) { set_login(u, Json{{"step", "code"}}, std::nullopt, std::nullopt); }, "/login",
         Json{{"step", "code"}}},
        {"no view", [](UiApp&) {}, "/login", 0},
        {"no view pin", [](UiApp&) {}, "/trayPin", ""},
        {"step not done", [](UiApp& u) { set_login(u, Json{{"step", "code"}}, std::nullopt, std::nullopt); },
         "/trayPin", ""},
        {"done promoted",
         [](UiApp& u) { set_login(u, Json{{"step", "done"}, {"pinFailed", 1}}, std::nullopt, std::nullopt); },
         "/trayPin", "shown"},
        {"done hidden",
         [](UiApp& u) {
             u.tray_state = 1;
             set_login(u, Json{{"step", "done"}}, std::nullopt, std::nullopt);
         },
         "/trayPin", "hidden"},
        {"done hidden pin failed",
         [](UiApp& u) {
             u.tray_state = 1;
             set_login(u, Json{{"step", "done"}, {"pinFailed", nullptr}}, std::nullopt, std::nullopt);
         },
         "/trayPin", "manual"},
        {"done unknown",
         [](UiApp& u) {
             u.tray_state = 2;
             set_login(u, Json{{"step", "done"}}, std::nullopt, std::nullopt);
         },
         "/trayPin", "manual"},
        {"done no exe",
         [](UiApp& u) {
             u.app->services.exe_path = [] { return std::optional<std::string>(); };
             set_login(u, Json{{"step", "done"}}, std::nullopt, std::nullopt);
         },
         "/trayPin", "manual"},
        {"signed out", [](UiApp&) {}, "/account", Json{{"loaded", 0}, {"signed", 0}}},
        {"key unreadable", [](UiApp& u) { u.app->settings.account.device_key = "garbage"; }, "/account",
         Json{{"loaded", 0}, {"signed", 0}}},
        {"record without entries",
         [](UiApp& u) { app::lock_account(*u.app->account)->account_record = Json{{"ok", 1}}; }, "/account",
         Json{{"door", nullptr}, {"loaded", 1}, {"masked", nullptr}, {"signed", 0}}},
        {"packaged", [](UiApp& u) { u.packaged = true; }, "/features/store", 1},
        {"packaged update", [](UiApp& u) { u.packaged = true; }, "/features/update", 0},
        {"not installed", [](UiApp& u) { u.installed = false; }, "/features/startup", 0},
        {"autostart on", [](UiApp& u) { u.autostart = true; }, "/startup", 1},
        {"update null", [](UiApp&) {}, "/update", nullptr},
        {"update copied", [](UiApp& u) { u.app->update_state = Json{{"state", "ready"}}; }, "/update",
         Json{{"state", "ready"}}},
        {"result null", [](UiApp&) {}, "/keys/result", nullptr},
        {"switch is a number", [](UiApp& u) { u.app->settings.layout = false; }, "/layout", 0},
    };
    for (const Case& c : cases) {
        UiApp u(false);
        c.arrange(u);
        const Json doc = app::build_ui_state(*u.app);
        EXPECT_EQ(doc.at(Json::json_pointer(c.pointer)), c.want) << c.name;
        EXPECT_EQ(doc.size(), 23u) << c.name;
    }
}

TEST(UiState, TargetsInOrderAndNothingWithoutWindows) {
    UiApp u;
    app::push_ui_state(*u.app);
    EXPECT_EQ(u.ui_emits(), 0u);
    u.open("panel");
    app::push_ui_state(*u.app);
    ASSERT_EQ(u.ui_emits(), 1u);
    EXPECT_EQ(u.payloads("panel").size(), 1u);
    u.open("settings");
    app::push_ui_state(*u.app);
    auto emits = u.sim->emits();
    ASSERT_EQ(emits.size(), 3u);
    EXPECT_EQ(emits[1].label, "settings");
    EXPECT_EQ(emits[2].label, "panel");
    EXPECT_EQ(emits[1].payload, emits[2].payload);
    const Json msg = Json::parse(emits[1].payload);
    EXPECT_EQ(msg["op"], "state");
    EXPECT_EQ(msg["state"].size(), 23u);
}

// Pushes from two threads while settings change: without one lock over build and emit, an
// older document could land last. After every round each page holds the newest state.
TEST(UiState, LastDocumentEachPageGotIsTheNewest) {
    UiApp u;
    u.open("settings");
    u.open("panel");
    constexpr int kRounds = 50;
    for (int round = 0; round < kRounds; ++round) {
        std::thread a([&] {
            app::set_setting(*u.app, "layout", round % 2 ? "1" : "0");
            app::push_ui_state(*u.app);
        });
        std::thread b([&] {
            app::set_setting(*u.app, "typos", round % 3 ? "1" : "0");
            app::push_ui_state(*u.app);
        });
        a.join();
        b.join();
        const std::string fresh = Json{{"op", "state"}, {"state", app::build_ui_state(*u.app)}}.dump();
        ASSERT_EQ(u.payloads("settings").back(), fresh) << round;
        ASSERT_EQ(u.payloads("panel").back(), fresh) << round;
    }
}

}  // namespace
}  // namespace vl::test
