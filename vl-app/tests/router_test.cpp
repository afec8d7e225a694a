// The page commands, the router of page messages and the windows made on demand, on the
// simulated shell with the whole application set up.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "vl-app/src/pages.h"
#include "vl-app/src/settings_file.h"
#include "vl-app/src/startup.h"
#include "vl-app/tests/app_fixture.h"
#include "vl-net/src/net.h"
#include "vl-win/src/runtime_ops.h"

namespace vl::test {
namespace {

namespace fs = std::filesystem;

struct Pages : AppOnSim {
    // No periodic state push in the middle of a message's answers.
    Pages() { services.limits.ui_refresh = std::chrono::hours(1); }
    shell::CommandResult call(const std::string& label, const std::string& cmd, const Json& args) {
        shell::CommandResult r;
        EXPECT_TRUE(shell->post_and_wait([&] { r = app::handle_command(*shell, label, cmd, args.dump()); }));
        return r;
    }
    void send(const std::string& label, const std::string& msg) {
        EXPECT_TRUE(call(label, "ui_send", Json{{"msg", msg}}).ok) << msg;
    }
    // Emits from index `from` on, as "label event op".
    std::vector<std::string> ui_since(std::size_t from) {
        std::vector<std::string> out;
        auto all = sim->emits();
        for (std::size_t i = from; i < all.size(); ++i) {
            const Json p = Json::parse(all[i].payload, nullptr, false);
            std::string op = p.is_object() && p.contains("op") ? p["op"].get<std::string>() : all[i].payload;
            if (op == "section") op += ":" + p["section"].get<std::string>();
            if (op == "notes") op += ":" + p["open"].get<std::string>();
            out.push_back(all[i].label + " " + all[i].event + " " + op);
        }
        return out;
    }
    std::size_t mark() { return sim->emits().size(); }
    bool open_settings() {
        app::show_settings_window(*shell);
        // The listener is set by the creation thread right after the build.
        return eventually([&] { return sim->window("settings").has_value(); }) &&
               (std::this_thread::sleep_for(50ms), true);
    }
    std::size_t count_in_log(const std::string& what) {
        const std::string log = read_text(this->log());
        std::size_t n = 0;
        for (auto at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
        return n;
    }
};

using Emits = std::vector<std::string>;

TEST(Router, MessagesTheirLogLinesLabelsAndPushes) {
    Pages p;
    ASSERT_TRUE(p.start());
    ASSERT_TRUE(p.open_settings());
    struct Case {
        std::string msg, log, label;
        Emits emits;
    } cases[] = {
        {"{", "ui_bad_message", "", {}},
        {R"({"op":"closeAbout"})", "ui_unknown_op", "ui_closeAbout_", {"settings ui state"}},
        {"[1,2]", "ui_unknown_op", "ui__", {"settings ui state"}},
        {"7", "ui_unknown_op", "ui__", {"settings ui state"}},
        {R"({"op":5,"name":"x"})", "ui_unknown_op", "ui__x", {"settings ui state"}},
        {R"({"op":"action","name":"noSuchThing","value":"1"})", "ui_unknown_action", "ui_action_noSuchThing",
         {"settings ui state"}},
        {R"({"op":"ready","view":"window"})", "", "ui_ready_", {"settings ui state"}},
        {R"({"op":"note","do":"list"})", "", "ui_note_", {"settings ui notes:"}},
        {R"({"op":"note","do":"copy","id":"n1"})", "", "ui_note_", {}},
        {R"({"op":"close"})", "", "ui_close_", {}},
    };
    for (const auto& c : cases) {
        app::set_action_label("");
        const std::size_t from = p.mark();
        const std::size_t logged = c.log.empty() ? 0 : p.count_in_log(c.log);
        p.send("settings", c.msg);
        EXPECT_EQ(p.ui_since(from), c.emits) << c.msg;
        if (!c.log.empty()) EXPECT_EQ(p.count_in_log(c.log), logged + 1) << c.msg;
        EXPECT_EQ(app::action_label(), c.label) << c.msg;
    }
    // A "set" reaches the settings and is followed by the state.
    const std::size_t from = p.mark();
    p.send("settings", R"({"op":"set","key":"typos","value":"0"})");
    EXPECT_EQ(p.ui_since(from), (Emits{"settings ui state"}));
    EXPECT_FALSE(p.app()->settings_copy().typos);
}

TEST(Router, CommandNamesAndArgumentsAreChecked) {
    Pages p;
    ASSERT_TRUE(p.start());
    struct Case {
        std::string cmd;
        Json args;
        bool ok;
    } cases[] = {
        {"ui_send", Json::object(), false},        {"ui_send", Json{{"msg", 5}}, false},
        {"ui_send", Json{{"msg", "{}"}}, true},    {"pill_act", Json::object(), false},
        {"pill_act", Json{{"act", "x"}}, true},    {"pill_size", Json{{"width", "1"}, {"height", 2}}, false},
        {"pill_size", Json{{"width", 1}}, false},  {"pill_size", Json{{"width", 10}, {"height", 2}}, true},
        {"pill_ready", nullptr, true},             {"result_close", Json::object(), true},
        {"Pill_ready", Json::object(), false},     {"open_file", Json::object(), false},
    };
    for (const auto& c : cases) {
        const auto r = p.call("pill", c.cmd, c.args);
        EXPECT_EQ(r.ok, c.ok) << c.cmd << " " << c.args.dump();
        if (r.ok) EXPECT_EQ(r.value_json, "null") << c.cmd;
    }
}

TEST(Router, ANoteFromThePillOpensOnTheNewSettingsWindow) {
    Pages p;
    ASSERT_TRUE(p.start());
    ASSERT_FALSE(p.sim->window("settings"));
    EXPECT_TRUE(p.call("pill", "pill_act", Json{{"act", "note:n42"}}).ok);
    EXPECT_EQ(app::action_label(), "pill_act");
    ASSERT_TRUE(eventually([&] { return p.sim->window("settings").has_value(); }));
    const std::size_t from = p.mark();
    p.send("settings", R"({"op":"ready","view":"window"})");
    EXPECT_EQ(p.ui_since(from), (Emits{"settings ui section:notes", "settings ui notes:n42", "settings ui state"}));
    // Consumed: a second "ready" gets the state alone.
    const std::size_t again = p.mark();
    p.send("settings", R"({"op":"ready"})");
    EXPECT_EQ(p.ui_since(again), (Emits{"settings ui state"}));
    // With the window open the note opens at once.
    const std::size_t open = p.mark();
    EXPECT_TRUE(p.call("pill", "pill_act", Json{{"act", "note:"}}).ok);
    EXPECT_EQ(p.ui_since(open), (Emits{"settings ui section:notes", "settings ui notes:"}));
}

TEST(Router, APanelReadyFirstLeavesThePendingNoteAndSection) {
    Pages p;
    ASSERT_TRUE(p.start());
    ASSERT_TRUE(p.sim->click_tray("main", shell::TrayEvent::Button::left));
    ASSERT_TRUE(eventually([&] { return p.sim->window("panel") && p.sim->window("panel")->visible; }));
    EXPECT_TRUE(p.call("pill", "pill_act", Json{{"act", "account"}}).ok);
    EXPECT_TRUE(p.call("pill", "pill_act", Json{{"act", "note:n7"}}).ok);
    ASSERT_TRUE(eventually([&] { return p.sim->window("settings").has_value(); }));
    const std::size_t from = p.mark();
    p.send("panel", R"({"op":"ready","view":"window"})");  // a page's "view" is not trusted
    EXPECT_EQ(p.ui_since(from), (Emits{"settings ui state", "panel ui state"}));
    const std::size_t later = p.mark();
    p.send("settings", R"({"op":"ready","view":"window"})");
    EXPECT_EQ(p.ui_since(later), (Emits{"settings ui section:account", "settings ui section:notes",
                                        "settings ui notes:n7", "settings ui state", "panel ui state"}));
}

TEST(Router, PillActionsCompareExactly) {
    Pages p;
    ASSERT_TRUE(p.start());
    const std::size_t from = p.mark();
    for (const char* act : {"Signin", "signin ", "UPDATE", "account ", "Note:n1", "forget:nosuchword", "forget:", ""}) {
        EXPECT_TRUE(p.call("pill", "pill_act", Json{{"act", act}}).ok) << act;
    }
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(p.sim->window("settings"));
    EXPECT_TRUE(p.ui_since(from).empty());
    std::lock_guard lock(p.app()->pending_note_lock);
    EXPECT_FALSE(p.app()->pending_note);
}

TEST(Router, ForgettingAPersonalWordShowsItsNotice) {
    Pages p;
    std::vector<std::string> forgotten;
    p.services.forget_word = [&](win::Runtime&, const std::string& w) {
        forgotten.push_back(w);
        return w == "privet";
    };
    ASSERT_TRUE(p.start());
    const std::size_t from = p.mark();
    EXPECT_TRUE(p.call("pill", "pill_act", Json{{"act", "forget:kak"}}).ok);
    EXPECT_TRUE(p.call("pill", "pill_act", Json{{"act", "forget:privet"}}).ok);
    EXPECT_EQ(forgotten, (std::vector<std::string>{"kak", "privet"}));
    ASSERT_TRUE(eventually([&] { return !p.ui_since(from).empty(); }));
    auto emits = p.sim->emits();
    const Json notice = Json::parse(emits.back().payload);
    EXPECT_EQ(emits.back().label, "pill");
    EXPECT_EQ(notice["kind"], "info");
    EXPECT_NE(notice["text"].get<std::string>().find("privet"), std::string::npos);
    EXPECT_TRUE(notice["act"].is_null());
}

TEST(Router, PillSizeResizesOnlyForUsableSizes) {
    Pages p;
    ASSERT_TRUE(p.start());
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        double w, h;
        bool resized;
    } cases[] = {
        {180.2, 36, true}, {0, 36, false}, {-5, 36, false}, {180, 32768, false},
        {32767, 20, true}, {120, 1e-3, true},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(p.shell->post_and_wait([&] {
            (void)p.shell->window("pill")->set_inner_size(shell::Size{1, 1});
            EXPECT_TRUE(app::handle_command(*p.shell, "pill", "pill_size",
                                            Json{{"width", c.w}, {"height", c.h}}.dump()).ok);
        }));
        EXPECT_EQ(p.sim->window("pill")->outer != (shell::Size{1, 1}), c.resized) << c.w << "x" << c.h;
    }
    // NaN and infinity cannot travel as JSON numbers; the command refuses what is not one.
    EXPECT_FALSE(p.call("pill", "pill_size", Json{{"width", nan}, {"height", inf}}).ok);
}

TEST(Results, DataBeforeAndAfterAResult) {
    Pages p;
    ASSERT_TRUE(p.start());
    auto data = Json::parse(p.call("result", "result_data", nullptr).value_json);
    EXPECT_EQ(data["title"], "");
    EXPECT_EQ(data["text"], "");
    EXPECT_EQ(data["theme"], "dark");
    EXPECT_FALSE(data["copy"].get<std::string>().empty());
    EXPECT_FALSE(data["close"].get<std::string>().empty());
    EXPECT_EQ(data.size(), 7u);

    app::show_result(*p.shell, "Title", "Lead", "Text one");
    ASSERT_TRUE(eventually([&] { return p.sim->window("result").has_value(); }));
    auto w = *p.sim->window("result");
    EXPECT_EQ(w.attrs.title, "Title");
    EXPECT_TRUE(w.attrs.always_on_top);
    EXPECT_FALSE(w.attrs.focused);
    EXPECT_TRUE(w.attrs.centered);
    EXPECT_TRUE(w.attrs.resizable);
    EXPECT_EQ(w.attrs.width, 540);
    EXPECT_EQ(w.attrs.height, 300);

    ASSERT_TRUE(p.sim->minimize("result"));
    const std::size_t from = p.mark();
    app::show_result(*p.shell, "T2", "L2", "Text two");
    EXPECT_EQ(p.ui_since(from), (Emits{"result result null"}));
    EXPECT_EQ(p.sim->windows().size(), 2u);  // the pill and one result window
    data = Json::parse(p.call("result", "result_data", nullptr).value_json);
    EXPECT_EQ(data["text"], "Text two");
    EXPECT_EQ(data["lead"], "L2");
    EXPECT_TRUE(p.call("result", "result_close", nullptr).ok);
    EXPECT_FALSE(p.sim->window("result"));
}

TEST(Windows, AttributesAsBuilt) {
    Pages p;
    Settings s = default_settings();
    s.theme = "light";
    ASSERT_TRUE(save_settings(s, p.home.path()));
    ASSERT_TRUE(p.start());
    ASSERT_TRUE(p.open_settings());
    ASSERT_TRUE(p.sim->click_tray("main", shell::TrayEvent::Button::left));
    // The panel is shown, then focused: two steps of the panel's own thread.
    ASSERT_TRUE(eventually([&] {
        const auto panel = p.sim->window("panel");
        return panel && panel->visible && panel->focused;
    }));
    auto st = *p.sim->window("settings");
    EXPECT_EQ(st.attrs.page, "index.html");
    EXPECT_EQ(st.attrs.title, "Velmora");
    EXPECT_EQ(st.attrs.min_size, (shell::Size{860, 600}));
    EXPECT_TRUE(st.attrs.decorations);
    EXPECT_TRUE(st.attrs.visible && st.attrs.focused && st.attrs.centered);
    EXPECT_FALSE(st.attrs.skip_taskbar || st.attrs.always_on_top);
    EXPECT_EQ(st.attrs.background, (shell::Rgba{241, 241, 238, 255}));
    auto pn = *p.sim->window("panel");
    EXPECT_EQ(pn.attrs.page, "panel.html");
    EXPECT_EQ(pn.attrs.width, 300);
    EXPECT_EQ(pn.attrs.height, 440);
    EXPECT_FALSE(pn.attrs.resizable || pn.attrs.decorations || pn.attrs.visible || pn.attrs.centered);
    EXPECT_EQ(pn.attrs.shadow, true);
    EXPECT_TRUE(pn.attrs.always_on_top && pn.attrs.skip_taskbar);
    EXPECT_TRUE(pn.visible && pn.focused);
    // A later theme change keeps the built window's colour.
    {
        std::lock_guard lock(p.app()->settings_lock);
        p.app()->settings.theme = "dark";
    }
    app::push_ui_state(*p.shell);
    EXPECT_EQ(p.sim->window("settings")->attrs.background, (shell::Rgba{241, 241, 238, 255}));
    // A minimised settings window is restored, not built again.
    ASSERT_TRUE(p.sim->minimize("settings"));
    app::show_settings_window(*p.shell);
    EXPECT_FALSE(p.sim->window("settings")->minimized);
    EXPECT_EQ(p.sim->windows().size(), 3u);
}

TEST(Windows, PanelInsetByScale) {
    struct Case {
        double scale;
        std::int32_t inset;
    } cases[] = {
        {1.0, 12}, {1.5, 18}, {1.1, 13}, {std::nan(""), 0}, {-1.1, -13}, {1e300, 2147483647}, {-1e300, -2147483647 - 1},
    };
    for (const auto& c : cases) EXPECT_EQ(app::panel_inset(c.scale), c.inset) << c.scale;

    Pages p;
    ASSERT_TRUE(p.start());
    ASSERT_TRUE(p.sim->click_tray("main", shell::TrayEvent::Button::left));
    ASSERT_TRUE(eventually([&] { return p.sim->window("panel") && p.sim->window("panel")->visible; }));
    const shell::Size outer = p.sim->window("panel")->outer;
    for (const auto& c : cases) {
        if (std::abs(c.scale) > 10) continue;
        p.sim->set_primary_monitor(shell::Monitor{{0, 0}, {1920, 1080}, {100, 50}, {1820, 990}, c.scale});
        app::place_panel(*p.shell, *p.shell->window("panel"));
        const auto pos = p.sim->window("panel")->position;
        EXPECT_EQ(pos.x, 100 + 1820 - static_cast<std::int32_t>(outer.width) - c.inset) << c.scale;
        EXPECT_EQ(pos.y, 50 + 990 - static_cast<std::int32_t>(outer.height) - c.inset) << c.scale;
    }
    // No primary monitor: the panel stays where it is.
    const auto before = p.sim->window("panel")->position;
    p.sim->set_primary_monitor(std::nullopt);
    app::place_panel(*p.shell, *p.shell->window("panel"));
    EXPECT_EQ(p.sim->window("panel")->position, before);
}

TEST(Windows, TwoQuickRequestsMakeOneWindow) {
    Pages p;
    ASSERT_TRUE(p.start());
    ASSERT_TRUE(p.shell->post_and_wait([&] {
        app::show_settings_window(*p.shell);
        app::open_settings_section(*p.shell, "keys");
        app::show_result(*p.shell, "a", "", "");
        app::show_result(*p.shell, "b", "", "");
    }));
    ASSERT_TRUE(eventually([&] { return p.sim->window("settings") && p.sim->window("result"); }));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(p.sim->windows().size(), 3u);
    EXPECT_EQ(p.count_in_log("_window_failed"), 0u);
    // A failed build is logged and the next request tries again.
    ASSERT_TRUE(p.sim->close_window("settings"));
    p.sim->fail_next_build("settings", "no");
    app::show_settings_window(*p.shell);
    ASSERT_TRUE(eventually([&] { return p.count_in_log("settings_window_failed") == 1; }));
    std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(p.open_settings());
}

TEST(Windows, ClosingSettingsEndsACaptureAndAFinishedSignIn) {
    for (const std::string step : {"code", "done"}) {
        Pages p;
        ASSERT_TRUE(p.start());
        ASSERT_TRUE(p.open_settings());
        win::pause_correction(*p.runtime, true);
        {
            std::lock_guard lock(p.app()->key_check_lock);
            p.app()->key_check = app::KeyCheck{{"action", "dictate"}, {"problem", "taken"}};
        }
        p.app()->account->lock()->login_view = Json{{"step", step}};
        ASSERT_TRUE(p.sim->close_window("settings"));
        EXPECT_EQ(p.runtime->pause_deadline.load(), 0u);
        {
            std::lock_guard lock(p.app()->key_check_lock);
            EXPECT_FALSE(p.app()->key_check.has_value());
        }
        EXPECT_EQ(p.app()->account->lock()->login_view.has_value(), step == "code") << step;
    }
}

}  // namespace
}  // namespace vl::test
