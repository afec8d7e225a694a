// The system services above the simulated desktop: the device key's protection, the
// program picker and the time stamp, tray pinning, shell and package services, start
// with Windows.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "vl-core/src/base64.h"
#include "vl-win/src/autostart.h"
#include "vl-win/src/package.h"
#include "vl-win/src/picker.h"
#include "vl-win/src/protect.h"
#include "vl-win/src/sys/sim/sim_desktop.h"
#include "vl-win/src/traypin.h"
#include "vl-win/testsupport/runtime_testing.h"

namespace vl::win {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using sys::SimDesktop;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

// Waits (really) until the desktop has recorded `n` shell calls.
std::vector<std::u16string> shell_calls_after(SimDesktop& d, std::size_t n) {
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (d.shell_calls().size() < n && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
    return d.shell_calls();
}

// --- protection

TEST(Protect, RoundTripAndTheEmptyText) {
    SimDesktop d;
    for (const char* secret : {"k", "dk_9f8e7d6c5b4a", "ключ устройства ✓ 😀"}) {
        const std::optional<std::string> stored = protect_secret(secret);
        ASSERT_TRUE(stored) << secret;
        ASSERT_TRUE(stored->starts_with("dpapi:")) << *stored;
        EXPECT_TRUE(base64_decode(stored->substr(6))) << "canonical Base64";
        EXPECT_EQ(unprotect_secret(*stored), secret);
    }
    EXPECT_EQ(protect_secret(""), "");
    EXPECT_EQ(unprotect_secret(""), "");
}

TEST(Protect, OnlyTheStoredFormOfThisUserIsAccepted) {
    SimDesktop d;
    const std::string good = *protect_secret("secret");
    // Bytes that are not UTF-8 once unprotected.
    const std::string not_text = "dpapi:" + base64_encode(sys::services().protect("\xff\xfe").value());
    for (const std::string& bad :
         {std::string("secret"), std::string("dpapi"), std::string("dpapi:"), std::string("DPAPI:") + good.substr(6),
          std::string("dpapi:QQ="), std::string("dpapi:QR=="), std::string("dpapi:!!!!"), good.substr(0, good.size() - 1),
          not_text})
        EXPECT_FALSE(unprotect_secret(bad)) << bad;
    d.script_services([](sys::SimServiceScript& s) { s.user = u"someone-else"; });
    EXPECT_FALSE(unprotect_secret(good));
}

// --- picker and time stamp

TEST(Picker, AsksForProgramsAndAnswersTheLowercasedFileName) {
    SimDesktop d;
    TempDir dir;
    const fs::path link = dir / "Editor.lnk";
    write_text(link, "C:\\Program Files\\Editor\\Editor.EXE\n\n");
    d.set_env(u"ProgramData", u"C:\\ProgramData");
    d.set_env(u"APPDATA", u"C:\\Users\\u\\AppData\\Roaming");
    d.set_env(u"ProgramFiles", u"C:\\Program Files");
    struct Case {
        const char* name;
        sys::SimPickAnswer answer;
        std::optional<std::string> picked;
        std::string error;
    } cases[] = {
        {"a shortcut gives its target", {link.u16string()}, "editor.exe", ""},
        {"capitals", {u"C:\\Tools\\MyApp.EXE"}, "myapp.exe", ""},
        {"Unicode capitals", {u"D:\\Игры\\Ёлка.exe"}, "ёлка.exe", ""},
        {"cancelled", {std::nullopt}, std::nullopt, ""},
        {"no file name", {u"C:\\Tools\\"}, std::nullopt, ""},
        {"a failing show", {std::nullopt, u"show", 0x80004005u}, std::nullopt, "show_80004005"},
        {"no object", {std::nullopt, u"create", 0}, std::nullopt, "create_00000000"},
    };
    for (const Case& c : cases) {
        d.script_services([&](sys::SimServiceScript& s) { s.picks = {c.answer}; });
        const PickedApplication r = pick_application(0x1234, "Choose", "Programs");
        EXPECT_EQ(r.name, c.picked) << c.name;
        EXPECT_EQ(r.error, c.error) << c.name;
    }
    const sys::FileDialogRequest req = d.pick_requests().front();
    EXPECT_EQ(req.owner, 0x1234u);
    EXPECT_EQ(req.title, u"Choose");
    EXPECT_EQ(req.type_name, u"Programs");
    EXPECT_EQ(req.filter, u"*.exe;*.lnk");
    EXPECT_EQ(fs::path(req.start_folder), fs::path(u"C:\\ProgramData") / "Microsoft" / "Windows" / "Start Menu" / "Programs");
    ASSERT_EQ(req.places.size(), 2u);
    EXPECT_EQ(fs::path(req.places[0]),
              fs::path(u"C:\\Users\\u\\AppData\\Roaming") / "Microsoft" / "Windows" / "Start Menu" / "Programs");
    EXPECT_EQ(req.places[1], u"C:\\Program Files");

    d.set_env(u"ProgramData", std::nullopt);
    (void)pick_application(0, "t", "p");
    EXPECT_TRUE(d.pick_requests().back().start_folder.empty());
    EXPECT_EQ(d.pick_requests().back().places.size(), 2u);
}

TEST(UtcTimestamp, Examples) {
    SimDesktop d;
    d.freeze_clock(true);
    d.set_local_time({2030, 1, 1, 0, 0, 0, 0});
    EXPECT_EQ(utc_timestamp(), "2030-01-01T00:00:00Z");
    d.set_local_time({2027, 3, 9, 9, 0, 5, 999});
    EXPECT_EQ(utc_timestamp(), "2027-03-09T09:00:05Z");
}

// --- tray pinning

constexpr std::u16string_view kTray = u"Control Panel\\NotifyIconSettings";
const std::string kExe = "C:\\Program Files\\Velmora\\velmora.exe";

std::u16string tray_key(std::u16string_view name) { return std::u16string(kTray) + u"\\" + std::u16string(name); }

void tray_entry(SimDesktop& d, std::u16string_view name, std::optional<std::u16string_view> path,
                std::optional<std::uint32_t> promoted) {
    if (path) d.set_registry_string(tray_key(name), u"ExecutablePath", *path);
    if (promoted) sys::services().reg_set_dword(tray_key(name), u"IsPromoted", *promoted);
    if (!path && !promoted) d.set_registry_string(tray_key(name), u"Other", u"x");
}

TEST(TrayPin, FindsOwnEntriesAndPinsThem) {
    SimDesktop d;
    tray_entry(d, u"111", u"{905E63B6-C1BF-494E-B29C-65B732D3D21A}\\\\VELMORA\\Velmora.EXE", 0);
    tray_entry(d, u"222", u"C:\\Program Files\\Velmora\\velmora.exe", 1);
    tray_entry(d, u"333", u"{not-a-guid}\\Velmora\\velmora.exe", 0);
    tray_entry(d, u"444", u"{905E63B6-C1BF-494E-B29C-65B732D3D21A\\Velmora\\velmora.exe", 0);
    tray_entry(d, u"555", u"C:\\Program Files\\Other\\other.exe", 0);
    tray_entry(d, u"666", std::nullopt, 0);
    tray_entry(d, u"777", u"{6D809377-6AF0-444B-8957-A3773F02200E}\\Velmora\\velmora.exe", 0);  // folder unknown
    EXPECT_EQ(tray_icon_entries(kExe), (std::vector<TrayIconEntry>{{"111", false}, {"222", true}}));
    EXPECT_EQ(tray_icon_state(kExe), kTrayHidden);
    EXPECT_TRUE(pin_tray_icon(kExe).ok());
    EXPECT_EQ(d.registry_dword(tray_key(u"111"), u"IsPromoted"), 1u);
    EXPECT_EQ(d.registry_dword(tray_key(u"333"), u"IsPromoted"), 0u);
    EXPECT_EQ(tray_icon_state(kExe), kTrayShown);
}

TEST(TrayPin, EdgeCases) {
    {  // no entry yet, or a key that cannot be opened
        SimDesktop d;
        EXPECT_EQ(tray_icon_state(kExe), kTrayUndetermined);
        EXPECT_EQ(pin_tray_icon(kExe), Outcome::failure("no_entry"));
        tray_entry(d, u"1", u"C:\\Program Files\\Velmora\\velmora.exe", 0);
        d.deny_registry(kTray, true);
        EXPECT_EQ(pin_tray_icon(kExe), Outcome::failure("no_entry"));
    }
    {  // a non-ASCII letter in the other case is another file
        SimDesktop d;
        tray_entry(d, u"1", u"C:\\ПРОГРАММЫ\\velmora.exe", 0);
        EXPECT_TRUE(tray_icon_entries("C:\\Программы\\velmora.exe").empty());
        EXPECT_EQ(tray_icon_entries("C:\\ПРОГРАММЫ\\VELMORA.exe").size(), 1u);
    }
    {  // a key that cannot be written stops there
        SimDesktop d;
        tray_entry(d, u"1", u"C:\\Program Files\\Velmora\\velmora.exe", 0);
        tray_entry(d, u"2", u"C:\\Program Files\\Velmora\\velmora.exe", 0);
        d.deny_registry(tray_key(u"1"), true);
        EXPECT_EQ(pin_tray_icon(kExe), Outcome::failure("write_5"));
        EXPECT_EQ(d.registry_dword(tray_key(u"2"), u"IsPromoted"), 0u);
    }
    {  // packaged: undetermined, and pinning refuses
        SimDesktop d;
        tray_entry(d, u"1", u"C:\\Program Files\\Velmora\\velmora.exe", 0);
        d.script_services([](sys::SimServiceScript& s) { s.package = u"Velmora_abc123"; });
        EXPECT_EQ(tray_icon_state(kExe), kTrayUndetermined);
        EXPECT_EQ(pin_tray_icon(kExe), Outcome::failure("packaged"));
        EXPECT_EQ(d.registry_dword(tray_key(u"1"), u"IsPromoted"), 0u);
    }
}

// --- shell, package, sound, dump

TEST(Shell, OpenAnswersTheSystemsCode) {
    SimDesktop d;
    for (const auto& [result, outcome] : {std::pair{std::intptr_t{42}, Outcome::success()},
                                          std::pair{std::intptr_t{33}, Outcome::success()},
                                          std::pair{std::intptr_t{32}, Outcome::failure("shell_32")},
                                          std::pair{std::intptr_t{31}, Outcome::failure("shell_31")},
                                          std::pair{std::intptr_t{0}, Outcome::failure("shell_0")}}) {
        d.script_services([&](sys::SimServiceScript& s) { s.shell_open_result = result; });
        EXPECT_EQ(shell_open("https://velmora.app/"), outcome) << result;
    }
    EXPECT_EQ(d.shell_calls().front(), u"open https://velmora.app/");
}

TEST(Shell, RevealSelectsTheFileOrOpensItsFolder) {
    SimDesktop d;
    TempDir dir;
    write_text(dir / "notes.txt", "n");
    reveal_in_explorer(dir / "notes.txt");
    EXPECT_EQ(shell_calls_after(d, 1).back(), u"reveal " + (dir / "notes.txt").u16string());
    d.clear_records();
    reveal_file(dir / "deleted.txt");
    EXPECT_EQ(d.shell_calls(), (std::vector<std::u16string>{u"open " + dir.path().u16string()}));
    d.clear_records();
    d.script_services([](sys::SimServiceScript& s) { s.shell_open_result = 2; });
    reveal_file(dir / "gone" / "x.txt");  // the folder's open fails silently
    EXPECT_EQ(d.shell_calls(), (std::vector<std::u16string>{u"open " + (dir / "gone").u16string()}));
    d.clear_records();
    reveal_file("bare.txt");  // no parent: nothing
    EXPECT_TRUE(d.shell_calls().empty());
}

TEST(Package, RealDataPathOnlyForAPackagedFileThatIsThere) {
    SimDesktop d;
    TempDir dir;
    const fs::path roaming = dir / "Roaming", local = dir / "Local";
    d.set_env(u"APPDATA", roaming.u16string());
    d.set_env(u"LOCALAPPDATA", local.u16string());
    const fs::path file = roaming / "Velmora" / "personal.txt";
    EXPECT_FALSE(package_family_name());
    EXPECT_EQ(real_data_path(file), file);

    d.script_services([](sys::SimServiceScript& s) { s.package = u"Velmora_abc123"; });
    EXPECT_TRUE(package_family_name());
    EXPECT_EQ(real_data_path(file), file);  // not redirected yet
    const fs::path redirected = local / "Packages" / "Velmora_abc123" / "LocalCache" / "Roaming" / "Velmora" / "personal.txt";
    fs::create_directories(redirected.parent_path());
    write_text(redirected, "w\r\n");
    EXPECT_EQ(real_data_path(file), redirected);
    d.set_env(u"APPDATA", (roaming / "").u16string());  // a trailing separator
    EXPECT_EQ(real_data_path(file), redirected);
    d.set_env(u"APPDATA", roaming.u16string());
    EXPECT_EQ(real_data_path(dir / "Roaming2" / "Velmora" / "personal.txt"), dir / "Roaming2" / "Velmora" / "personal.txt");
    d.set_env(u"LOCALAPPDATA", std::nullopt);
    EXPECT_EQ(real_data_path(file), file);
}

TEST(Sound, MissingFilesAreNeverPlayed) {
    SimDesktop d;
    TempDir dir;
    EXPECT_FALSE(play_sound(dir / "missing.wav"));
    EXPECT_TRUE(d.shell_calls().empty());
    write_text(dir / "on.wav", "RIFF");
    EXPECT_TRUE(play_sound(dir / "on.wav"));
    d.script_services([](sys::SimServiceScript& s) { s.sound_result = false; });
    EXPECT_FALSE(play_sound(dir / "on.wav"));
    EXPECT_EQ(d.shell_calls().size(), 2u);
    d.set_env(u"WINDIR", u"C:\\Windows");
    EXPECT_EQ(system_sound_path("Speech On.wav"), fs::path(u"C:\\Windows") / "Media" / "Speech On.wav");
}

TEST(Minidump, FileErrorsAndDumpErrors) {
    SimDesktop d;
    TempDir dir;
    EXPECT_EQ(write_minidump(dir / "missing" / "hang.dmp"),
              Outcome::failure("The system cannot find the path specified."));
    EXPECT_FALSE(fs::exists(dir / "missing"));
    EXPECT_TRUE(write_minidump(dir / "hang.dmp").ok());
    EXPECT_TRUE(read_text(dir / "hang.dmp").starts_with("MDMP"));
    for (const auto& [code, text] : {std::pair{5u, "80070005"}, std::pair{0u, "00000000"},
                                     std::pair{0x8007000Eu, "8007000e"}}) {
        d.script_services([&](sys::SimServiceScript& s) { s.dump_error = code; });
        EXPECT_EQ(write_minidump(dir / "bad.dmp"), Outcome::failure(text));
    }
}

// --- start with Windows

TEST(Autostart, InstalledBuildNames) {
    SimDesktop d;
    struct Case {
        std::optional<std::u16string> exe;
        bool fails = false;
        bool packaged = false;
        bool installed;
    } cases[] = {
        {u"C:\\Program Files\\Velmora\\velmora.exe", false, false, true},
        {u"C:\\Program Files\\Velmora\\VELMORA.EXE", false, false, true},
        {u"D:\\Portable\\velmora-portable.exe", false, false, false},
        {u"D:\\Portable\\velmora.exe.bak", false, false, false},
        {std::nullopt, true, false, false},
        {u"C:\\WindowsApps\\Velmora\\app.exe", false, true, true},
    };
    for (const Case& c : cases) {
        d.script_services([&](sys::SimServiceScript& s) {
            s.exe_path = c.exe;
            s.exe_path_fails = c.fails;
            s.package = c.packaged ? std::optional<std::u16string>(u"Velmora_abc") : std::nullopt;
        });
        EXPECT_EQ(is_installed_build(), c.installed) << (c.exe ? fs::path(*c.exe).string() : "none");
    }
}

TEST(Autostart, TheStartupShortcut) {
    SimDesktop d;
    TempDir dir;
    d.set_env(u"APPDATA", dir.path().u16string());
    const fs::path folder = dir / "Microsoft" / "Windows" / "Start Menu" / "Programs" / "Startup";
    const fs::path link = folder / "Velmora.lnk";
    EXPECT_EQ(startup_shortcut_path(), link);

    EXPECT_EQ(set_autostart(true), Outcome::failure("startup_link_failed"));  // the folder is not created
    fs::create_directories(folder);
    EXPECT_FALSE(autostart_enabled());
    EXPECT_TRUE(set_autostart(true).ok());
    EXPECT_TRUE(autostart_enabled());
    EXPECT_EQ(read_text(link), "C:\\Program Files\\Velmora\\velmora.exe\nC:\\Program Files\\Velmora\n");
    EXPECT_TRUE(set_autostart(false).ok());
    EXPECT_FALSE(fs::exists(link));
    EXPECT_TRUE(set_autostart(false).ok());  // twice
    EXPECT_FALSE(autostart_enabled());

    fs::create_directories(link / "in-the-way");  // a removal that fails for another reason
    EXPECT_EQ(set_autostart(false), Outcome::failure("startup_remove_failed"));
    fs::remove_all(link);

    d.script_services([](sys::SimServiceScript& s) { s.exe_path_fails = true; });
    EXPECT_EQ(set_autostart(true), Outcome::failure("startup_exe_unknown"));
    d.set_env(u"APPDATA", std::nullopt);
    EXPECT_EQ(set_autostart(true), Outcome::failure("startup_folder_unknown"));
    EXPECT_EQ(set_autostart(false), Outcome::failure("startup_folder_unknown"));
    EXPECT_FALSE(autostart_enabled());
}

TEST(Autostart, ThePackagesStartupTask) {
    using S = StartupTaskState;
    struct Case {
        std::optional<S> before;
        bool enable;
        Outcome outcome;
        std::optional<S> after;
        bool on_after;
    } cases[] = {
        {S::disabled, true, Outcome::success(), S::enabled, true},
        {S::enabled, true, Outcome::success(), S::enabled, true},
        {S::disabled_by_user, true, Outcome::failure("startup_disabled_by_user"), S::disabled_by_user, false},
        {S::disabled_by_policy, true, Outcome::failure("startup_disabled_by_policy"), S::disabled_by_policy, false},
        {S::enabled_by_policy, true, Outcome::success(), S::enabled_by_policy, true},
        {S::enabled, false, Outcome::success(), S::disabled, false},
        {S::disabled, false, Outcome::success(), S::disabled, false},
        {S::disabled_by_user, false, Outcome::success(), S::disabled_by_user, false},
        {S::enabled_by_policy, false, Outcome::success(), S::enabled_by_policy, true},
        {std::nullopt, true, Outcome::failure("startup_task_missing"), std::nullopt, false},
        {std::nullopt, false, Outcome::failure("startup_task_missing"), std::nullopt, false},
    };
    for (const Case& c : cases) {
        SimDesktop d;
        d.script_services([&](sys::SimServiceScript& s) {
            s.package = u"Velmora_abc";
            s.startup_task = c.before;
        });
        const int before = c.before ? static_cast<int>(*c.before) : -1;
        EXPECT_EQ(set_autostart(c.enable), c.outcome) << before << " " << c.enable;
        EXPECT_EQ(autostart_enabled(), c.on_after) << before << " " << c.enable;
        std::optional<S> after;
        d.script_services([&](sys::SimServiceScript& s) { after = s.startup_task; });
        EXPECT_EQ(after, c.after) << before << " " << c.enable;
    }
    SimDesktop d;
    d.script_services([](sys::SimServiceScript& s) {
        s.package = u"Velmora_abc";
        s.startup_task = S::enabled;
        s.startup_task_fails = true;
    });
    EXPECT_EQ(set_autostart(true), Outcome::failure("startup_task_failed"));
    EXPECT_FALSE(autostart_enabled());
}

TEST(Autostart, ATaskThatNeverCompletesIsGivenUpAfterFiveSeconds) {
    SimDesktop d;
    d.freeze_clock(true);  // only the test moves the os clock
    d.script_services([](sys::SimServiceScript& s) {
        s.package = u"Velmora_abc";
        s.startup_task = StartupTaskState::enabled;
        s.startup_task_stalls = true;
    });
    auto query = std::async(std::launch::async, [] { return autostart_enabled(); });
    auto enable = std::async(std::launch::async, [] { return set_autostart(true); });
    shell_calls_after(d, 2);
    EXPECT_EQ(query.wait_for(100ms), std::future_status::timeout);
    d.advance(4900ms);
    EXPECT_EQ(query.wait_for(100ms), std::future_status::timeout);  // not yet five seconds
    d.advance(200ms);
    ASSERT_EQ(query.wait_for(2s), std::future_status::ready);
    EXPECT_FALSE(query.get());
    ASSERT_EQ(enable.wait_for(2s), std::future_status::ready);
    EXPECT_EQ(enable.get(), Outcome::failure("startup_task_failed"));
    // The workers still wait in the system; the desktop going away releases them.
}

}  // namespace
}  // namespace vl::win
