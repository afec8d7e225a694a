// The shell on its simulated backend: the loop and posts, exit requests, windows by
// label, the tray and its menu, emits and the state store.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "vl-shell/src/sim.h"

namespace vl::shell {
namespace {

// An empty page folder: these tests never fetch a page.
std::shared_ptr<PageSource> no_pages() { return std::make_shared<DirPageSource>(std::filesystem::path()); }

// A shell whose loop runs on a thread of its own, as the main thread.
struct Running {
    explicit Running(ShellConfig config = {}, std::shared_ptr<SimBackend> b = std::make_shared<SimBackend>())
        : sim(std::move(b)) {
        if (!config.pages) config.pages = no_pages();
        shell = std::make_unique<Shell>(std::move(config), sim);
        loop = std::thread([this] { code.set_value(shell->run()); });
        // Wait until the loop takes posts.
        EXPECT_TRUE(shell->post_and_wait([] {}));
        exit_code = code.get_future();
    }
    ~Running() {
        if (!shell->ended()) shell->exit(0);
        loop.join();
    }
    int finish() { return exit_code.get(); }

    std::shared_ptr<SimBackend> sim;
    std::unique_ptr<Shell> shell;
    std::promise<int> code;
    std::future<int> exit_code;
    std::thread loop;
};

WindowAttrs settings_attrs() {
    WindowAttrs a;
    a.label = "settings";
    a.page = "index.html";
    a.title = "Velmora";
    a.width = 860;
    a.height = 600;
    a.min_size = Size{860, 600};
    a.centered = true;
    a.background = Rgba{7, 11, 17, 255};
    return a;
}

TEST(ShellLoop, SetupRunsOnceOnTheMainThreadBeforeAnythingPosted) {
    std::vector<std::string> order;
    std::thread::id setup_thread;
    ShellConfig config;
    config.pages = no_pages();
    std::shared_ptr<SimBackend> sim = std::make_shared<SimBackend>();
    Shell* shell_ptr = nullptr;
    config.setup = [&](Shell& s) -> std::optional<std::string> {
        order.push_back("setup");
        setup_thread = std::this_thread::get_id();
        EXPECT_TRUE(s.on_main_thread());
        return std::nullopt;
    };
    Shell shell(std::move(config), sim);
    shell_ptr = &shell;
    ASSERT_TRUE(shell.post([&] { order.push_back("early"); }));  // before the loop runs
    std::thread::id loop_thread;
    std::thread loop([&] {
        loop_thread = std::this_thread::get_id();
        EXPECT_EQ(shell_ptr->run(), 0);
    });
    ASSERT_TRUE(shell.post_and_wait([&] { order.push_back("later"); }));
    shell.exit(0);
    loop.join();
    EXPECT_EQ(order, (std::vector<std::string>{"setup", "early", "later"}));
    EXPECT_EQ(setup_thread, loop_thread);
}

TEST(ShellLoop, PostsFromManyThreadsRunOnTheMainThreadInEachSendersOrder) {
    Running r;
    constexpr int kThreads = 6, kEach = 300;
    std::vector<std::vector<int>> seen(kThreads);  // main thread only
    std::atomic<int> off_main{0};
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        senders.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                const bool ok = i % 50 == 49 ? r.shell->post_and_wait([&, t, i] { seen[t].push_back(i); })
                                             : r.shell->post([&, t, i] {
                                                   if (!r.shell->on_main_thread()) ++off_main;
                                                   seen[t].push_back(i);
                                               });
                EXPECT_TRUE(ok);
            }
        });
    }
    for (auto& s : senders) s.join();
    ASSERT_TRUE(r.shell->post_and_wait([] {}));
    EXPECT_EQ(off_main.load(), 0);
    for (const auto& list : seen) {
        ASSERT_EQ(list.size(), static_cast<std::size_t>(kEach));
        for (int i = 0; i < kEach; ++i) EXPECT_EQ(list[i], i);
    }
}

TEST(ShellLoop, PostAndWaitOnTheMainThreadRunsAtOnce) {
    Running r;
    bool inner = false;
    ASSERT_TRUE(r.shell->post_and_wait([&] {
        // Waiting for the main thread from the main thread would never end.
        EXPECT_TRUE(r.shell->post_and_wait([&] { inner = true; }));
        EXPECT_TRUE(inner);
    }));
}

TEST(ShellLoop, AfterTheLoopEndsPostsFailAndQueuedWaitersAreReleased) {
    Running r;
    std::promise<void> blocked;
    std::promise<void> release;
    // Hold the main thread, queue a waiter behind an exit request, then let go.
    r.shell->post([&] {
        blocked.set_value();
        release.get_future().wait();
    });
    blocked.get_future().wait();
    r.shell->exit(4);
    // Queued behind the exit request (or too late to queue): it never runs either way.
    std::future<bool> waiter = std::async(std::launch::async, [&] { return r.shell->post_and_wait([] {}); });
    release.set_value();
    EXPECT_EQ(r.finish(), 4);
    EXPECT_FALSE(waiter.get());
    EXPECT_FALSE(r.shell->post([] {}));
    EXPECT_FALSE(r.shell->post_and_wait([] {}));
}

TEST(ShellExit, ARequestWithoutACodeCanBeRefusedOneWithACodeEndsTheLoop) {
    ShellConfig config;
    int flushes = 0;
    config.on_run_event = [&](Shell&, RunEvent& e) {
        if (!e.exit_code) {
            e.refuse();
        } else {
            ++flushes;
        }
    };
    Running r(std::move(config));
    r.shell->request_exit();
    ASSERT_TRUE(r.shell->post_and_wait([] {}));
    EXPECT_FALSE(r.shell->ended());
    r.shell->exit(7);
    EXPECT_EQ(r.finish(), 7);
    EXPECT_EQ(flushes, 1);
    auto exits = r.sim->exit_requests();
    ASSERT_EQ(exits.size(), 2u);
    EXPECT_FALSE(exits[0].code.has_value());
    EXPECT_TRUE(exits[0].refused);
    EXPECT_EQ(exits[1].code, 7);
    EXPECT_FALSE(exits[1].refused);
}

TEST(ShellExit, ClosingTheLastWindowAsksToExitWithoutACode) {
    ShellConfig config;
    config.on_run_event = [](Shell&, RunEvent& e) {
        if (!e.exit_code) e.refuse();
    };
    Running r(std::move(config));
    ASSERT_TRUE(r.shell->build_window(settings_attrs()).window);
    ASSERT_TRUE(r.sim->close_window("settings"));
    ASSERT_TRUE(r.shell->post_and_wait([] {}));
    auto exits = r.sim->exit_requests();
    ASSERT_EQ(exits.size(), 1u);
    EXPECT_FALSE(exits[0].code.has_value());
    EXPECT_FALSE(r.shell->ended());
}

TEST(ShellWindows, BuiltFromAnyThreadOnTheMainThreadWithEveryAttribute) {
    Running r;
    Shell::Built built;
    std::thread creator([&] { built = r.shell->build_window(settings_attrs()); });
    creator.join();
    ASSERT_TRUE(built.window) << built.error;
    EXPECT_EQ(r.shell->window("settings"), built.window);
    EXPECT_EQ(built.window->url().rfind(r.shell->base_url() + "/w/", 0), 0u);
    EXPECT_NE(built.window->url().find("/index.html"), std::string::npos);

    auto facts = r.sim->window("settings");
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->attrs.title, "Velmora");
    EXPECT_EQ(facts->attrs.min_size, (Size{860, 600}));
    EXPECT_EQ(facts->attrs.background, (Rgba{7, 11, 17, 255}));
    EXPECT_EQ(facts->url, built.window->url());
    EXPECT_TRUE(facts->visible);
    EXPECT_TRUE(facts->focused);
    // Centred in the work area of the primary monitor.
    EXPECT_EQ(facts->position, (Position{(1920 - 860) / 2, (1040 - 600) / 2}));
    EXPECT_EQ(built.window->native_handle(), facts->handle);

    // One window per label.
    auto again = r.shell->build_window(settings_attrs());
    EXPECT_FALSE(again.window);
    EXPECT_NE(again.error.find("settings"), std::string::npos);
}

TEST(ShellWindows, OperationsReachTheNativeWindowAndFailOnceItHasGone) {
    ShellConfig config;
    config.on_run_event = [](Shell&, RunEvent& e) {
        if (!e.exit_code) e.refuse();
    };
    Running r(std::move(config));
    Monitor m;
    m.size = {2880, 1620};
    m.work_position = {0, 0};
    m.work_size = {2880, 1560};
    m.scale = 1.5;
    r.sim->set_primary_monitor(m);
    WindowAttrs a;
    a.label = "panel";
    a.page = "panel.html";
    a.width = 300;
    a.height = 440;
    a.visible = false;
    a.decorations = false;
    a.shadow = true;
    a.always_on_top = true;
    a.skip_taskbar = true;
    a.resizable = false;
    auto w = r.shell->build_window(a).window;
    ASSERT_TRUE(w);
    EXPECT_EQ(w->is_visible(), false);
    EXPECT_FALSE(w->focus());  // a hidden window takes no focus
    EXPECT_EQ(w->outer_size(), (Size{450, 660}));
    EXPECT_EQ(w->scale_factor(), 1.5);
    EXPECT_TRUE(w->set_position({2418, 888}));
    EXPECT_TRUE(w->show());
    EXPECT_TRUE(w->focus());
    EXPECT_EQ(w->is_visible(), true);
    EXPECT_TRUE(r.sim->window("panel")->focused);
    ASSERT_TRUE(r.sim->minimize("panel"));
    EXPECT_TRUE(w->unminimize());
    auto facts = r.sim->window("panel");
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->position, (Position{2418, 888}));
    EXPECT_FALSE(facts->minimized);
    EXPECT_EQ(r.shell->primary_monitor()->scale, 1.5);

    std::vector<WindowEvent> events;
    w->on_event([&](WindowEvent e) { events.push_back(e); });
    EXPECT_TRUE(w->close());
    EXPECT_EQ(events, (std::vector<WindowEvent>{WindowEvent::close_requested, WindowEvent::destroyed}));
    EXPECT_FALSE(r.shell->window("panel"));
    EXPECT_FALSE(w->show());
    EXPECT_FALSE(w->outer_size());
    EXPECT_FALSE(w->native_handle());
    EXPECT_FALSE(w->close());

    // Built anew, it gets a new token.
    auto again = r.shell->build_window(a).window;
    ASSERT_TRUE(again);
    EXPECT_NE(again->url(), w->url());
}

TEST(ShellWindows, AFailedBuildReportsItsErrorAndLeavesTheLabelFree) {
    Running r;
    r.sim->fail_next_build("result", "no web view");
    WindowAttrs a;
    a.label = "result";
    a.page = "result.html";
    auto failed = r.shell->build_window(a);
    EXPECT_FALSE(failed.window);
    EXPECT_EQ(failed.error, "no web view");
    EXPECT_FALSE(r.shell->window("result"));
    EXPECT_TRUE(r.shell->build_window(a).window);
}

// A backend whose window build pumps the loop, as a web view's creation may.
class PumpingBackend : public SimBackend {
public:
    Shell* shell = nullptr;
    std::function<void()> during_build;
    std::optional<std::uintptr_t> create_window(const WindowAttrs& attrs, const std::string& url,
                                                std::string& error) override {
        if (during_build) during_build();
        shell->drain();
        return SimBackend::create_window(attrs, url, error);
    }
};

TEST(ShellWindows, PostedClosuresNeverRunInsideAWindowBuild) {
    auto backend = std::make_shared<PumpingBackend>();
    Running r({}, backend);
    backend->shell = r.shell.get();
    bool building = false;
    bool ran_inside = false, ran = false;
    backend->during_build = [&] {
        r.shell->post([&] {
            ran = true;
            ran_inside = building;
        });
    };
    ASSERT_TRUE(r.shell->post_and_wait([&] {
        building = true;
        EXPECT_TRUE(r.shell->build_window(settings_attrs()).window);
        building = false;
    }));
    ASSERT_TRUE(r.shell->post_and_wait([] {}));
    EXPECT_TRUE(ran);
    EXPECT_FALSE(ran_inside);
}

TEST(ShellTray, LeftClickGoesToTheHandlerRightClickOpensTheMenu) {
    Running r;
    std::vector<TrayEvent> events;
    std::vector<std::string> chosen;
    auto menu = std::make_shared<Menu>();
    menu->add_item("settings", "Settings");
    menu->add_separator();
    auto correction = menu->add_check("correction", "Correction\tCtrl+F12", true);
    auto langs = menu->add_submenu("translateLang", "Language");
    auto en = std::make_shared<MenuItem>();
    en->kind = MenuItem::Kind::check;
    en->id = "lang:en";
    en->text = "English";
    langs->children.push_back(en);
    menu->add_item("exit", "Exit");

    TrayConfig config;
    config.id = "main";
    config.icon = IconImage{std::vector<std::uint8_t>(40, 1), 20, 20};
    config.tooltip = "Velmora";
    config.menu = menu;
    config.menu_on_left_click = false;
    config.on_event = [&](const TrayEvent& e) {
        EXPECT_TRUE(r.shell->on_main_thread());
        events.push_back(e);
    };
    config.on_menu = [&](const std::string& id) { chosen.push_back(id); };
    auto built = r.shell->build_tray(config);
    ASSERT_TRUE(built.tray) << built.error;
    EXPECT_FALSE(r.shell->build_tray(config).tray);  // one icon per id

    ASSERT_TRUE(r.sim->click_tray("main", TrayEvent::Button::left));
    EXPECT_EQ(r.sim->tray("main")->menu_opened, 0);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_FALSE(events[0].released);
    EXPECT_TRUE(events[1].released);
    EXPECT_EQ(events[1].button, TrayEvent::Button::left);

    ASSERT_TRUE(r.sim->click_tray("main", TrayEvent::Button::right));
    EXPECT_EQ(r.sim->tray("main")->menu_opened, 1);

    EXPECT_TRUE(r.sim->choose_menu("main", "lang:en"));
    EXPECT_TRUE(r.sim->choose_menu("main", "exit"));
    EXPECT_FALSE(r.sim->choose_menu("main", "translateLang"));  // a submenu only opens
    EXPECT_FALSE(r.sim->choose_menu("main", "nothing"));
    EXPECT_FALSE(r.sim->click_tray("other", TrayEvent::Button::left));
    EXPECT_EQ(chosen, (std::vector<std::string>{"lang:en", "exit"}));

    // A check mark changes in place from any thread; the menu as drawn shows it.
    std::thread([&] { correction->set_checked(false); }).join();
    EXPECT_FALSE(r.sim->tray("main")->menu->find("correction")->checked());

    auto replacement = std::make_shared<Menu>();
    replacement->add_item("exit", "Quit");
    EXPECT_TRUE(built.tray->set_menu(replacement));
    EXPECT_TRUE(built.tray->set_tooltip("Velmora 2"));
    EXPECT_TRUE(built.tray->set_icon(IconImage{std::vector<std::uint8_t>(10, 2), 16, 16}));
    auto facts = r.sim->tray("main");
    EXPECT_EQ(facts->menu, replacement);
    EXPECT_EQ(facts->tooltip, "Velmora 2");
    EXPECT_EQ(facts->icon.width, 16u);
    EXPECT_EQ(r.shell->tray("main"), built.tray);
}

TEST(ShellEmit, QueuesForOneLiveWindowFromAnyThread) {
    Running r;
    ASSERT_TRUE(r.shell->build_window(settings_attrs()).window);
    bool ok = false;
    std::thread([&] { ok = r.shell->emit("settings", "ui", R"({"op":"state"})"); }).join();
    EXPECT_TRUE(ok);
    EXPECT_FALSE(r.shell->emit("panel", "ui", "{}"));         // no such window
    EXPECT_FALSE(r.shell->emit("settings", "ui", "{bad"));    // not JSON
    auto emits = r.sim->emits();
    ASSERT_EQ(emits.size(), 1u);
    EXPECT_EQ(emits[0].label, "settings");
    EXPECT_EQ(emits[0].event, "ui");
    EXPECT_EQ(emits[0].payload, R"({"op":"state"})");
}

TEST(ShellState, OneValuePerTypeSetOnce) {
    Running r;
    struct AppState {
        int n;
    };
    EXPECT_FALSE(r.shell->state<AppState>());
    EXPECT_TRUE(r.shell->manage(std::make_shared<AppState>(AppState{1})));
    EXPECT_FALSE(r.shell->manage(std::make_shared<AppState>(AppState{2})));
    ASSERT_TRUE(r.shell->state<AppState>());
    EXPECT_EQ(r.shell->state<AppState>()->n, 1);
    EXPECT_FALSE(r.shell->state<int>());
}

TEST(ShellFaults, AnExceptionInAPostedClosureEndsTheProcessWith101) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Running r;
            r.shell->post([] { throw std::runtime_error("boom"); });
            r.finish();
        },
        ::testing::ExitedWithCode(101), "panic .*shell\\.cpp:");
    EXPECT_EXIT(
        {
            ShellConfig config;
            config.pages = no_pages();
            config.setup = [](Shell&) -> std::optional<std::string> { return "no pill"; };
            Shell shell(std::move(config), std::make_shared<SimBackend>());
            shell.run();
        },
        ::testing::ExitedWithCode(101), "panic ");
}

}  // namespace
}  // namespace vl::shell
