// velmora-cli account: the account worker on the simulated desktop, driven by lines on
// standard input, against the stand-in of the maker's services started in-process (or a
// service given with --api and --ca). Every redraw prints the account part of the pages'
// state (the sign-in view without its session, the account record); log lines print as
// they are written to voice.log. The settings window counts as open.
//
//   refresh | logout | login-email ADDRESS | code CODE | resend | back
//   login-messenger | open | later | finish | tick | wait [MS] | quit
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "cli.h"
#include "vl-app/src/account/account.h"
#include "vl-app/src/account/login.h"
#include "vl-app/src/settings_file.h"
#include "vl-core/src/base64.h"
#include "vl-net/fake/fake_services.h"
#include "vl-win/src/sys/backend.h"
#include "vl-win/src/sys/services.h"
#include "vl-win/src/sys/sim/sim_desktop.h"

namespace {

namespace fs = std::filesystem;

std::mutex g_out;

void print(const std::string& line) {
    std::lock_guard lock(g_out);
    std::cout << line << std::endl;
}

// The protected form the application stores: the data protection's blob in Base64.
std::optional<std::string> protect(std::string_view key) {
    auto blob = vl::sys::services().protect(std::string(key));
    if (!blob.ok()) return std::nullopt;
    return "dpapi:" + vl::base64_encode(blob.value());
}

std::optional<std::string> unprotect(std::string_view stored) {
    if (stored.substr(0, 6) != "dpapi:") return std::nullopt;
    auto blob = vl::base64_decode(stored.substr(6));
    if (!blob) return std::nullopt;
    auto key = vl::sys::services().unprotect(*blob);
    if (!key.ok()) return std::nullopt;
    return key.value();
}

std::string state_line(vl::app::AccountCell& cell) {
    auto s = vl::app::lock_account(cell);
    vl::Json view = s->login_view ? *s->login_view : vl::Json(0);
    if (view.is_object()) view.erase("session");  // the pages never get it
    std::string line = "state login=" + vl::compact_json(view);
    line += " account=" + (s->account_record ? vl::compact_json(*s->account_record) : std::string("null"));
    return line;
}

int run_account_cli(const vl::cli::Args& input) {
    vl::cli::Args args = input;
    const auto home = vl::cli::take_option(args, "--home");
    const auto api_host = vl::cli::take_host(args, "--api");
    const auto ca = vl::cli::take_option(args, "--ca");
    if (!args.empty()) {
        std::cerr << "account: unexpected argument '" << args.front() << "'\n";
        return 2;
    }
    // Without --home, a data folder of this run's own, gone at its end.
    std::optional<vl::cli::ScratchDir> scratch;
    if (!home) scratch.emplace("velmora-cli-account-");
    const fs::path data_dir = home ? vl::cli::path_arg(*home) : scratch->path();
    if (data_dir.empty()) {
        std::cerr << "account: cannot make a data folder in the temporary folder\n";
        return 1;
    }
    std::error_code ec;
    fs::create_directories(data_dir, ec);

    // The simulated desktop supplies the data protection; it lives to the end.
    static vl::sys::SimDesktop* const desktop = new vl::sys::SimDesktop();
    (void)desktop;

    std::unique_ptr<vl::fake::FakeServices> services;
    vl::NetConfig net;
    if (api_host) {
        net.endpoints.api_host = *api_host;
        if (ca) net.trust.ca_file = *ca;
    } else {
        services = std::make_unique<vl::fake::FakeServices>();
        net = services->net_config();
        print("stand-in " + services->server().base_url() + " sign-in code " + services->api().options().sign_in_code);
    }

    std::mutex settings_mutex;
    vl::Settings settings = vl::load_settings(data_dir).settings;
    auto account = std::make_shared<vl::app::AccountCell>();

    vl::app::AccountHost host;
    host.data_dir = data_dir;
    host.api = std::make_shared<vl::ApiClient>(net);
    host.account = account;
    host.settings_snapshot = [&] {
        std::lock_guard lock(settings_mutex);
        return settings;
    };
    host.edit_settings = [&](const std::function<bool(vl::Settings&)>& change) {
        std::lock_guard lock(settings_mutex);
        if (!change(settings)) return false;
        vl::save_settings(settings, data_dir);
        return true;
    };
    host.protect_secret = protect;
    host.unprotect_secret = unprotect;
    host.push_ui_state = [&] { print(state_line(*account)); };
    host.settings_window_exists = [] { return true; };
    host.show_settings_window = [] { print("window settings shown"); };
    host.close_settings_window = [] { print("window settings closed"); };
    host.shell_open = [](const std::string& link) {
        print("open " + link);
        return true;
    };
    host.set_clipboard_text = [](const std::string& text) {
        print("clipboard " + text);
        return true;
    };
    host.env = [](std::u16string_view name) -> std::optional<std::u16string> {
        // No welcome view at start: the commands drive the views.
        if (name == u"VL_NO_WELCOME") return u"";
        return vl::sys::os().env(name);
    };

    auto [tx, rx] = vl::make_channel<vl::app::AccountMsg>();
    vl::Sender<vl::app::AccountMsg> commands = tx;
    vl::app::AccountWorker worker(host, std::move(tx), std::move(rx), vl::app::AccountLimits{});
    worker.start();

    // Log lines print as the worker writes them.
    const fs::path log = data_dir / "voice.log";
    std::uintmax_t printed = fs::exists(log, ec) ? fs::file_size(log, ec) : 0;
    const auto print_log = [&] {
        std::uintmax_t size = fs::exists(log, ec) ? fs::file_size(log, ec) : 0;
        if (size <= printed) return;
        std::ifstream in(log, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(printed));
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            print("log " + line.substr(line.size() > 20 ? 20 : 0));
        }
        printed = size;
    };
    // Handles what arrives within `ms`.
    const auto drain = [&](int ms) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            const auto left = until - std::chrono::steady_clock::now();
            if (left <= std::chrono::steady_clock::duration::zero()) break;
            vl::app::AccountMsg msg;
            if (worker.receiver().recv_for(msg, left) != vl::RecvStatus::item) break;
            worker.handle(std::move(msg));
            print_log();
        }
        print_log();
    };

    const std::map<std::string, std::string> actions = {
        {"refresh", "accountRefresh"},  {"logout", "accountLogout"},       {"login-email", "loginEmail"},
        {"code", "loginCode"},          {"resend", "loginResend"},         {"back", "loginBack"},
        {"login-messenger", "loginDoor"}, {"open", "loginOpenWa"},         {"copy", "loginCopy"},
        {"later", "loginLater"},        {"finish", "loginFinish"},         {"begin", "loginBegin"},
    };
    drain(0);
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string cmd, arg;
        words >> cmd;
        std::getline(words >> std::ws, arg);
        if (cmd.empty()) continue;
        if (cmd == "quit") break;
        if (cmd == "tick") {
            worker.handle(vl::app::AccountMsg::tick());
            drain(3000);
            continue;
        }
        if (cmd == "wait") {
            drain(arg.empty() ? 3000 : std::stoi(arg));
            continue;
        }
        const auto it = actions.find(cmd);
        if (it == actions.end()) {
            print("unknown command " + cmd);
            continue;
        }
        if (cmd == "login-messenger") arg = "whatsapp";
        print("> " + line);
        worker.handle(vl::app::AccountMsg::action(it->second, arg));
        drain(1500);
    }
    commands.reset();
    return 0;
}

}  // namespace

VL_CLI_COMMAND("account",
               "account [--home DIR] [--api HOST --ca FILE] < COMMANDS  sign in, refresh and sign out against the "
               "stand-in (commands: refresh, logout, login-email ADDRESS, code CODE, login-messenger, tick, ...)",
               run_account_cli);
