// Where the shell cannot show pages (no web view on this machine): the windows the user
// asks for open in the browser every time, notices go to the tray, no empty window is
// ever shown, and the cause is logged once; missing dictionaries are told too.
#include <gtest/gtest.h>

#include <algorithm>

#include "vl-app/src/pages.h"
#include "vl-app/src/pill.h"
#include "vl-app/src/program.h"
#include "vl-app/tests/app_fixture.h"
#include "vl-core/src/dict.h"
#include "vl-core/src/engine.h"

namespace vl::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kCause = "the Visual C++ runtime is missing (vcruntime140_1.dll), libwebview.dll failed to load";

struct NoWebView : AppOnSim {
    NoWebView() { sim->set_page_view_problem(kCause); }
    std::size_t opened(const std::string& url) {
        const auto all = sim->browser_opened();
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), url));
    }
    std::string url_of(const std::string& label) {
        std::string url;
        EXPECT_TRUE(eventually([&] {
            auto w = shell->window(label);
            if (w) url = w->url();
            return w != nullptr;
        }));
        return url;
    }
    bool visible(const std::string& label) {
        auto w = sim->window(label);
        return w && w->visible;
    }
};

TEST(WithoutAWebView, SettingsPanelAndResultOpenInTheBrowserEachTimeAndStayHidden) {
    NoWebView a;
    ASSERT_TRUE(a.start());
    const std::vector<std::pair<std::string, std::function<void()>>> requests = {
        {"settings", [&] { app::show_settings_window(*a.shell); }},
        {"panel", [&] { ASSERT_TRUE(a.sim->click_tray("main", shell::TrayEvent::Button::left)); }},
        {"result", [&] { app::show_result(*a.shell, "Title", "Lead", "Text"); }},
    };
    for (const auto& [label, ask] : requests) {
        ask();  // builds the window, which opens in the browser
        const std::string url = a.url_of(label);
        ASSERT_FALSE(url.empty()) << label;
        EXPECT_TRUE(eventually([&] { return a.opened(url) == 1; })) << label;
        ask();
        ask();
        EXPECT_TRUE(eventually([&] { return a.opened(url) == 3; })) << label << ": every request, not only the first";
        EXPECT_FALSE(a.visible(label)) << label << ": an empty window";
    }
    EXPECT_FALSE(a.visible("pill"));
}

TEST(WithoutAWebView, ANoticeIsATrayNotificationWithTheSameTextAndThePillStaysHidden) {
    NoWebView a;
    ASSERT_TRUE(a.start());
    const std::size_t emits_before = a.sim->emits().size();
    app::PillRequest r;
    r.text = "Исправление выключено";
    app::show_pill(*a.shell, r, 1800);
    ASSERT_TRUE(eventually([&] { return !a.sim->tray_notices().empty(); }));
    const auto notices = a.sim->tray_notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].id, "main");
    EXPECT_EQ(notices[0].title, "Velmora");
    EXPECT_EQ(notices[0].text, "Исправление выключено");
    std::this_thread::sleep_for(a.services.limits.pill_step * 3);  // a caret step would show it by now
    EXPECT_FALSE(a.desktop.visible(a.sim->window("pill")->handle));
    EXPECT_EQ(a.sim->emits().size(), emits_before);
}

TEST(WithoutAWebView, TheCauseIsLoggedOnceAndMissingDictionariesAreTold) {
    NoWebView a;  // its dictionary folder does not exist
    ASSERT_TRUE(a.start());
    app::tell_start_problems(*a.shell);
    app::show_settings_window(*a.shell);
    app::show_settings_window(*a.shell);
    ASSERT_TRUE(eventually([&] { return occurrences(read_text(a.log()), "dictionaries_missing: ") == 1; }));
    const std::string log = read_text(a.log());
    EXPECT_EQ(occurrences(log, std::string("webview_unavailable: ") + kCause), 1u) << log;
    EXPECT_EQ(occurrences(log, "webview_unavailable"), 1u) << log;
    EXPECT_NE(log.find("dictionaries_missing: ru_words.txt in "), std::string::npos) << log;
    // The notice about them reaches the user through the tray.
    ASSERT_TRUE(eventually([&] { return !a.sim->tray_notices().empty(); }));
    EXPECT_NE(a.sim->tray_notices()[0].text.find("Словари не найдены"), std::string::npos);
}

TEST(WithoutAWebView, DamagedDictionariesAreToldAndTheRestIsUsed) {
    NoWebView a;
    a.services.dict_dir = a.home.path() / "dict";
    std::filesystem::create_directories(a.services.dict_dir);
    for (const char* f : {"en_words.txt", "ru.txt", "en.txt", "bg_ru.txt", "bg_en.txt", "ru_extra.txt"})
        std::ofstream(a.services.dict_dir / f) << "x\n";
    // A forms file cut short and a word list of random bytes.
    const std::vector<std::uint8_t> forms = build_forms_table(std::vector<FormEntry>{{"кот", 5}, {"дом", 7}});
    std::ofstream(a.services.dict_dir / "ru_forms.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(forms.data()), static_cast<std::streamsize>(forms.size() - 3));
    std::string noise(2048, '\0');
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919 + 13) % 251);
    std::ofstream(a.services.dict_dir / "ru_words.txt", std::ios::binary) << noise;
    // The test runtime with the engine of that folder, as the real start loads it.
    a.services.start_runtime = [start = a.services.start_runtime](const std::filesystem::path& dict,
                                                                   win::RuntimeConfig config) {
        auto runtime = start(dict, std::move(config));
        std::lock_guard lock(runtime->engine_lock);
        runtime->state.engine = load_engine(dict);
        return runtime;
    };
    ASSERT_TRUE(a.start());
    app::tell_start_problems(*a.shell);
    ASSERT_TRUE(eventually([&] { return occurrences(read_text(a.log()), "dictionaries_damaged: ") == 1; }));
    const std::string log = read_text(a.log());
    EXPECT_NE(log.find("dictionaries_damaged: ru_words.txt, ru_forms.bin in "), std::string::npos) << log;
    EXPECT_EQ(log.find("dictionaries_missing"), std::string::npos) << log;
    ASSERT_TRUE(eventually([&] { return !a.sim->tray_notices().empty(); }));
    EXPECT_NE(a.sim->tray_notices()[0].text.find("ru_words.txt, ru_forms.bin"), std::string::npos)
        << a.sim->tray_notices()[0].text;
}

TEST(WithAWebView, WindowsShowThemselvesAndNothingGoesElsewhere) {
    AppOnSim a;
    // Every file the engine reads, present and readable.
    a.services.dict_dir = a.home.path() / "dict";
    std::filesystem::create_directories(a.services.dict_dir);
    for (const char* f : {"ru_words.txt", "en_words.txt", "ru.txt", "en.txt", "bg_ru.txt", "bg_en.txt", "ru_extra.txt",
                          "ru_forms.bin"}) {
        std::ofstream(a.services.dict_dir / f) << "x\n";
    }
    ASSERT_TRUE(a.start());
    app::tell_start_problems(*a.shell);
    app::show_settings_window(*a.shell);
    ASSERT_TRUE(eventually([&] {
        auto w = a.sim->window("settings");
        return w && w->visible;
    }));
    app::PillRequest r;
    r.text = "x";
    app::show_pill(*a.shell, r, 200);
    ASSERT_TRUE(eventually([&] { return a.desktop.visible(a.sim->window("pill")->handle); }));
    EXPECT_TRUE(a.sim->browser_opened().empty());
    EXPECT_TRUE(a.sim->tray_notices().empty());
    const std::string log = read_text(a.log());
    EXPECT_EQ(log.find("webview_unavailable"), std::string::npos) << log;
    EXPECT_EQ(log.find("dictionaries_missing"), std::string::npos) << log;
}

}  // namespace
}  // namespace vl::test
