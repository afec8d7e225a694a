// velmora-cli ui: the page console. The application runs as the Linux program runs it
// (the simulated desktop with Notepad focused, the stand-in services in-process), and
// standard input plays its pages: one page command per line,
//
//   WINDOW COMMAND [JSON]   e.g.  panel pill_act {"act":"signin"}
//   WINDOW ui {...}         short for WINDOW ui_send {"msg":"{...}"}: one page message
//
// and a few lines that play the rest of the desktop:
//
//   :wait MS                 let the workers answer for MS milliseconds
//   :click | :choose ID      a left click on the tray icon (the panel); a tray menu item
//   :close WINDOW            closes a window as its frame would
//   :account ACTION [VALUE]  an account or sign-in action, as the pages' actions reach
//                            the account worker ("accountRefresh", "loginEmail a@b.c")
//   :update check|go         an update check; the download and install
//   :translate [away] TEXT   TEXT selected in Notepad, then the translate key; "away"
//                            moves the focus to another program while the service works
//   :dictate MS              the dictation key held MS milliseconds in Notepad, the
//                            microphone played by the file VL_VOICE_FIXTURE names
//   :field                   Notepad's text
//   :quit                    the tray's "exit" (so is the end of input)
//
// Options: --home DIR (else a fresh data folder, removed at the end), --signed-in (the
// stand-in knows a device key and the settings hold its protected form), --ca FILE (also
// trust this authority: another stand-in's, such as the update site of
// "velmora-cli fake-services --update", named by VL_UPDATE_MANIFEST). "ready" says the
// console reads its input; the account worker starts at once, with no page to wait for.
//
// Every line printed says what it is: "> " the line read, "reply WINDOW COMMAND" the
// command's answer, "event WINDOW EVENT" what a page receives ("event WINDOW state" for a
// state document), "window" a window built, shown, hidden or destroyed, "open" what the
// system shell is asked to open, "clipboard" a text the program puts there, "log FILE" a
// line appended to correction.log, voice.log or translate.log (without its time). A state
// document prints whole the first time a window gets one (and after its page's "ready"),
// then only the members that changed, as PATH=VALUE: the pages redraw from the whole
// document, but a reader wants the change.
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

#include "cli.h"
#include "vl-app/main/sim_host.h"
#include "vl-app/src/app.h"
#include "vl-app/src/program.h"
#include "vl-app/src/settings_file.h"
#include "vl-app/src/startup.h"
#include "vl-app/src/ui/router.h"
#include "vl-app/src/ui/windows.h"
#include "vl-core/src/fault.h"
#include "vl-win/src/protect.h"
#include "vl-win/src/sys/backend.h"
#include "vl-win/src/sys/sim/sim_target_app.h"
#include "vl-win/src/utf16.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vl::Json;

std::mutex g_out;

void say(const std::string& line) {
    std::lock_guard lock(g_out);
    std::cout << line << std::endl;
}

std::string quoted(const std::string& text) { return vl::compact_json(Json(text)); }

// A page message's "op", or empty text.
std::string op_of(const Json& message) {
    if (!message.is_object()) return {};
    const auto it = message.find("op");
    return it != message.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The members of `now` that differ from `before`, as PATH=VALUE (objects and arrays of
// one length are followed down; a member gone is "-PATH").
void diff_json(const std::string& path, const Json& before, const Json& now, std::vector<std::string>& out) {
    if (before == now) return;
    auto child = [&](const std::string& key) { return path.empty() ? key : path + "." + key; };
    if (before.is_object() && now.is_object()) {
        for (auto it = now.begin(); it != now.end(); ++it) {
            const auto old = before.find(it.key());
            if (old == before.end()) {
                out.push_back(child(it.key()) + "=" + vl::compact_json(it.value()));
            } else {
                diff_json(child(it.key()), *old, it.value(), out);
            }
        }
        for (auto it = before.begin(); it != before.end(); ++it) {
            if (!now.contains(it.key())) out.push_back("-" + child(it.key()));
        }
        return;
    }
    if (before.is_array() && now.is_array() && before.size() == now.size()) {
        for (std::size_t i = 0; i < now.size(); ++i)
            diff_json(path + "[" + std::to_string(i) + "]", before[i], now[i], out);
        return;
    }
    out.push_back(path + "=" + vl::compact_json(now));
}

// The simulated shell, printing what a person would see of the windows and what each
// page receives.
class ConsoleBackend final : public vl::shell::SimBackend {
public:
    explicit ConsoleBackend(vl::sys::SimDesktop& desktop) : desktop_(desktop) {}

    std::optional<std::uintptr_t> create_window(const vl::shell::WindowAttrs& attrs, const std::string& url,
                                                std::string& error) override {
        auto handle = SimBackend::create_window(attrs, url, error);
        if (!handle) {
            say("window " + attrs.label + " failed " + error);
            return handle;
        }
        {
            std::lock_guard lock(mutex_);
            windows_[*handle] = Seen{attrs.label, attrs.visible, desktop_.visible(*handle)};
            states_.erase(attrs.label);  // a new page knows nothing yet
        }
        say("window " + attrs.label + " built " + url);
        if (attrs.visible) say("window " + attrs.label + " shown");
        return handle;
    }
    void destroy_window(std::uintptr_t handle) override {
        SimBackend::destroy_window(handle);
        std::string label;
        {
            std::lock_guard lock(mutex_);
            auto it = windows_.find(handle);
            if (it == windows_.end()) return;
            label = it->second.label;
            windows_.erase(it);
        }
        say("window " + label + " destroyed");
    }
    bool show(std::uintptr_t handle) override {
        const bool ok = SimBackend::show(handle);
        if (ok) visibility(handle, true);
        return ok;
    }
    bool hide(std::uintptr_t handle) override {
        const bool ok = SimBackend::hide(handle);
        if (ok) visibility(handle, false);
        return ok;
    }
    void note_emit(const std::string& label, const std::string& event, const std::string& payload) override {
        SimBackend::note_emit(label, event, payload);
        const Json message = vl::parse_json_or_null(payload);
        std::lock_guard lock(mutex_);
        if (event != "ui" || op_of(message) != "state" || !message.contains("state")) {
            say("event " + label + " " + event + " " + vl::compact_json(message));
            return;
        }
        const Json& state = message["state"];
        auto it = states_.find(label);
        if (it == states_.end()) {
            say("event " + label + " state " + vl::compact_json(state));
        } else {
            std::vector<std::string> changed;
            diff_json("", it->second, state, changed);
            std::string line = "event " + label + " state";
            if (changed.empty()) line += " (unchanged)";
            for (const auto& c : changed) line += " " + c;
            say(line);
        }
        states_[label] = state;
    }
    // The pill is shown and hidden on its native window, past the shell.
    void poll_native_windows() {
        std::vector<std::string> lines;
        {
            std::lock_guard lock(mutex_);
            for (auto& [handle, seen] : windows_) {
                const bool visible = desktop_.visible(handle);
                if (visible == seen.native_visible) continue;
                seen.native_visible = visible;
                lines.push_back("window " + seen.label + (visible ? " shown" : " hidden"));
            }
        }
        for (const auto& line : lines) say(line);
    }
    // The page asked for everything again: its next document prints whole.
    void forget_state(const std::string& label) {
        std::lock_guard lock(mutex_);
        states_.erase(label);
    }

private:
    struct Seen {
        std::string label;
        bool visible = false;         // as the shell made it
        bool native_visible = false;  // as the desktop has it
    };
    void visibility(std::uintptr_t handle, bool visible) {
        std::string label;
        {
            std::lock_guard lock(mutex_);
            auto it = windows_.find(handle);
            if (it == windows_.end() || it->second.visible == visible) return;
            it->second.visible = visible;
            label = it->second.label;
        }
        say("window " + label + (visible ? " shown" : " hidden"));
    }

    vl::sys::SimDesktop& desktop_;
    std::mutex mutex_;
    std::map<std::uintptr_t, Seen> windows_;
    std::map<std::string, Json> states_;
};

// The desktop's clipboard, printing each text the program puts on it.
class PrintingClipboard final : public vl::sys::Clipboard {
public:
    explicit PrintingClipboard(vl::sys::Clipboard& inner) : inner_(inner) {}
    vl::sys::SysResult<vl::sys::Hwnd> owner_window() override { return inner_.owner_window(); }
    vl::sys::SysStatus open(vl::sys::Hwnd owner) override { return inner_.open(owner); }
    vl::sys::SysStatus close() override { return inner_.close(); }
    vl::sys::SysStatus empty() override { return inner_.empty(); }
    std::uint32_t next_format(std::uint32_t after) override { return inner_.next_format(after); }
    vl::sys::SysResult<std::string> data(std::uint32_t format) override { return inner_.data(format); }
    std::uint32_t sequence_number() override { return inner_.sequence_number(); }
    vl::sys::Hwnd current_owner() override { return inner_.current_owner(); }
    vl::sys::SysStatus set_data(std::uint32_t format, const std::string& bytes) override {
        vl::sys::SysStatus r = inner_.set_data(format, bytes);
        if (r.ok() && format == vl::sys::kCfUnicodeText) {
            std::u16string text;
            for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
                text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                     static_cast<unsigned char>(bytes[i + 1]) << 8));
            while (!text.empty() && text.back() == u'\0') text.pop_back();
            say("clipboard " + quoted(vl::win::utf8_from_utf16(text)));
        }
        return r;
    }

private:
    vl::sys::Clipboard& inner_;
};

// New lines of the data folder's logs and new system shell calls, printed as they come.
class Watcher {
public:
    Watcher(fs::path data_dir, vl::sys::SimDesktop& desktop, ConsoleBackend& sim)
        : dir_(std::move(data_dir)), desktop_(desktop), sim_(sim) {
        for (const char* name : {"correction", "voice", "translate"}) {
            std::error_code ec;
            const auto size = fs::file_size(dir_ / (std::string(name) + ".log"), ec);
            tails_[name].offset = ec ? 0 : size;
        }
        shell_seen_ = desktop_.shell_calls().size();
    }

    void drain() {
        std::lock_guard lock(mutex_);
        for (auto& [name, tail] : tails_) read_new_lines(name, tail);
        const auto calls = desktop_.shell_calls();
        for (; shell_seen_ < calls.size(); ++shell_seen_) {
            const std::string call = vl::win::utf8_from_utf16(calls[shell_seen_]);
            say(call.rfind("open ", 0) == 0 ? call : "open (" + call + ")");
        }
        sim_.poll_native_windows();
    }

private:
    struct Tail {
        std::uintmax_t offset = 0;
        std::string partial;
    };
    void read_new_lines(const std::string& name, Tail& tail) {
        const fs::path path = dir_ / (name + ".log");
        std::error_code ec;
        const auto size = fs::file_size(path, ec);
        if (ec) return;
        if (size < tail.offset) tail = Tail{};  // set aside: a new file began
        if (size == tail.offset) return;
        std::ifstream in(path, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(tail.offset));
        std::string bytes(static_cast<std::size_t>(size - tail.offset), '\0');
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        bytes.resize(static_cast<std::size_t>(in.gcount()));
        tail.offset += bytes.size();
        tail.partial += bytes;
        for (std::size_t nl; (nl = tail.partial.find('\n')) != std::string::npos;) {
            std::string line = tail.partial.substr(0, nl);
            tail.partial.erase(0, nl + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // "YYYY-MM-DD HH:MM:SS " first.
            if (line.size() > 20 && line[4] == '-' && line[10] == ' ' && line[19] == ' ') line.erase(0, 20);
            say("log " + name + " " + line);
        }
    }

    fs::path dir_;
    vl::sys::SimDesktop& desktop_;
    ConsoleBackend& sim_;
    std::mutex mutex_;
    std::map<std::string, Tail> tails_;
    std::size_t shell_seen_ = 0;
};

std::string random_hex(std::size_t bytes) {
    std::random_device rd;
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < bytes; ++i) {
        const unsigned v = rd() & 0xff;
        out += digits[v >> 4];
        out += digits[v & 0xf];
    }
    return out;
}

std::optional<std::string> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Desk {
    vl::sys::SimDesktop& desktop;
    vl::app::SimNotepad notepad;
    ConsoleBackend& sim;
    vl::shell::Shell& shell;
    std::atomic<bool>& away;
    Watcher& watcher;
};

void run_command(Desk& d, const std::string& window, const std::string& command, const std::string& args_json) {
    vl::shell::CommandResult result = vl::shell::CommandResult::failure("loop_ended");
    // As the page server hands a page's command over: on the main thread.
    (void)d.shell.post_and_wait([&] { result = vl::app::handle_command(d.shell, window, command, args_json); });
    d.watcher.drain();
    say("reply " + window + " " + command + " " + (result.ok ? result.value_json : "error " + result.error));
}

// A console line's milliseconds; nothing, with the usage said, when they are no number.
std::optional<int> console_ms(const std::string& text, const std::string& usage) {
    try {
        return std::stoi(text);
    } catch (const std::exception&) {
        say(usage);
        return std::nullopt;
    }
}

// Lets `ms` milliseconds pass while the application's events are printed as they come.
void pump_for(Desk& d, int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(10ms);
        d.watcher.drain();
    }
}

// One ":" line; false for the end.
bool run_console_line(Desk& d, const std::string& line) {
    std::istringstream in(line);
    std::string word, rest;
    in >> word;
    std::getline(in >> std::ws, rest);
    auto app = vl::app::app_of(d.shell);
    if (word == ":quit") return false;
    if (word == ":wait") {
        const std::optional<int> ms = console_ms(rest, "usage :wait MS");
        if (!ms) return true;
        pump_for(d, *ms);
    } else if (word == ":click") {
        if (!d.sim.click_tray("main", vl::shell::TrayEvent::Button::left)) say("no tray icon");
    } else if (word == ":choose") {
        if (rest == "exit") return false;
        if (!d.sim.choose_menu("main", rest)) say("no menu item " + rest);
    } else if (word == ":close") {
        if (!d.sim.close_window(rest)) say("no window " + rest);
    } else if (word == ":account") {
        std::istringstream words(rest);
        std::string name, value;
        words >> name;
        std::getline(words >> std::ws, value);
        if (name.empty()) {
            say("usage :account ACTION [VALUE]");
        } else {
            (void)app->account_tx.send(vl::app::AccountMsg::action(name, value));
        }
    } else if (word == ":update") {
        if (rest != "check" && rest != "go") {
            say("usage :update check|go");
        } else {
            (void)app->update_tx.send(rest == "go");
        }
    } else if (word == ":translate") {
        const bool away = rest.rfind("away ", 0) == 0;
        if (away) rest.erase(0, 5);
        const std::u16string text = vl::win::utf16_units(rest);
        d.desktop.focus(d.notepad.field);
        d.desktop.set_text(d.notepad.field, text);
        d.desktop.select(d.notepad.field, 0, text.size());
        d.away = away;
        // What the runtime sends when the translate key is pressed.
        vl::app::on_app_event(d.shell, vl::AppEvent::SelectionKey{false});
    } else if (word == ":dictate") {
        const std::optional<int> ms = console_ms(rest, "usage :dictate MS");
        if (!ms) return true;
        // The dictation key held MS milliseconds in Notepad; the microphone is the file
        // named by VL_VOICE_FIXTURE.
        d.desktop.focus(d.notepad.field);
        vl::app::on_app_event(d.shell, vl::AppEvent::VoiceKey{0});
        pump_for(d, *ms);
        vl::app::on_app_event(d.shell, vl::AppEvent::VoiceKey{2});
    } else if (word == ":field") {
        say("field " + quoted(vl::win::utf8_from_utf16(d.desktop.text(d.notepad.field))));
    } else {
        say("unknown command " + word);
    }
    d.watcher.drain();
    return true;
}

void console(Desk& d) {
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos || line[0] == '#') continue;
        say("> " + line);
        if (line[0] == ':') {
            if (!run_console_line(d, line)) break;
            continue;
        }
        std::istringstream in(line);
        std::string window, command, json;
        in >> window >> command;
        std::getline(in >> std::ws, json);
        if (command.empty()) {
            say("usage: WINDOW COMMAND [JSON]");
            continue;
        }
        if (command == "ui") {
            const Json msg = vl::parse_json_or_null(json);
            if (op_of(msg) == "ready") d.sim.forget_state(window);
            command = "ui_send";
            json = Json{{"msg", json}}.dump();
        }
        run_command(d, window, command, json.empty() ? "{}" : json);
    }
    // The tray's "exit".
    if (!d.sim.choose_menu("main", "exit")) d.shell.exit(0);
}

int run_ui(const vl::cli::Args& input) {
    vl::cli::Args args = input;
    const auto home = vl::cli::take_option(args, "--home");
    const auto extra_ca = vl::cli::take_option(args, "--ca");
    const bool signed_in = vl::cli::take_flag(args, "--signed-in");
    if (!args.empty()) {
        std::cerr << "ui: unexpected argument '" << args.front() << "'\n";
        return 2;
    }

    // Everything of this run that is not the user's: the data folder when none is given,
    // the temporary folder (updates download there), the trust file. Removed at the end.
    std::string pattern = (fs::temp_directory_path() / "velmora-ui-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::cerr << "ui: cannot make a temporary folder\n";
        return 1;
    }
    const fs::path scratch = pattern;
    const fs::path data_dir = home ? vl::cli::path_arg(*home) : scratch / "home";
    std::error_code ec;
    fs::create_directories(data_dir, ec);
    fs::create_directories(scratch / "tmp", ec);
    vl::app::install_panic_log(data_dir);

    // The desktop for the life of the process, its clipboard printing what we put there.
    static vl::sys::SimDesktop desktop;
    const vl::app::SimNotepad notepad = vl::app::open_notepad(desktop);
    static vl::sys::SimTargetApp notepad_app(desktop, notepad.field);  // answers Ctrl+C and Ctrl+V
    // Another program, where ":translate away" moves the focus.
    const vl::sys::Hwnd writer = desktop.window(desktop.process("writer.exe"), u"Writer");
    const vl::sys::Hwnd writer_field = desktop.edit(writer, u"Edit");
    {
        vl::sys::Backend b = desktop.backend();
        static PrintingClipboard clipboard(*b.clipboard);
        b.clipboard = &clipboard;
        (void)vl::sys::install_backend(b);
    }

    static std::unique_ptr<vl::fake::FakeServices> stand_in;
    vl::NetConfig net = vl::app::service_hosts({}, stand_in);
    say("stand-in " + stand_in->server().base_url() + " sign-in code " + stand_in->api().options().sign_in_code);
    if (extra_ca) {
        // The stand-in's authority and the one named (another stand-in's, e.g. the
        // update site of "velmora-cli fake-services --update").
        const auto own = read_file(net.trust.ca_file);
        const auto more = read_file(*extra_ca);
        if (!own || !more) {
            std::cerr << "ui: cannot read '" << *extra_ca << "'\n";
            fs::remove_all(scratch, ec);
            return 2;
        }
        const fs::path bundle = scratch / "trust.pem";
        std::ofstream(bundle, std::ios::binary) << *own << "\n" << *more;
        net.trust.ca_file = bundle.string();
    }
    if (signed_in) {
        // A device key the stand-in knows, stored as the application stores it.
        const std::string key = "dk-" + random_hex(16);
        stand_in->api().add_device_key(key);
        const auto stored = vl::win::protect_secret(key);
        vl::Settings settings = vl::load_settings(data_dir).settings;
        if (!stored || (settings.account.device_key = *stored, !vl::save_settings(settings, data_dir))) {
            std::cerr << "ui: cannot store the device key\n";
            fs::remove_all(scratch, ec);
            return 1;
        }
    }
    say("data " + data_dir.string());

    vl::app::AppServices services;
    vl::app::use_service_hosts(services, net);
    services.temp_dir = [t = scratch / "tmp"] { return t; };
    // The account worker starts at once: no page has to load first, and the first lines
    // read may be sign-in actions.
    services.account_limits.start_delay = 0ms;

    auto sim = std::make_shared<ConsoleBackend>(desktop);
    sim->exit_on_signals();
    vl::app::windows_on_desktop(*sim, desktop);
    vl::app::ProgramHooks hooks;
    hooks.after_setup = [](vl::shell::Shell& s) { vl::app::show_settings_window(s); };
    hooks.after_flush = [] { say("word statistics flushed"); };
    std::unique_ptr<vl::shell::Shell> shell;
    try {
        shell = std::make_unique<vl::shell::Shell>(
            vl::app::program_shell_config(data_dir, std::move(services), vl::app::program_pages(), std::move(hooks)),
            sim);
    } catch (const std::exception& e) {
        std::cerr << "ui: " << e.what() << "\n";
        fs::remove_all(scratch, ec);
        return 1;
    }

    static Watcher watcher(data_dir, desktop, *sim);
    static std::atomic<bool> away{false};
    // The service has the request: the user has moved on to another program meanwhile.
    stand_in->server().on_request([writer_field](const vl::fake::Request& r, const vl::fake::Reply&) {
        if (r.path.rfind("/v1/text/", 0) == 0 && away.exchange(false)) desktop.focus(writer_field);
    });
    static Desk desk{desktop, notepad, *sim, *shell, away, watcher};
    vl::spawn_thread([] {
        while (!vl::app::app_of(desk.shell) || !desk.sim.tray("main")) std::this_thread::sleep_for(5ms);
        // Setup has asked for the settings window: its events print from the start.
        for (int i = 0; i < 500 && !desk.shell.window("settings"); ++i) std::this_thread::sleep_for(10ms);
        watcher.drain();
        say("ready");
        console(desk);
    }).detach();
    vl::spawn_thread([] {
        for (;;) {
            std::this_thread::sleep_for(20ms);
            watcher.drain();
        }
    }).detach();

    const int code = shell->run();
    watcher.drain();
    fs::remove_all(scratch, ec);
    // The last line: workers still running print nothing more. The console may still
    // wait on standard input: end without unwinding it.
    g_out.lock();
    std::cout << "exit " << code << std::endl;
    std::_Exit(code);
}

}  // namespace

VL_CLI_COMMAND("ui",
               "ui [--home DIR] [--signed-in] [--ca FILE] < LINES  the application on the simulated desktop with the "
               "stand-in services; each line a page command (WINDOW COMMAND [JSON], WINDOW ui {...}) or :wait MS, "
               ":click, :choose ID, :close WINDOW, :account ACTION [VALUE], :update check|go, :translate [away] TEXT, "
               ":dictate MS, :field, :quit",
               run_ui);
