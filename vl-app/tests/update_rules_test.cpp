// The updater's rules that need no network: version comparison, the manifest and its
// notes, the install scope, the schedule, the start-up cleaning and the state cell.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <functional>
#include <iostream>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "vl-app/src/update/updater.h"

namespace vl::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(UpdateVersion, ComparedAgainstTheOwnVersion) {
    struct Row {
        const char* manifest;
        const char* own;
        bool newer;
    };
    const Row rows[] = {
        {"v4.1.0.0", "4.1.0", false},  // extra zero positions and the "v" change nothing
        {"4.1.1", "4.1.0", true},
        {"4.1.x", "4.1.0", false},     // "x" reads as 0
        {"4.1.0", "4.1.0", false},
        {"4.1", "4.1.0", false},
        {"4.1.0.1", "4.1", true},
        {"4.10", "4.9", true},         // numbers, not text
        {"+2", "1.9", true},
        {"+2", "4.1.0", false},
        {"vv4.2", "4.1.0", true},
        {" 4.2 ", "4.1.0", true},
        {"4. 2 .0", "4.1.0", true},
        {"V4.2", "4.1.0", false},      // only lowercase "v" is dropped
        {"4.18446744073709551616", "4.1.0", false},  // too large reads as 0
        {"4.18446744073709551615", "4.1.0", true},   // the largest that fits
        {"99999999999999999999999", "0.1", false},
        {"", "0", false},
        {"4..1", "4.0.1", false},
    };
    for (const auto& r : rows) EXPECT_EQ(is_newer_version(r.manifest, r.own), r.newer) << r.manifest << " vs " << r.own;
    EXPECT_EQ(version_parts("v4.1.x"), (std::vector<std::uint64_t>{4, 1, 0}));
    EXPECT_EQ(version_parts(""), (std::vector<std::uint64_t>{0}));
}

Json good_manifest() {
    return Json{{"version", "4.1.1"},
                {"url", "https://velmora.app/download/x.exe"},
                {"sha256", std::string(64, 'A')},
                {"size", 5}};
}

TEST(UpdateManifestRules, UsableAndUnusableManifests) {
    struct Row {
        const char* what;
        std::function<void(Json&)> change;
        bool usable;
        bool any_url = false;
    };
    const Row rows[] = {
        {"as given", [](Json&) {}, true},
        {"no version", [](Json& m) { m.erase("version"); }, false},
        {"empty version", [](Json& m) { m["version"] = ""; }, false},
        {"numeric version", [](Json& m) { m["version"] = 4; }, false},
        {"slash", [](Json& m) { m["version"] = "4/1"; }, false},
        {"backslash", [](Json& m) { m["version"] = "4\\1"; }, false},
        {"colon", [](Json& m) { m["version"] = "C:4"; }, false},
        {"star", [](Json& m) { m["version"] = "4.*"; }, false},
        {"NUL", [](Json& m) { m["version"] = std::string("4\0" "1", 3); }, false},
        {"space", [](Json& m) { m["version"] = "4 1"; }, false},
        {"65 characters", [](Json& m) { m["version"] = std::string(65, '1'); }, false},
        {"64 characters", [](Json& m) { m["version"] = std::string(64, '1'); }, true},
        {"every allowed sign", [](Json& m) { m["version"] = "4.1-beta_2+Z9"; }, true},
        {"digest 63", [](Json& m) { m["sha256"] = std::string(63, 'a'); }, false},
        {"digest 65", [](Json& m) { m["sha256"] = std::string(65, 'a'); }, false},
        {"digest not hex", [](Json& m) { m["sha256"] = std::string(63, 'a') + "g"; }, false},
        {"digest missing", [](Json& m) { m.erase("sha256"); }, false},
        {"foreign host", [](Json& m) { m["url"] = "https://velmora.app.example/x.exe"; }, false},
        {"host without slash", [](Json& m) { m["url"] = "https://velmora.app"; }, false},
        {"plain http", [](Json& m) { m["url"] = "http://velmora.app/x.exe"; }, false},
        {"foreign host, any url", [](Json& m) { m["url"] = "http://elsewhere/x"; }, true, true},
        {"not an object", [](Json& m) { m = Json::array({1}); }, false},
    };
    for (const auto& r : rows) {
        Json doc = good_manifest();
        r.change(doc);
        EXPECT_EQ(read_manifest(doc, "velmora.app", r.any_url).has_value(), r.usable) << r.what;
    }
    const auto m = read_manifest(good_manifest(), "velmora.app", false);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->sha256, std::string(64, 'a'));  // compared in lower case
    EXPECT_EQ(m->size, 5u);
    for (const Json& size : {Json(-1), Json("5"), Json(5.5), Json(nullptr)}) {
        Json doc = good_manifest();
        doc["size"] = size;
        EXPECT_EQ(read_manifest(doc, "velmora.app", false)->size, 0u) << size.dump();
    }
}

TEST(UpdateManifestRules, NotesForTheInterfaceLanguage) {
    EXPECT_EQ(choose_notes(Json{{"en", "new"}}, "ru"), "");
    EXPECT_EQ(choose_notes(Json{{"ru", "новое"}}, "en"), "новое");
    EXPECT_EQ(choose_notes(Json{{"ru", "новое"}, {"en", "new"}}, "en"), "new");
    EXPECT_EQ(choose_notes(Json{{"en", 5}, {"ru", "новое"}}, "en"), "новое");
    EXPECT_EQ(choose_notes(Json("plain text"), "ru"), "");
    EXPECT_EQ(choose_notes(Json(nullptr), "ru"), "");
}

TEST(UpdateScope, AllUsersOnlyInsideProgramFiles) {
    struct Row {
        std::optional<std::string> exe, folder;
        bool ignore_case;
        const char* scope;
    };
    const std::string pf = "C:\\Program Files";
    const Row rows[] = {
        {"C:\\Program Files\\Velmora\\velmora.exe", pf, true, "/ALLUSERS"},
        {"c:\\PROGRAM FILES\\Velmora\\velmora.exe", "C:\\Program Files\\", true, "/ALLUSERS"},
        {"C:/Program Files/Velmora/velmora.exe", pf, true, "/ALLUSERS"},
        {"c:\\program files\\Velmora\\velmora.exe", pf, false, "/CURRENTUSER"},
        {"C:\\Program Files (x86)\\Velmora\\velmora.exe", pf, true, "/CURRENTUSER"},
        {"C:\\Program FilesX\\velmora.exe", pf, true, "/CURRENTUSER"},
        {"C:\\Program Files\\..\\Users\\a\\velmora.exe", pf, true, "/CURRENTUSER"},
        {"C:\\Users\\a\\AppData\\Local\\Velmora\\velmora.exe", pf, true, "/CURRENTUSER"},
        {pf, pf, true, "/CURRENTUSER"},
        {std::nullopt, pf, true, "/CURRENTUSER"},
        {"C:\\Program Files\\Velmora\\velmora.exe", std::nullopt, true, "/CURRENTUSER"},
        {"C:\\Program Files\\Velmora\\velmora.exe", "", true, "/CURRENTUSER"},
        {"Program Files\\Velmora\\velmora.exe", "\\Program Files", true, "/CURRENTUSER"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(scope_switch(r.exe, r.folder, r.ignore_case), r.scope) << r.exe.value_or("(none)");
    EXPECT_EQ(installer_switches("/ALLUSERS"),
              (std::vector<std::string>{"/SILENT", "/SUPPRESSMSGBOXES", "/CLOSEAPPLICATIONS", "/FORCECLOSEAPPLICATIONS",
                                        "/NORESTART", "/ALLUSERS"}));
}

// A timeline of messages on an injected clock; steps may take time.
struct Timeline {
    SchedulerClock::time_point t0{};
    SchedulerClock::time_point now = t0;
    std::deque<std::pair<std::chrono::seconds, bool>> events;
    std::chrono::seconds horizon{0};
    std::vector<std::string> seen;

    std::string at(const char* what) const {
        return std::string(what) + "@" + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(now - t0).count());
    }
    SchedulerClock clock() {
        SchedulerClock c;
        c.now = [this] { return now; };
        c.wait_until = [this](Receiver<bool>&, bool& out, SchedulerClock::time_point deadline) {
            if (!events.empty() && t0 + events.front().first <= deadline) {
                now = std::max(now, t0 + events.front().first);
                out = events.front().second;
                events.pop_front();
                return RecvStatus::item;
            }
            if (deadline > t0 + horizon) return RecvStatus::closed;
            now = std::max(now, deadline);
            return RecvStatus::empty;
        };
        return c;
    }
};

TEST(UpdateSchedule, DailyChecksKeepTheirTimesAndLateOnesFireAtOnce) {
    Timeline tl;
    tl.events = {{30s, false}, {100s, true}, {95000s, false}};
    tl.horizon = 200000s;
    auto [tx, rx] = make_channel<bool>();
    run_update_schedule(
        rx, tl.clock(), [&](bool manual) { tl.seen.push_back(tl.at(manual ? "manual" : "daily")); },
        [&] {
            tl.seen.push_back(tl.at("install"));
            tl.now = tl.t0 + 90000s;  // the installer ran long
        });
    EXPECT_EQ(tl.seen, (std::vector<std::string>{"manual@30", "daily@60", "install@100", "daily@90000", "manual@95000",
                                                 "daily@176400"}));
}

TEST(UpdateSchedule, EndsWhenEverySenderIsGone) {
    auto [tx, rx] = make_channel<bool>();
    tx.send(false);
    tx.reset();
    int checks = 0;
    run_update_schedule(rx, SchedulerClock::system(), [&](bool manual) { checks += manual ? 1 : 100; }, [] {});
    EXPECT_EQ(checks, 1);
}

TEST(UpdateFolder, StartUpCleaningKeepsOnlyNewerInstallers) {
    const fs::path dir = fs::temp_directory_path() / ("vl-update-clean-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    fs::remove_all(dir);
    fs::create_directories(dir / "Velmora-Setup-9.0.exe");  // a folder, not an installer
    for (const char* name : {"Velmora-Setup-4.1.0.exe", "Velmora-Setup-4.0.40.exe", "Velmora-Setup-3.exe",
                             "Velmora-Setup-.exe", "notes.txt", "Velmora-Setup-5.exe.part"})
        std::ofstream(dir / name) << "x";
    clean_update_folder(dir, "4.0.40");
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    // The subfolder stays: only files are deleted.
    EXPECT_EQ(left, (std::vector<std::string>{"Velmora-Setup-4.1.0.exe", "Velmora-Setup-9.0.exe"}));
    fs::remove_all(dir);
}

// Something other than a real folder of ours where the update folder should be: the
// cleaning touches nothing through it, and says why in the log.
TEST(UpdateFolder, ALinkOrAStrangerInPlaceOfTheFolderIsLeftAloneAndLogged) {
    const fs::path root = fs::temp_directory_path() /
                          ("vl-update-link-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    struct Case {
        const char* what;
        std::function<bool(const fs::path& folder, const fs::path& docs)> plant;  // false: the system refuses
        const char* code;  // nullptr: nothing logged
    };
    const Case cases[] = {
        {"a link to the user's documents",
         [](const fs::path& folder, const fs::path& docs) {
             std::error_code ec;
             fs::create_directory_symlink(docs, folder, ec);
             return !ec;
         },
         "update_folder_left_link"},
        {"a link that leads nowhere",
         [](const fs::path& folder, const fs::path& docs) {
             std::error_code ec;
             fs::create_directory_symlink(docs / "gone", folder, ec);
             return !ec;
         },
         "update_folder_left_link"},
        {"a plain file", [](const fs::path& folder, const fs::path&) { return bool(std::ofstream(folder) << "x"); },
         "update_folder_left_not_folder"},
        {"nothing at all", [](const fs::path&, const fs::path&) { return true; }, nullptr},
#ifndef _WIN32
        {"a folder of another user",
         [](const fs::path& folder, const fs::path& docs) {
             fs::create_directory(folder);
             std::ofstream(folder / "Velmora-Setup-3.exe") << "x";
             (void)docs;
             return ::geteuid() == 0 && ::chown(folder.c_str(), 65534, 65534) == 0;  // only root gives a folder away
         },
         "update_folder_left_not_owned"},
#endif
    };
    for (const Case& c : cases) {
        fs::remove_all(root);
        const fs::path docs = root / "Documents";
        const fs::path folder = root / "Velmora-Update";
        fs::create_directories(docs);
        for (const char* name : {"thesis.docx", "Velmora-Setup-3.exe", "notes.txt"}) std::ofstream(docs / name) << name;
        if (!c.plant(folder, docs)) {
            std::cout << "skipped (the system refuses it here): " << c.what << '\n';
            continue;
        }
        std::vector<std::string> logged;
        clean_update_folder(folder, "4.0.40", [&](std::string_view code) { logged.emplace_back(code); });
        EXPECT_EQ(logged, c.code ? std::vector<std::string>{c.code} : std::vector<std::string>{}) << c.what;
        for (const char* name : {"thesis.docx", "Velmora-Setup-3.exe", "notes.txt"})
            EXPECT_TRUE(fs::exists(docs / name)) << c.what << ": " << name;
        std::error_code ec;
        if (fs::is_directory(fs::symlink_status(folder, ec)))
            EXPECT_TRUE(fs::exists(folder / "Velmora-Setup-3.exe")) << c.what;
    }
    fs::remove_all(root);
}

TEST(UpdateStateCell, ReplacedWholeAndReleasedBeforeThePush) {
    std::vector<Json> pushed;
    UpdateStateCell* self = nullptr;
    UpdateStateCell cell([&] { pushed.push_back(self->get()); });  // would deadlock under the lock
    self = &cell;
    EXPECT_TRUE(cell.get().is_null());
    cell.set(Json{{"state", "available"}, {"latest", "4.1"}, {"notes", ""}});
    cell.set(Json{{"state", "none"}});
    ASSERT_EQ(pushed.size(), 2u);
    EXPECT_EQ(pushed[1], (Json{{"state", "none"}}));
}

}  // namespace
}  // namespace vl::app
