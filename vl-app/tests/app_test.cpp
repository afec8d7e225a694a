// The application on the simulated shell: setup, the update folder, the tray and its
// menu, the engine-event callback, pill notices and the watchdog.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "vl-app/src/pages.h"
#include "vl-app/src/pill.h"
#include "vl-app/src/settings_file.h"
#include "vl-app/src/startup.h"
#include "vl-app/src/text_table.h"
#include "vl-app/src/tray.h"
#include "vl-app/src/version.h"
#include "vl-app/src/watchdog.h"
#include "vl-app/tests/app_fixture.h"
#include "vl-core/src/keymap.h"
#include "vl-win/src/events.h"
#include "vl-win/src/sys/sim/sim_uia.h"

namespace vl::test {
namespace {

namespace fs = std::filesystem;
using app::AnchorKind;

void touch(const fs::path& p, std::string_view bytes = "x") {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

std::string label_of(const shell::Menu& menu, const std::string& id) {
    auto item = menu.find(id);
    return item ? item->text : "<missing>";
}

std::shared_ptr<shell::Menu> tray_menu(const AppOnSim& a) { return a.sim->tray("main")->menu; }

std::vector<std::string> pill_emits(const AppOnSim& a) {
    std::vector<std::string> out;
    for (const auto& e : a.sim->emits()) {
        if (e.label == "pill" && e.event == "pill") out.push_back(e.payload);
    }
    return out;
}

sys::Hwnd pill_handle(const AppOnSim& a) { return a.sim->window("pill")->handle; }

// --- versions and the update folder

TEST(Versions, ComparedPartByPart) {
    struct Case {
        const char* a;
        const char* b;
        bool newer;
    } cases[] = {
        {"4.0.41", "4.0.40", true},  {"4.0.40", "4.0.40", false}, {"3.9", "4.0.40", false},
        {"v5", "4.0.40", true},      {" vv4.1 ", "4.0.40", true}, {"4.0.40.0", "4.0.40", false},
        {"4.0.40.1", "4.0.40", true}, {"4.+1", "4.0", true},      {"4.x", "4.0", false},
        {"", "0", false},            {"99999999999999999999", "1", false},  // too large: 0
        {"4. 2 .0", "4.1", true},    {"4.-1", "4.0", false},
    };
    for (const auto& c : cases) EXPECT_EQ(app::is_newer_version(c.a, c.b), c.newer) << c.a << " vs " << c.b;
}

TEST(UpdateFolder, KeepsOnlyNewerInstallers) {
    TempDir t;
    const fs::path dir = t.path() / "Velmora-Update";
    for (const char* name : {"Velmora-Setup-4.0.41.exe", "Velmora-Setup-4.0.40.exe", "Velmora-Setup-3.9.exe",
                             "notes.txt", "Velmora-Setup-v5.exe", "Velmora-Setup-.exe", "Velmora-Setup-4.0.42.EXE",
                             "velmora-setup-4.0.43.exe"}) {
        touch(dir / name);
    }
    // A folder is no installer and no file: it stays, and so does what it holds.
    fs::create_directories(dir / "Velmora-Setup-9.exe");
    touch(dir / "Velmora-Setup-9.exe" / "inside.txt");
#ifndef _WIN32
    // Links are never followed: neither the linked file nor the linked folder's files go.
    const fs::path outside = t.path() / "outside";
    touch(outside / "keep.txt");
    fs::create_symlink(outside, dir / "linked-folder");
    fs::create_symlink(outside / "keep.txt", dir / "linked-file.txt");
#endif
    app::clean_update_folder(dir, "4.0.40");
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
#ifndef _WIN32
    EXPECT_EQ(left, (std::vector<std::string>{"Velmora-Setup-4.0.41.exe", "Velmora-Setup-9.exe", "Velmora-Setup-v5.exe",
                                              "linked-file.txt", "linked-folder"}));
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));
#else
    EXPECT_EQ(left, (std::vector<std::string>{"Velmora-Setup-4.0.41.exe", "Velmora-Setup-9.exe", "Velmora-Setup-v5.exe"}));
#endif
    EXPECT_TRUE(fs::exists(dir / "Velmora-Setup-9.exe" / "inside.txt"));
    app::clean_update_folder(t.path() / "missing", "4.0.40");  // nothing to list: nothing happens
}

// --- setup

TEST(Setup, RegistersTheAppBuildsTheHiddenPillAndTheTray) {
    AppOnSim a;
    touch(a.home.path() / "tmp" / "Velmora-Update" / "Velmora-Setup-3.0.exe");
    ASSERT_TRUE(a.start());
    auto pill = a.sim->window("pill");
    ASSERT_TRUE(pill);
    EXPECT_EQ(pill->attrs.page, "pill.html");
    EXPECT_EQ(pill->attrs.width, 300);
    EXPECT_EQ(pill->attrs.height, 40);
    EXPECT_FALSE(pill->attrs.visible);
    EXPECT_FALSE(pill->attrs.focused);
    EXPECT_TRUE(pill->attrs.transparent && pill->attrs.always_on_top && pill->attrs.skip_taskbar);
    EXPECT_FALSE(pill->attrs.decorations);
    // The extended styles land on the desktop's own window.
    const std::int32_t ex = a.desktop.ex_style(pill->handle);
    EXPECT_EQ(ex & (sys::kWsExNoActivate | sys::kWsExToolWindow), sys::kWsExNoActivate | sys::kWsExToolWindow);
    EXPECT_FALSE(a.desktop.visible(pill->handle));
    auto tray = a.sim->tray("main");
    ASSERT_TRUE(tray);
    EXPECT_EQ(tray->tooltip, "Velmora");
    EXPECT_FALSE(tray->menu_on_left_click);
    EXPECT_EQ(tray->icon.bytes, app::tray_icon(true).bytes);
    // Not packaged: the old installer went, and an update request reaches its worker.
    EXPECT_FALSE(fs::exists(a.home.path() / "tmp" / "Velmora-Update" / "Velmora-Setup-3.0.exe"));
    EXPECT_TRUE(a.app()->update_tx.send(false));
    EXPECT_EQ(a.app()->runtime, a.runtime);
}

TEST(Setup, PackagedLeavesTheUpdateFolderAndLosesUpdateRequests) {
    AppOnSim a;
    a.services.packaged = [] { return true; };
    const fs::path old = a.home.path() / "tmp" / "Velmora-Update" / "Velmora-Setup-3.0.exe";
    touch(old);
    ASSERT_TRUE(a.start());
    EXPECT_TRUE(fs::exists(old));
    EXPECT_FALSE(a.app()->update_tx.send(true));
}

// A link (or junction) planted in place of the update folder, leading to the user's
// documents: the start-up cleaning deletes nothing there and logs that it left it.
TEST(Setup, ALinkInPlaceOfTheUpdateFolderIsLeftAloneAndLogged) {
    AppOnSim a;
    const fs::path docs = a.home.path() / "Documents";
    for (const char* name : {"thesis.docx", "photo.jpg", "Velmora-Setup-3.0.exe"}) touch(docs / name);
    fs::create_directories(a.home.path() / "tmp");
    std::error_code ec;
    fs::create_directory_symlink(docs, a.home.path() / "tmp" / "Velmora-Update", ec);
    if (ec) GTEST_SKIP() << "no directory links here: " << ec.message();
    ASSERT_TRUE(a.start());
    for (const char* name : {"thesis.docx", "photo.jpg", "Velmora-Setup-3.0.exe"})
        EXPECT_TRUE(fs::exists(docs / name)) << name;
    EXPECT_EQ(occurrences(read_text(a.log()), "update_folder_left_link"), 1u);
}

TEST(Setup, AFailedPillBuildFailsSetup) {
    AppOnSim a;
    a.sim->fail_next_build("pill", "no web view");
    shell::ShellConfig config;
    config.pages = std::make_shared<shell::DirPageSource>(fs::path());
    std::optional<std::string> result;
    config.setup = [&](shell::Shell& s) {
        result = app::setup_app(s, a.home.path(), a.services);
        s.exit(0);
        return std::optional<std::string>();
    };
    auto* s = new shell::Shell(std::move(config), a.sim);
    s->run();
    EXPECT_EQ(result, "no web view");
}

TEST(Setup, CorrectionLevelIsExact) {
    EXPECT_EQ(app::correction_level("light"), 0);
    EXPECT_EQ(app::correction_level("max"), 2);
    for (const char* other : {"medium", "Light", "", "MAX"}) EXPECT_EQ(app::correction_level(other), 1) << other;
}

// --- tray

TEST(Tray, LabelsCarryTheKeyColumnInEitherLanguage) {
    for (const std::string lang : {"en", "ru", "EN"}) {
        AppOnSim a;
        Settings s = default_settings();
        s.lang = lang;
        ASSERT_TRUE(save_settings(s, a.home.path()));
        ASSERT_TRUE(a.start());
        auto menu = tray_menu(a);
        const std::string shown = lang == "en" ? "en" : "ru";
        const Keymap keys = default_keymap();
        EXPECT_EQ(label_of(*menu, "translate"),
                  fill_text(lookup_text(shown, "tray.translate"), "English") + "\t" +
                      binding_display_text(keys.at(KeymapAction::translate), shown));
        EXPECT_EQ(label_of(*menu, "correction"),
                  std::string(lookup_text(shown, "tray.correction")) + "\t" +
                      binding_display_text(keys.at(KeymapAction::toggle_correction), shown));
        EXPECT_EQ(label_of(*menu, "exit"), lookup_text(shown, "tray.exit"));
        ASSERT_EQ(menu->items.size(), 11u);
        auto langs = menu->find("translateLang");
        ASSERT_EQ(langs->children.size(), 16u);
        EXPECT_EQ(langs->children[7]->id, "lang:de");
        EXPECT_EQ(langs->children[7]->text, "Deutsch");
        EXPECT_TRUE(menu->find("lang:en")->checked());
        EXPECT_TRUE(menu->find("correction")->checked());
    }
}

TEST(Tray, ALanguageChoiceSavesMovesTheCheckAndRenamesTranslate) {
    AppOnSim a;
    ASSERT_TRUE(a.start());
    ASSERT_TRUE(a.sim->choose_menu("main", "lang:de"));
    auto menu = tray_menu(a);
    EXPECT_TRUE(menu->find("lang:de")->checked());
    EXPECT_FALSE(menu->find("lang:en")->checked());
    EXPECT_NE(label_of(*menu, "translate").find("Deutsch"), std::string::npos);
    auto on_disk = read_settings_file(a.home.path() / "velmora4.json");
    ASSERT_TRUE(std::holds_alternative<Settings>(on_disk));
    EXPECT_EQ(std::get<Settings>(on_disk).translate.target, "de");
    EXPECT_EQ(app::action_label(), "menu_lang:de");
    // A code that is no target is stored all the same: no name, no check mark.
    ASSERT_TRUE(a.shell->post_and_wait([&] { app::on_tray_menu(*a.shell, "lang:xx"); }));
    menu = tray_menu(a);
    EXPECT_EQ(label_of(*menu, "translate").substr(0, label_of(*menu, "translate").find('\t')),
              fill_text(lookup_text("ru", "tray.translate"), ""));
    for (const auto& item : menu->find("translateLang")->children) EXPECT_FALSE(item->checked()) << item->id;
}

TEST(Tray, DictationOffUnsetsItsChordsInTheRuntime) {
    AppOnSim a;
    ASSERT_TRUE(a.start());
    auto chords = [&] {
        std::shared_lock lock(a.runtime->hotkeys_lock);
        return a.runtime->hotkeys;
    };
    EXPECT_EQ(chords().dictate & kChordUnset, 0u);
    ASSERT_TRUE(a.sim->choose_menu("main", "dictation"));
    EXPECT_NE(chords().dictate & kChordUnset, 0u);
    EXPECT_NE(chords().note & kChordUnset, 0u);
    EXPECT_EQ(chords().translate & kChordUnset, 0u);
    EXPECT_FALSE(tray_menu(a)->find("dictation")->checked());
    EXPECT_FALSE(a.app()->settings_copy().voice.enabled);
}

TEST(Tray, CorrectionLogsAndTurnsTheIconOffThroughTheReturningEvent) {
    AppOnSim a;
    ASSERT_TRUE(a.start());
    auto item = tray_menu(a)->find("correction");
    ASSERT_TRUE(a.sim->choose_menu("main", "correction"));
    EXPECT_FALSE(a.runtime->enabled.load());
    EXPECT_NE(read_text(a.log()).find(" disabled\r\n"), std::string::npos);
    EXPECT_TRUE(eventually([&] { return !item->checked(); }));
    EXPECT_TRUE(eventually([&] { return a.sim->tray("main")->icon.bytes == app::tray_icon(false).bytes; }));
    EXPECT_TRUE(eventually([&] {
        auto e = pill_emits(a);
        return !e.empty() && e.back().find(lookup_text("ru", "pill.off")) != std::string::npos;
    }));
    ASSERT_TRUE(a.sim->choose_menu("main", "correction"));
    EXPECT_NE(read_text(a.log()).find(" enabled\r\n"), std::string::npos);
    EXPECT_TRUE(eventually([&] { return item->checked(); }));
}

TEST(Tray, ALeftReleaseTogglesThePanel) {
    AppOnSim a;
    ASSERT_TRUE(a.start());
    ASSERT_TRUE(a.sim->click_tray("main", shell::TrayEvent::Button::left));
    ASSERT_TRUE(eventually([&] { return a.sim->window("panel") && a.sim->window("panel")->visible; }));
    auto panel = *a.sim->window("panel");
    EXPECT_EQ(panel.position, (shell::Position{1920 - 300 - 12, 1040 - 440 - 12}));
    EXPECT_EQ(app::action_label(), "tray_click");
    ASSERT_TRUE(a.sim->click_tray("main", shell::TrayEvent::Button::left));
    EXPECT_FALSE(a.sim->window("panel")->visible);
    ASSERT_TRUE(a.sim->click_tray("main", shell::TrayEvent::Button::left));
    EXPECT_TRUE(a.sim->window("panel")->visible);
    EXPECT_EQ(a.sim->windows().size(), 2u);  // pill and panel: no second panel
    // The right button opens the menu, never the panel.
    ASSERT_TRUE(a.sim->click_tray("main", shell::TrayEvent::Button::right));
    EXPECT_TRUE(a.sim->window("panel")->visible);
}

TEST(Tray, TwoQuickClicksBuildOnePanelWithoutAFailure) {
    AppOnSim a;
    ASSERT_TRUE(a.start());
    // The second click comes while the first one's build is still under way.
    ASSERT_TRUE(a.sim->click_tray("main", shell::TrayEvent::Button::left));
    ASSERT_TRUE(a.sim->click_tray("main", shell::TrayEvent::Button::left));
    ASSERT_TRUE(eventually([&] { return a.sim->window("panel").has_value(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // a second build would fail by now
    EXPECT_EQ(read_text(a.log()).find("panel_window_failed"), std::string::npos);
    EXPECT_EQ(a.sim->windows().size(), 2u);
}

TEST(Tray, AnUnknownIdOnlySetsTheLabel) {
    AppOnSim a;
    ASSERT_TRUE(a.start());
    const Settings before = a.app()->settings_copy();
    ASSERT_TRUE(a.shell->post_and_wait([&] { app::on_tray_menu(*a.shell, "translateLang"); }));
    EXPECT_EQ(app::action_label(), "menu_translateLang");
    EXPECT_EQ(a.app()->settings_copy(), before);
    EXPECT_FALSE(fs::exists(a.home.path() / "velmora4.json.tmp"));
}

TEST(Tray, PersonalIsCreatedBeforeItIsOpened) {
    AppOnSim a;
    ASSERT_TRUE(a.start());
    ASSERT_FALSE(fs::exists(a.home.path() / "personal.txt"));
    ASSERT_TRUE(a.sim->choose_menu("main", "personal"));
    EXPECT_TRUE(fs::exists(a.home.path() / "personal.txt"));
    auto calls = a.desktop.shell_calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(win::utf8_from_utf16(calls[0]).find("personal.txt"), std::string::npos);
}

TEST(Tray, AFailedOpenIsLogged) {
    AppOnSim a;
    a.services.shell_open = [](const fs::path&) { return std::string("no_program"); };
    ASSERT_TRUE(a.start());
    ASSERT_TRUE(a.sim->choose_menu("main", "personal"));
    EXPECT_NE(read_text(a.log()).find("ui_open_failed_no_program"), std::string::npos);
}

// An icon file with the nine sizes, each entry's bytes naming its width.
std::string nine_size_icon() {
    const int sizes[] = {16, 20, 24, 32, 40, 48, 64, 128, 256};
    std::string dir, data;
    auto put = [](std::string& s, std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    std::string head;
    put(head, 0, 2);
    put(head, 1, 2);
    put(head, 9, 2);
    std::uint32_t offset = 6 + 16 * 9;
    for (int px : sizes) {
        const std::string bytes = "\x89PNG-" + std::to_string(px);
        dir.push_back(static_cast<char>(px == 256 ? 0 : px));
        dir.push_back(static_cast<char>(px == 256 ? 0 : px));
        put(dir, 0, 2);
        put(dir, 1, 2);
        put(dir, 32, 2);
        put(dir, static_cast<std::uint32_t>(bytes.size()), 4);
        put(dir, offset, 4);
        offset += static_cast<std::uint32_t>(bytes.size());
        data += bytes;
    }
    return head + dir + data;
}

TEST(Tray, TheIconEntryForTheSmallIconWidth) {
    const std::string ico = nine_size_icon();
    struct Case {
        int metric;
        std::uint32_t width;
    } cases[] = {{16, 16}, {20, 20}, {24, 24}, {36, 40}, {300, 256}, {8, 16}, {0, 16}};
    for (const auto& c : cases) {
        const auto image = app::tray_icon_from(ico, c.metric);
        EXPECT_EQ(image.width, c.width) << c.metric;
        EXPECT_EQ(std::string(image.bytes.begin(), image.bytes.end()), "\x89PNG-" + std::to_string(c.width));
    }
    // The compiled-in icons through the desktop's metric.
    sys::SimDesktop d;
    d.set_small_icon_width(24);
    EXPECT_EQ(app::tray_icon(true).width, 24u);
    EXPECT_EQ(app::tray_icon(false).width, 24u);
    EXPECT_NE(app::tray_icon(true).bytes, app::tray_icon(false).bytes);
}

// --- the engine-event callback

TEST(Callback, ALearnedWordShowsItsUndoInTheInterfaceLanguage) {
    for (const std::string lang : {"ru", "en"}) {
        AppOnSim a;
        Settings s = default_settings();
        s.lang = lang;
        ASSERT_TRUE(save_settings(s, a.home.path()));
        ASSERT_TRUE(a.start());
        app::on_app_event(*a.shell, AppEvent::Learned{"privet"});
        auto emits = pill_emits(a);
        ASSERT_EQ(emits.size(), 1u);
        nlohmann::ordered_json want;
        want["kind"] = "learned";
        want["text"] = fill_text(lookup_text(lang, "pill.learned"), "privet");
        want["hk"] = nullptr;
        want["action"] = lookup_text(lang, "pill.undo");
        want["act"] = "forget:privet";
        want["theme"] = "dark";
        EXPECT_EQ(emits[0], want.dump());
    }
    EXPECT_EQ(lookup_text("en", "pill.undo"), "Undo");
    EXPECT_EQ(lookup_text("ru", "pill.undo"), "Отменить");
}

TEST(Callback, EnabledSetsTheCheckMarkTheIconAndANotice) {
    AppOnSim a;
    ASSERT_TRUE(a.start());
    a.runtime->enabled = false;
    app::on_app_event(*a.shell, AppEvent::Enabled{false});
    EXPECT_FALSE(tray_menu(a)->find("correction")->checked());
    EXPECT_EQ(a.sim->tray("main")->icon.bytes, app::tray_icon(false).bytes);
    auto emits = pill_emits(a);
    ASSERT_EQ(emits.size(), 1u);
    EXPECT_NE(emits[0].find(lookup_text("ru", "pill.off")), std::string::npos);
    a.runtime->enabled = true;
    app::on_app_event(*a.shell, AppEvent::Enabled{true});
    EXPECT_TRUE(tray_menu(a)->find("correction")->checked());
    EXPECT_EQ(a.sim->tray("main")->icon.bytes, app::tray_icon(true).bytes);
}

// A shell whose App is made by hand, with the workers' receivers kept by the test.
struct BareApp {
    sys::SimDesktop desktop;
    std::shared_ptr<shell::SimBackend> sim = std::make_shared<shell::SimBackend>();
    shell::Shell* shell = nullptr;
    std::thread loop;
    std::shared_ptr<app::App> app = std::make_shared<app::App>();
    Receiver<app::VoiceMsg> voice;
    Receiver<app::TranslateMsg> translate;
    std::shared_ptr<win::Runtime> runtime;
    std::mutex m;
    std::vector<ProofreadReply> replies;
    TempDir home;

    explicit BareApp(bool register_app = true) {
        auto [vt, vr] = make_channel<app::VoiceMsg>();
        auto [tt, tr] = make_channel<app::TranslateMsg>();
        voice = std::move(vr);
        translate = std::move(tr);
        app->voice_tx = std::move(vt);
        app->translate_tx = std::move(tt);
        app->data_dir = home.path();
        win::testing::TestRuntimeOptions o;
        o.data_dir = home.path();
        o.script = [this](win::EngineState&, Platform&, const std::optional<InputEvent>& e) {
            if (e && e->get<InputEvent::ProofreadReply>()) {
                std::lock_guard lock(m);
                replies.push_back(e->get<InputEvent::ProofreadReply>()->reply);
            }
        };
        runtime = win::testing::start_test_runtime(o);
        app->runtime = runtime;
        app->services.fill_defaults();
        shell::ShellConfig config;
        config.pages = std::make_shared<shell::DirPageSource>(fs::path());
        config.setup = [this, register_app](shell::Shell& s) {
            if (register_app) s.manage(app);
            return std::optional<std::string>();
        };
        shell = new shell::Shell(std::move(config), sim);
        loop = std::thread([this] { shell->run(); });
        shell->post_and_wait([] {});
    }
    ~BareApp() {
        win::testing::stop_runtime(runtime);
        shell->exit(0);
        loop.join();
    }
};

TEST(Callback, HotkeysAndActivityReachTheRightWorkers) {
    BareApp b;
    app::on_app_event(*b.shell, AppEvent::VoiceKey{2});
    app::on_app_event(*b.shell, AppEvent::SelectionKey{true});
    app::on_app_event(*b.shell, AppEvent::Activity{0});
    app::on_app_event(*b.shell, AppEvent::Activity{1});
    std::vector<std::string> voice, translate;
    app::VoiceMsg vm{app::VoiceMsg::Pause{}};
    while (b.voice.try_recv(vm) == RecvStatus::item) {
        if (auto* e = std::get_if<app::VoiceMsg::HotkeyEdge>(&vm.value)) voice.push_back("edge" + std::to_string(e->edge));
        if (std::holds_alternative<app::VoiceMsg::Pause>(vm.value)) voice.push_back("pause");
    }
    app::TranslateMsg tm{app::TranslateMsg::Hotkey{}};
    while (b.translate.try_recv(tm) == RecvStatus::item) {
        if (auto* e = std::get_if<app::TranslateMsg::Hotkey>(&tm.value)) translate.push_back("hotkey" + std::to_string(e->which));
        if (auto* e = std::get_if<app::TranslateMsg::Activity>(&tm.value))
            translate.push_back("activity" + std::to_string(e->source));
    }
    EXPECT_EQ(voice, (std::vector<std::string>{"edge2", "pause"}));
    EXPECT_EQ(translate, (std::vector<std::string>{"hotkey1", "activity0", "activity1"}));
}

TEST(Callback, AProofreadingRequestWithoutAKeyAnswersNoAccount) {
    BareApp b;
    std::atomic<int> started{0};
    b.app->services.run_proofread_request = [&](shell::Shell&, std::shared_ptr<win::Runtime>, ProofreadRequest,
                                                std::string, std::string) { ++started; };
    ProofreadRequest r;
    r.text = "Hello world.";
    r.id = 41;
    app::on_app_event(*b.shell, AppEvent::Proofread{r});
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(b.m);
        return !b.replies.empty();
    }));
    std::lock_guard lock(b.m);
    ASSERT_EQ(b.replies.size(), 1u);
    EXPECT_EQ(b.replies[0].id, 41u);
    ASSERT_TRUE(b.replies[0].error());
    EXPECT_EQ(b.replies[0].error()->error, "no_account");
    EXPECT_EQ(started, 0);
}

TEST(Callback, WithAKeyTheRequestThreadAnswersOnceWithItsId) {
    BareApp b;
    auto stored = b.app->services.settings.protect("device-secret");
    ASSERT_TRUE(stored);
    b.app->settings.account.device_key = *stored;
    b.app->services.api_base = "https://api.example";
    std::string endpoint, key;
    b.app->services.run_proofread_request = [&, real = app::AppServices{}](
                                                shell::Shell& s, std::shared_ptr<win::Runtime> rt, ProofreadRequest r,
                                                std::string e, std::string k) mutable {
        endpoint = e;
        key = k;
        real.fill_defaults();
        real.run_proofread_request(s, std::move(rt), std::move(r), e, k);
    };
    ProofreadRequest r;
    r.id = 7;
    app::on_app_event(*b.shell, AppEvent::Proofread{r});
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(b.m);
        return !b.replies.empty();
    }));
    std::this_thread::sleep_for(50ms);
    std::lock_guard lock(b.m);
    ASSERT_EQ(b.replies.size(), 1u);
    EXPECT_EQ(b.replies[0].id, 7u);
    EXPECT_TRUE(b.replies[0].error());
    EXPECT_EQ(endpoint, "https://api.example/v1/text/correct");
    EXPECT_EQ(key, "device-secret");
}

TEST(Callback, AnEventBeforeRegistrationIsDropped) {
    BareApp b(false);
    app::on_app_event(*b.shell, AppEvent::Learned{"word"});
    app::on_app_event(*b.shell, AppEvent::VoiceKey{0});
    app::VoiceMsg vm{app::VoiceMsg::Pause{}};
    EXPECT_EQ(b.voice.try_recv(vm), RecvStatus::empty);
    EXPECT_TRUE(b.sim->emits().empty());
}

TEST(Callback, AnEnabledNoticeAfterTheLoopHasEndedDoesNotWait) {
    BareApp b;
    b.shell->exit(0);
    b.loop.join();
    auto done = std::async(std::launch::async, [&] { app::on_app_event(*b.shell, AppEvent::Enabled{false}); });
    EXPECT_EQ(done.wait_for(2s), std::future_status::ready);
    b.loop = std::thread([] {});  // joined by the destructor
    std::this_thread::sleep_for(50ms);  // the notice's caret thread sees the ended loop
}

TEST(Callback, TextApiUrl) {
    EXPECT_EQ(app::text_api_url(" https://h.example/v1/audio/transcriptions ", "correct"),
              "https://h.example/v1/text/correct");
    EXPECT_EQ(app::text_api_url("https://h.example///", "x"), "https://h.example/v1/text/x");
}

// --- pill notices on the simulated caret

struct PillOnNotepad : AppOnSim {
    sys::Hwnd notepad = 0, field = 0;
    PillOnNotepad() {
        notepad = desktop.window(desktop.process("notepad.exe"), u"Notepad");
        field = desktop.edit(notepad, u"Edit");
        desktop.focus(field);
        desktop.layout(notepad, sys::kUs);
    }
    app::PillRequest request(const std::string& text) {
        app::PillRequest r;
        r.text = text;
        r.theme = "whatever";
        return r;
    }
    bool shown() { return desktop.visible(pill_handle(*this)); }
};

TEST(Pill, TheLastOfTwoNoticesWinsForItsWholeDuration) {
    PillOnNotepad p;
    ASSERT_TRUE(p.start());
    app::show_pill(*p.shell, p.request("one"), 100);
    std::this_thread::sleep_for(50ms);
    app::show_pill(*p.shell, p.request("two"), 400);
    ASSERT_TRUE(eventually([&] { return p.shown(); }));
    std::this_thread::sleep_for(200ms);  // past the first notice's end
    EXPECT_TRUE(p.shown());
    EXPECT_TRUE(eventually([&] { return !p.shown(); }, 1000ms));
    auto emits = pill_emits(p);
    ASSERT_EQ(emits.size(), 2u);
    EXPECT_NE(emits[1].find("\"two\""), std::string::npos);
    EXPECT_TRUE(p.desktop.topmost(pill_handle(p)));
    EXPECT_EQ(sys::desktop().foreground_window(), p.notepad);  // never activated
}

TEST(Pill, ANoticeWithoutEndStaysAndFollowsTheCaret) {
    PillOnNotepad p;
    ASSERT_TRUE(p.start());
    app::show_pill(*p.shell, p.request("listen"), 0);
    ASSERT_TRUE(eventually([&] { return p.shown(); }));
    const auto before = p.sim->window("pill")->position;
    {
        std::lock_guard lock(p.app()->anchor_lock);
        EXPECT_EQ(p.app()->pill_anchor.kind, AnchorKind::Caret);
    }
    p.desktop.set_text(p.field, u"some text typed here");
    EXPECT_TRUE(eventually([&] { return p.sim->window("pill")->position != before; }));
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(p.shown());
    app::show_pill(*p.shell, p.request("done"), 1);  // replaced, then gone at once
    EXPECT_TRUE(eventually([&] { return !p.shown(); }));
}

TEST(Pill, AOneMillisecondNoticeIsShownAndHiddenAtOnce) {
    PillOnNotepad p;
    ASSERT_TRUE(p.start());
    app::show_pill(*p.shell, p.request("short"), 1);
    EXPECT_TRUE(eventually([&] {
        std::lock_guard lock(p.app()->anchor_lock);
        return p.app()->pill_anchor.kind == AnchorKind::Caret;
    }));
    std::this_thread::sleep_for(60ms);
    EXPECT_FALSE(p.shown());
}

TEST(Pill, ANewSizeFromThePagePlacesItAgain) {
    PillOnNotepad p;
    ASSERT_TRUE(p.start());
    app::show_pill(*p.shell, p.request("x"), 0);
    ASSERT_TRUE(eventually([&] { return p.shown(); }));
    std::this_thread::sleep_for(50ms);
    app::PillAnchor anchor;
    {
        std::lock_guard lock(p.app()->anchor_lock);
        anchor = p.app()->pill_anchor;
    }
    ASSERT_TRUE(p.shell->post_and_wait([&] {
        EXPECT_TRUE(app::handle_command(*p.shell, "pill", "pill_size", R"({"width":180.2,"height":36})").ok);
    }));
    auto w = *p.sim->window("pill");
    EXPECT_EQ(w.outer, (shell::Size{180, 36}));
    const auto want = app::place_near_caret(anchor, 180, 36, 1.0);
    EXPECT_EQ(w.position, (shell::Position{want.x, want.y}));
}

TEST(Pill, InABrowserItSitsAtTheFocusedFieldNotAtTheWindow) {
    AppOnSim p;
    // The browser's text box is seen only through UI Automation: no Win32 caret.
    const sys::SimUiaField browser = sys::sim_browser(p.desktop, p.desktop.process("browser.exe"));
    ASSERT_TRUE(p.start());
    app::PillRequest r;
    r.text = "x";
    app::show_pill(*p.shell, r, 0);
    ASSERT_TRUE(eventually([&] { return p.desktop.visible(pill_handle(p)); }));
    const sys::Rect box = p.desktop.uia_view().props(browser.text_box).rect;
    const app::PillAnchor want_anchor{AnchorKind::Caret, box.left, box.top, box.right, box.bottom};
    app::PillAnchor anchor;
    {
        std::lock_guard lock(p.app()->anchor_lock);
        anchor = p.app()->pill_anchor;
    }
    EXPECT_EQ(anchor, want_anchor);
    const auto w = *p.sim->window("pill");
    const auto want = app::place_near_caret(want_anchor, static_cast<std::int32_t>(w.outer.width),
                                            static_cast<std::int32_t>(w.outer.height), 1.0);
    EXPECT_EQ(w.position, (shell::Position{want.x, want.y}));
}

TEST(Pill, TheThemeIsTheSettingsOne) {
    PillOnNotepad p;
    Settings s = default_settings();
    s.theme = "light";
    ASSERT_TRUE(save_settings(s, p.home.path()));
    ASSERT_TRUE(p.start());
    app::show_pill(*p.shell, p.request("x"), 1);
    auto emits = pill_emits(p);
    ASSERT_EQ(emits.size(), 1u);
    EXPECT_EQ(emits[0], R"({"kind":"info","text":"x","hk":null,"action":null,"act":null,"theme":"light"})");
}

TEST(Pill, PlacementNextToTheCaret) {
    sys::SimDesktop d;  // work area 0,0 - 1920,1040
    struct Case {
        AnchorKind kind;
        sys::Rect r;
        std::int32_t w, h;
        double scale;
        app::PillPosition want;
    } cases[] = {
        {AnchorKind::Caret, {460, 300, 540, 316}, 200, 40, 1.0, {400, 252}},
        {AnchorKind::Caret, {460, 300, 540, 316}, 200, 40, 1.5, {400, 248}},
        {AnchorKind::Caret, {460, 20, 540, 36}, 200, 40, 1.0, {400, 44}},
        {AnchorKind::Window, {100, 100, 900, 700}, 200, 40, 1.0, {400, 628}},
        {AnchorKind::Caret, {1900, 300, 1980, 316}, 200, 40, 1.0, {1920 - 200 - 6, 252}},
    };
    for (const auto& c : cases) {
        app::PillAnchor a{c.kind, c.r.left, c.r.top, c.r.right, c.r.bottom};
        EXPECT_EQ(app::place_near_caret(a, c.w, c.h, c.scale), c.want) << c.r.left << "," << c.r.top;
    }
}

// --- the pill's page commands

TEST(PageCommands, SixNamesOthersRefused) {
    AppOnSim a;
    ASSERT_TRUE(a.start());
    for (const char* name : {"pill_ready", "result_data", "result_close"}) {
        EXPECT_TRUE(app::handle_command(*a.shell, "pill", name, "{}").ok) << name;
    }
    EXPECT_EQ(app::handle_command(*a.shell, "pill", "pill_ready", "{}").value_json, "null");
    auto r = app::handle_command(*a.shell, "pill", "open_file", "{}");
    EXPECT_FALSE(r.ok);
    // "update" asks the update worker; "forget:" shows a short notice.
    EXPECT_TRUE(app::handle_command(*a.shell, "pill", "pill_act", R"({"act":"update"})").ok);
    EXPECT_EQ(app::action_label(), "pill_act");
    // A word that is not a personal one shows nothing.
    EXPECT_TRUE(app::handle_command(*a.shell, "pill", "pill_act", R"({"act":"forget:privet"})").ok);
    EXPECT_TRUE(pill_emits(a).empty());
    // "note:" with the settings window closed keeps the note for its "ready".
    EXPECT_TRUE(app::handle_command(*a.shell, "pill", "pill_act", R"({"act":"note:n42"})").ok);
    {
        std::lock_guard lock(a.app()->pending_note_lock);
        EXPECT_EQ(a.app()->pending_note, "n42");
    }
    EXPECT_TRUE(eventually([&] { return a.sim->window("settings").has_value(); }));
    // Closing it ends a key-capture pause and clears the last hotkey outcome (once its
    // creation thread has set the listener).
    std::this_thread::sleep_for(100ms);
    a.runtime->pause_deadline = 12345;
    {
        std::lock_guard lock(a.app()->key_check_lock);
        a.app()->key_check = app::KeyCheck{{"action", "dictate"}, {"problem", "taken"}};
    }
    ASSERT_TRUE(a.sim->close_window("settings"));
    EXPECT_EQ(a.runtime->pause_deadline.load(), 0u);
    std::lock_guard lock(a.app()->key_check_lock);
    EXPECT_FALSE(a.app()->key_check.has_value());
}

// --- the watchdog

struct Watched : AppOnSim {
    void stall(std::chrono::milliseconds for_how_long) {
        shell->post([for_how_long] { std::this_thread::sleep_for(for_how_long); });
    }
    std::size_t count(const std::string& what) { return occurrences(read_text(this->log()), what); }
};

TEST(Watchdog, AStallIsLoggedDumpedAndItsRecoveryTimed) {
    Watched w;
    w.desktop.set_local_time(sys::CalendarTime{2026, 3, 7, 9, 5, 1});
    ASSERT_TRUE(w.start());
    app::set_action_label("menu_settings");
    w.stall(400ms);
    ASSERT_TRUE(eventually([&] { return w.count("main_recovered_") == 1; }));
    EXPECT_EQ(w.count("main_stalled_menu_settings"), 1u);
    EXPECT_EQ(w.count("hang_dump_written"), 1u);
    EXPECT_TRUE(fs::exists(w.home.path() / "hang-2026-03-07-09-05-01.dmp"));
    const std::string log = read_text(w.log());
    const auto at = log.find("main_recovered_");
    const int ms = std::stoi(log.substr(at + 15));
    EXPECT_GE(ms, 150);  // at least the wait; the block began before the sign of life was asked for
    EXPECT_LT(ms, 2000);
    EXPECT_LT(log.find("main_stalled_"), log.find("hang_dump_written"));
}

TEST(Watchdog, OnlyTheThreeNewestDumpsStay) {
    Watched w;
    for (const char* old : {"hang-2026-01-01-00-00-01.dmp", "hang-2026-01-01-00-00-02.dmp",
                            "hang-2026-01-01-00-00-03.dmp", "Hang-0.dmp"}) {
        touch(w.home.path() / old);
    }
    w.desktop.set_local_time(sys::CalendarTime{2026, 3, 7, 9, 5, 1});
    ASSERT_TRUE(w.start());
    w.stall(300ms);
    ASSERT_TRUE(eventually([&] { return w.count("main_recovered_") == 1; }));
    auto dumps = app::hang_dump_entries(w.home.path());
    std::vector<std::string> names;
    for (const auto& p : dumps) names.push_back(p.filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"hang-2026-01-01-00-00-02.dmp", "hang-2026-01-01-00-00-03.dmp",
                                               "hang-2026-03-07-09-05-01.dmp"}));
    EXPECT_TRUE(fs::exists(w.home.path() / "Hang-0.dmp"));  // another case: not ours
}

TEST(Watchdog, AFailedDumpAndAnUnsetLabel) {
    Watched w;
    w.desktop.set_local_time(sys::CalendarTime{2026, 3, 7, 9, 5, 1});
    // Where the dump would go there is a folder: it cannot be written.
    fs::create_directories(w.home.path() / "hang-2026-03-07-09-05-01.dmp");
    ASSERT_TRUE(w.start());
    app::set_action_label("");
    w.stall(300ms);
    ASSERT_TRUE(eventually([&] { return w.count("main_recovered_") == 1; }));
    EXPECT_EQ(w.count("main_stalled_unknown"), 1u);
    EXPECT_EQ(w.count("hang_dump_failed_"), 1u);
    EXPECT_EQ(w.count("hang_dump_written"), 0u);
}

// Exit from the tray with a large words.tsv to flush: the main thread is busy past the
// watchdog's wait, ending the program. That is no hang: no stall line, no dump.
TEST(Watchdog, TheExitsOwnSlowFlushIsNoHang) {
    Watched w;
    w.program = app::ProgramHooks{};
    w.program->after_flush = [] { std::this_thread::sleep_for(600ms); };  // the flush's seconds, shortened
    ASSERT_TRUE(w.start());
    w.shell->post([&w] { app::on_tray_menu(*w.shell, "exit"); });
    ASSERT_TRUE(eventually([&] { return w.shell->ended(); }));
    std::this_thread::sleep_for(w.services.limits.watchdog_wait * 2);  // a late report would be in by now
    EXPECT_EQ(w.count("main_stalled_"), 0u);
    EXPECT_EQ(w.count("hang_dump_"), 0u);
    EXPECT_TRUE(app::hang_dump_entries(w.home.path()).empty());
}

TEST(Watchdog, DumpNames) {
    EXPECT_EQ(app::hang_dump_name(sys::CalendarTime{2026, 3, 7, 9, 5, 1}), "hang-2026-03-07-09-05-01.dmp");
}

}  // namespace
}  // namespace vl::test

namespace vl::test {
namespace {

// A stored device key and a proofreading request: the key is in no file of the data
// folder but the settings file, and there only in its protected form.
TEST(Secrets, TheDeviceKeyStaysProtected) {
    const std::string key = "dk-7f3a9c2e51b8";
    AppOnSim a;
    a.services.fill_defaults();
    auto stored = a.services.settings.protect(key);
    ASSERT_TRUE(stored);
    Settings s = default_settings();
    s.account.device_key = *stored;
    s.pro.enabled = true;
    ASSERT_TRUE(save_settings(s, a.home.path()));
    std::atomic<int> asked{0};
    std::string got;
    a.services.run_proofread_request = [&](shell::Shell&, std::shared_ptr<win::Runtime> rt, ProofreadRequest r,
                                           std::string, std::string k) {
        got = k;
        ProofreadReply reply;
        reply.result = ProofreadError{"network"};
        reply.id = r.id;
        win::push_event(*rt, InputEvent::ProofreadReply{std::move(reply)});
        ++asked;
    };
    ASSERT_TRUE(a.start());
    ProofreadRequest r;
    r.text = "Some sentence.";
    r.id = 3;
    app::on_app_event(*a.shell, AppEvent::Proofread{r});
    app::on_app_event(*a.shell, AppEvent::SentenceStarted{});
    ASSERT_TRUE(eventually([&] { return asked.load() == 1; }));
    EXPECT_EQ(got, key);
    ASSERT_TRUE(a.sim->choose_menu("main", "lang:de"));  // a save after the start
    std::this_thread::sleep_for(100ms);
    std::size_t files = 0;
    for (const auto& e : fs::recursive_directory_iterator(a.home.path())) {
        if (!e.is_regular_file()) continue;
        ++files;
        const std::string bytes = read_text(e.path());
        EXPECT_EQ(bytes.find(key), std::string::npos) << e.path();
        if (e.path().filename() == "velmora4.json") EXPECT_NE(bytes.find(*stored), std::string::npos);
    }
    EXPECT_GE(files, 2u);
    for (const auto& payload : pill_emits(a)) EXPECT_EQ(payload.find(key), std::string::npos);
}

}  // namespace
}  // namespace vl::test
