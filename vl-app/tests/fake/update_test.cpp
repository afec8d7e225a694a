// The updater against the stand-in's update site: states, progress, cached reuse, the
// notice, every way a download can fail to be the announced installer, and the launch.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "vl-app/src/update/updater.h"
#include "vl-core/src/sha256.h"
#include "vl-net/fake/fake_services.h"
#include "vl-net/fake/update_site.h"

namespace vl::app {
namespace {

namespace fs = std::filesystem;
using Fault = fake::UpdateSite::Fault;

const bool no_proxy = [] {
    for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        unsetenv(v);
    return true;
}();

std::string installer_bytes(std::size_t n) {
    std::string s(n, '\0');
    std::uint32_t x = 12345;
    for (char& c : s) {
        x = x * 1103515245 + 12345;
        c = static_cast<char>(x >> 16);
    }
    return s;
}

Json state(const char* s) { return Json{{"state", s}}; }

class UpdateTest : public ::testing::Test {
public:
    fake::FakeServices services;
    fake::FakeServer& server = services.server();
    const std::string bytes = installer_bytes(300000);
    fake::UpdateSite site{server, "4.1.1", bytes};
    fs::path temp;
    std::vector<Json> states;
    std::vector<std::string> logs;
    std::vector<UpdatePill> pills;
    std::string lang = "ru";
    RecordingLauncher* launcher = nullptr;
    UpdateEnv env;
    std::unique_ptr<Updater> updater;

    void SetUp() override {
        temp = fs::temp_directory_path() /
               ("vl-update-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(temp);
        fs::create_directories(temp);
        env.net = services.net_config();
        env.manifest_override = site.manifest_url();
        env.temp_dir = temp;
        env.own_version = "4.1.0";
        env.exe_path = "C:\\Users\\a\\AppData\\Local\\Velmora\\velmora.exe";
        env.program_files = "C:\\Program Files";
        make();
    }
    void TearDown() override { fs::remove_all(temp); }

    void make() {
        UpdateHost host;
        host.set_state = [this](Json s) { states.push_back(std::move(s)); };
        host.log = [this](std::string_view c) { logs.emplace_back(c); };
        host.lang = [this] { return lang; };
        host.show_pill = [this](const UpdatePill& p) { pills.push_back(p); };
        auto l = std::make_unique<RecordingLauncher>();
        launcher = l.get();
        updater = std::make_unique<Updater>(std::move(host), env, std::move(l));
    }
    fs::path installer_path(const std::string& v = "4.1.1") const {
        return temp / "Velmora-Update" / ("Velmora-Setup-" + v + ".exe");
    }
    void clear() {
        states.clear();
        logs.clear();
    }
    bool shown(const char* s) const {
        for (const auto& st : states)
            if (st.value("state", "") == s) return true;
        return false;
    }
    bool logged(std::string_view code) const { return std::find(logs.begin(), logs.end(), code) != logs.end(); }
    void check_then_clear() {
        updater->check_for_update(true);
        ASSERT_TRUE(updater->known());
        clear();
    }
};

TEST_F(UpdateTest, CheckOffersANewerVersionAndAnnouncesItOnce) {
    updater->check_for_update(true);
    EXPECT_EQ(states, (std::vector<Json>{Json{{"state", "none"}, {"checking", 1}},
                                         Json{{"state", "available"}, {"latest", "4.1.1"}, {"notes", "Что нового"}}}));
    EXPECT_EQ(logs, std::vector<std::string>{"update_available"});
    ASSERT_EQ(pills.size(), 1u);
    EXPECT_EQ(pills[0].kind, "info");
    EXPECT_EQ(pills[0].text, "Новая версия 4.1.1");
    EXPECT_EQ(pills[0].button, "Обновить");
    EXPECT_EQ(pills[0].action, "update");
    EXPECT_EQ(pills[0].duration_ms, 7000);

    clear();
    updater->check_for_update(false);  // the daily check finds it again: state, no notice
    updater->check_for_update(true);
    EXPECT_EQ(states.back(), (Json{{"state", "available"}, {"latest", "4.1.1"}, {"notes", "Что нового"}}));
    EXPECT_EQ(pills.size(), 1u);

    site.set_version("4.1.0.0");  // not newer: forgotten
    updater->check_for_update(false);
    EXPECT_EQ(states.back(), state("none"));
    EXPECT_TRUE(logged("update_none"));
    EXPECT_FALSE(updater->known());

    lang = "en";
    site.set_version("4.2");
    updater->check_for_update(false);
    ASSERT_EQ(pills.size(), 2u);
    EXPECT_EQ(pills[1].text, "New version 4.2");
    EXPECT_EQ(states.back()["notes"], "What is new");
}

TEST_F(UpdateTest, FailedAndUnusableChecks) {
    server.script("GET", "/version.json", fake::Reply::raw(503, "down"));
    updater->check_for_update(false);  // nothing known yet: the failure shows
    EXPECT_EQ(states, (std::vector<Json>{Json{{"state", "error"}, {"check", 1}}}));
    EXPECT_EQ(logs.back(), "update_check_failed_http_503");

    updater->check_for_update(false);
    clear();
    server.script("GET", "/version.json", fake::Reply::raw(200, "not json"));
    updater->check_for_update(false);  // an update is offered: a failed daily check hides nothing
    EXPECT_TRUE(states.empty());
    EXPECT_EQ(logs.back(), "update_check_failed_bad_json");
    server.script("GET", "/version.json", fake::Reply::raw(200, "not json"));
    updater->check_for_update(true);
    EXPECT_EQ(states.back(), (Json{{"state", "error"}, {"check", 1}}));

    for (const char* version : {"4.*", "..\\4.2", "C:4.2", ""}) {
        clear();
        server.script("GET", "/version.json", fake::Reply::json(200, Json{{"version", version}, {"url", "https://x/"},
                                                                          {"sha256", std::string(64, 'a')}}));
        updater->check_for_update(true);
        EXPECT_EQ(logs, std::vector<std::string>{"update_manifest_bad"}) << version;
        EXPECT_EQ(states.back(), (Json{{"state", "error"}, {"check", 1}})) << version;
        EXPECT_TRUE(updater->known()) << "an unusable check keeps what was known";
    }
}

TEST_F(UpdateTest, DownloadVerifyAndLaunchWithProgressSteps) {
    site.set_installer(installer_bytes(3 * 1000 * 1000));
    launcher->exit_code = 3;
    check_then_clear();
    updater->download_and_install();

    ASSERT_GE(states.size(), 4u);
    EXPECT_EQ(states.front(), (Json{{"state", "downloading"}, {"latest", "4.1.1"}, {"progress", 0}}));
    int last = 0;
    std::size_t progress_states = 0;
    for (const auto& s : states) {
        if (s["state"] != "downloading") continue;
        ++progress_states;
        if (s["progress"] == 0) continue;
        EXPECT_GE(s["progress"].get<int>(), last + 2);
        last = s["progress"].get<int>();
    }
    EXPECT_EQ(last, 100);
    EXPECT_LE(progress_states, 51u);
    EXPECT_GT(progress_states, 10u);
    EXPECT_EQ(states[states.size() - 2], (Json{{"state", "installing"}, {"latest", "4.1.1"}}));
    EXPECT_EQ(states.back(), (Json{{"state", "error"}, {"latest", "4.1.1"}, {"notInstalled", 1}}));
    EXPECT_EQ(logs, (std::vector<std::string>{"update_install_started", "update_install_ended_3"}));

    ASSERT_EQ(launcher->started.size(), 1u);
    EXPECT_EQ(launcher->started[0].file, installer_path());
    EXPECT_EQ(launcher->started[0].switches,
              (std::vector<std::string>{"/SILENT", "/SUPPRESSMSGBOXES", "/CLOSEAPPLICATIONS", "/FORCECLOSEAPPLICATIONS",
                                        "/NORESTART", "/CURRENTUSER"}));
    EXPECT_EQ(launcher->waits, 1);
    EXPECT_TRUE(fs::exists(installer_path())) << "the installer stays after it ran";
}

TEST_F(UpdateTest, AllUsersFromInsideProgramFilesAndAFailedLaunch) {
    env.exe_path = "c:\\program files\\Velmora\\velmora.exe";
    make();
    check_then_clear();
    launcher->starts = false;
    updater->download_and_install();
    EXPECT_EQ(logs, (std::vector<std::string>{"update_install_started", "update_launch_failed"}));
    EXPECT_EQ(states.back(), (Json{{"state", "error"}, {"latest", "4.1.1"}}));
    EXPECT_TRUE(fs::exists(installer_path())) << "a verified installer is never deleted";

    launcher->starts = true;
    clear();
    updater->download_and_install();  // reused, then started
    EXPECT_EQ(logs.front(), "update_cached");
    ASSERT_EQ(launcher->started.size(), 1u);
    EXPECT_EQ(launcher->started[0].switches.back(), "/ALLUSERS");
}

TEST_F(UpdateTest, GoBeforeAnyCheckChecksInstead) {
    updater->download_and_install();
    EXPECT_EQ(states.front(), (Json{{"state", "none"}, {"checking", 1}}));
    EXPECT_EQ(states.back()["state"], "available");
    EXPECT_EQ(site.installer_requests(), 0u);
    EXPECT_TRUE(launcher->started.empty());
}

TEST_F(UpdateTest, DryRunKeepsTheFileAndTheNextRunReusesIt) {
    env.dry_run = true;
    make();
    check_then_clear();
    updater->download_and_install();
    EXPECT_EQ(logs, std::vector<std::string>{"update_ready_dryrun"});
    EXPECT_EQ(states.back(), (Json{{"state", "available"}, {"latest", "4.1.1"}, {"notes", "Что нового"}}));
    EXPECT_TRUE(fs::exists(installer_path()));
    EXPECT_TRUE(launcher->started.empty());
    EXPECT_EQ(site.installer_requests(), 1u);

    clear();
    updater->download_and_install();
    EXPECT_EQ(logs, (std::vector<std::string>{"update_cached", "update_ready_dryrun"}));
    EXPECT_FALSE(shown("downloading"));
    EXPECT_EQ(site.installer_requests(), 1u);

    env.dry_run = false;  // a restart without the dry run: the file survives and is used
    make();
    check_then_clear();
    updater->download_and_install();
    EXPECT_EQ(logs.front(), "update_cached");
    EXPECT_FALSE(shown("downloading"));
    EXPECT_EQ(launcher->started.size(), 1u);
    EXPECT_EQ(site.installer_requests(), 1u);
}

TEST_F(UpdateTest, ACachedFileThatNoLongerVerifiesIsDownloadedAgain) {
    fs::create_directories(installer_path().parent_path());
    std::string tampered = bytes;
    tampered[1000] ^= 1;
    std::ofstream(installer_path(), std::ios::binary) << tampered;
    check_then_clear();
    updater->download_and_install();
    EXPECT_FALSE(logged("update_cached"));
    EXPECT_TRUE(shown("downloading"));
    EXPECT_EQ(site.installer_requests(), 1u);
    ASSERT_EQ(launcher->started.size(), 1u);
}

// The update folder replaced by a link into the user's documents: nothing is written
// through it (a file of the installer's name there stays as it was), nothing starts.
TEST_F(UpdateTest, ALinkInPlaceOfTheFolderIsNeitherWrittenThroughNorStarted) {
    const fs::path docs = temp / "Documents";
    fs::create_directories(docs);
    std::ofstream(docs / "Velmora-Setup-4.1.1.exe", std::ios::binary) << "the user's own file";
    std::error_code ec;
    fs::create_directory_symlink(docs, temp / "Velmora-Update", ec);
    if (ec) GTEST_SKIP() << "no directory links here: " << ec.message();
    check_then_clear();
    updater->download_and_install();
    EXPECT_EQ(logs, std::vector<std::string>{"update_download_failed_folder_link"});
    EXPECT_EQ(states.back(), (Json{{"state", "error"}, {"latest", "4.1.1"}}));
    EXPECT_EQ(site.installer_requests(), 0u);
    EXPECT_TRUE(launcher->started.empty());
    std::ifstream in(docs / "Velmora-Setup-4.1.1.exe", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the user's own file");
    EXPECT_EQ(std::distance(fs::directory_iterator(docs), fs::directory_iterator()), 1);
}

TEST_F(UpdateTest, UnknownSizeUsesContentLengthOrShowsAHundredAtOnce) {
    site.set_announce_size(false);
    site.set_installer(installer_bytes(1000));
    site.set_fault(Fault::no_content_length);
    check_then_clear();
    updater->download_and_install();
    EXPECT_EQ(states[1], (Json{{"state", "downloading"}, {"latest", "4.1.1"}, {"progress", 100}}));
    EXPECT_EQ(launcher->started.size(), 1u);
}

// Every way the bytes on disk can differ from the announced installer: nothing starts,
// the file is gone and the state is a plain error.
TEST_F(UpdateTest, NoLaunchOnAnyMismatch) {
    struct Row {
        const char* what;
        Fault fault;
        std::string code;
        std::function<void(UpdateTest&)> prepare;
    };
    const Row rows[] = {
        {"wrong digest", Fault::wrong_digest, "update_checksum_mismatch", {}},
        {"wrong size", Fault::wrong_size, "update_checksum_mismatch", {}},
        {"more bytes than announced", Fault::more_than_announced, "update_checksum_mismatch", {}},
        {"more bytes than the digest covers, no size", Fault::more_than_announced, "update_checksum_mismatch",
         [](UpdateTest& t) { t.site.set_announce_size(false); }},
        {"close mid-body", Fault::close_mid_body, "update_download_failed_network_read", {}},
        {"redirect to http", Fault::redirect_http, "update_download_failed_network_error", {}},
        {"neither size nor Content-Length past the cap", Fault::no_content_length,
         "update_download_failed_too_large",
         [](UpdateTest& t) {
             t.site.set_announce_size(false);
             t.env.unknown_size_cap = 100000;
             t.make();
         }},
        {"changed after download", Fault::none, "update_checksum_mismatch",
         [](UpdateTest& t) {
             t.env.after_download = [](const fs::path& p) { std::ofstream(p, std::ios::binary | std::ios::app) << "!"; };
             t.make();
         }},
        {"flipped after download", Fault::none, "update_checksum_mismatch",
         [](UpdateTest& t) {
             t.env.after_download = [](const fs::path& p) {
                 std::fstream f(p, std::ios::binary | std::ios::in | std::ios::out);
                 f.seekp(10);
                 f.put('\x7f');
             };
             t.make();
         }},
        {"installer route missing", Fault::none, "update_download_failed_http_404",
         [](UpdateTest& t) { t.server.script("GET", "/download/installer.exe", fake::Reply::raw(404, "gone")); }},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        env = UpdateEnv{};
        SetUp();
        site.set_fault(r.fault);
        site.set_announce_size(true);
        if (r.prepare) r.prepare(*this);
        check_then_clear();
        updater->download_and_install();
        EXPECT_TRUE(launcher->started.empty());
        EXPECT_FALSE(fs::exists(installer_path()));
        EXPECT_EQ(logs, std::vector<std::string>{r.code});
        EXPECT_EQ(states.back(), (Json{{"state", "error"}, {"latest", "4.1.1"}}));
        TearDown();
    }
}

TEST_F(UpdateTest, AcceptedDeliveries) {
    for (Fault fault : {Fault::redirect_https, Fault::no_content_length}) {
        SCOPED_TRACE(static_cast<int>(fault));
        env = UpdateEnv{};
        SetUp();
        site.set_fault(fault);
        check_then_clear();
        updater->download_and_install();
        EXPECT_EQ(launcher->started.size(), 1u);
        TearDown();
    }
}

TEST_F(UpdateTest, AnInstallerAddressThatIsNotHttpsIsRefused) {
    server.script("GET", "/version.json",
                  fake::Reply::json(200, Json{{"version", "4.2"},
                                              {"url", "http://" + server.host() + "/download/installer.exe"},
                                              {"sha256", sha256_hex(bytes)}}));
    check_then_clear();
    updater->download_and_install();
    EXPECT_EQ(logs, std::vector<std::string>{"update_download_failed_https_required"});
    EXPECT_EQ(states.back(), (Json{{"state", "error"}, {"latest", "4.2"}}));
    EXPECT_EQ(site.installer_requests(), 0u);
}

}  // namespace
}  // namespace vl::app

namespace vl::app {
namespace {

// The update thread as the application runs it: requests queue behind each other and
// the thread ends with the last sender.
TEST_F(UpdateTest, TheUpdateThreadServesRequestsInTurn) {
    auto [tx, rx] = make_channel<bool>();
    tx.send(false);  // check now
    tx.send(true);   // then install
    tx.reset();
    std::thread worker([&, rx = std::move(rx)]() mutable { run_update_scheduler(*updater, rx); });
    worker.join();
    EXPECT_EQ(logs, (std::vector<std::string>{"update_available", "update_install_started", "update_install_ended_0"}));
    EXPECT_EQ(launcher->started.size(), 1u);
}

}  // namespace
}  // namespace vl::app
