#include "vl-app/main/console.h"

#include <chrono>
#include <iostream>
#include <optional>
#include <shared_mutex>
#include <thread>

#include "vl-app/src/app.h"
#include "vl-core/src/fault.h"
#include "vl-win/src/sys/sim/sim_console_keys.h"
#include "vl-win/src/utf16.h"

namespace vl::app {
namespace {

using namespace std::chrono_literals;

void print_items(const std::vector<std::shared_ptr<shell::MenuItem>>& items, const std::string& indent,
                 const std::function<void(const std::string&)>& say) {
    for (const auto& item : items) {
        switch (item->kind) {
            case shell::MenuItem::Kind::separator:
                say(indent + "----");
                break;
            case shell::MenuItem::Kind::submenu:
                say(indent + "    " + item->id + "  " + item->text + "  >");
                print_items(item->children, indent + "      ", say);
                break;
            default: {
                std::string text = item->text, key;
                if (auto tab = text.find('\t'); tab != std::string::npos) {
                    key = text.substr(tab + 1);
                    text.resize(tab);
                }
                const std::string mark =
                    item->kind == shell::MenuItem::Kind::check ? (item->checked() ? "[x] " : "[ ] ") : "    ";
                say(indent + mark + item->id + "  " + text + (key.empty() ? "" : "  [" + key + "]"));
            }
        }
    }
}

// The engine has taken every event and holds nothing back.
void wait_idle(shell::Shell& shell, sys::SimDesktop& desktop) {
    auto app = app_of(shell);
    for (int quiet = 0, i = 0; quiet < 5 && i < 2000; ++i) {
        desktop.settle();
        bool idle = true;
        if (app) {
            std::lock_guard lock(app->runtime->queue_lock);
            // An Enter or Tab held for proofreading still has to come, and the keys after it.
            idle = app->runtime->queue.empty() && !app->runtime->engine_busy.load() && !app->runtime->hold_input.load() &&
                   !app->runtime->enter_tab_held.load();
        }
        quiet = idle ? quiet + 1 : 0;
        std::this_thread::sleep_for(2ms);
    }
}

// The field's last finished line: what the line just pressed became. Only the Enter just
// pressed is taken off, so that an empty line shows as empty, not as the line before it.
std::string last_line(std::string text) {
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (!text.empty() && text.back() == '\r') text.pop_back();
    const auto at = text.find_last_of("\r\n");
    return at == std::string::npos ? text : text.substr(at + 1);
}

bool typeable(const std::string& line) {
    for (unsigned char c : line) {
        if ((c < 0x20 || c > 0x7e) && c != '\b' && !sys::console_chord(c, {})) return false;
    }
    return true;
}

std::size_t pills_shown(const shell::SimBackend& sim) {
    std::size_t n = 0;
    for (const auto& e : sim.emits()) n += e.label == "pill" && e.event == "pill";
    return n;
}

// Waits (a second at most) until a pill newer than the first `seen` ones has been shown:
// a menu choice's notice may come from the runtime's thread after the choice returned.
void wait_for_pill(shell::Shell& shell, shell::SimBackend& sim, sys::SimDesktop& desktop, std::size_t seen) {
    for (int i = 0; i < 200 && pills_shown(sim) <= seen; ++i) {
        wait_idle(shell, desktop);
        shell.post_and_wait([] {});
        std::this_thread::sleep_for(5ms);
    }
}

// One key of a typed line: a character of the US keyboard, or a control character that
// stands for a hotkey or Ctrl+Z (sim_console_keys.h).
void press_key(shell::Shell& shell, sys::SimDesktop& desktop, char c,
               const std::function<void(const std::string&)>& say) {
    std::optional<std::uint64_t> chord;
    if (auto app = app_of(shell); app && app->runtime) {
        std::shared_lock lock(app->runtime->hotkeys_lock);
        chord = sys::console_chord(static_cast<unsigned char>(c), app->runtime->hotkeys);
    }
    if (!chord) {
        desktop.type(std::string(1, c));
    } else if (!sys::press_chord(desktop, *chord)) {
        say("that hotkey is not bound");
    }
}

// Presses the line key by key at a person's pace (each key handled before the next
// arrives), then Enter, and prints the line the field now ends with.
void type_line(shell::Shell& shell, sys::SimDesktop& desktop, sys::Hwnd field, const std::string& line,
               const std::function<void(const std::string&)>& say) {
    if (!typeable(line)) {
        say("only keys of the US keyboard (and ^F, ^T, ^Z for the hotkeys, ^H for Backspace) can be pressed");
        return;
    }
    for (char c : line) {
        press_key(shell, desktop, c, say);
        wait_idle(shell, desktop);
    }
    desktop.tap(0x0D);  // Enter
    wait_idle(shell, desktop);
    say("field " + last_line(win::utf8_from_utf16(desktop.text(field))));
}

void console(shell::Shell& shell, shell::SimBackend& sim, sys::SimDesktop& desktop, sys::Hwnd notepad,
             sys::Hwnd field, const std::function<void(const std::string&)>& say) {
    std::string line;
    // The pills shown before the last menu choice, while ":pill" is to wait for its notice.
    std::optional<std::size_t> pills_before_choice;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == ":quit") break;
        if (line == ":menu") {
            if (auto tray = sim.tray("main")) print_items(tray->menu->items, "", say);
        } else if (line.rfind(":choose ", 0) == 0) {
            const std::string id = line.substr(8);
            if (id == "exit") break;
            const std::size_t before = pills_shown(sim);
            if (sim.choose_menu("main", id)) {
                pills_before_choice = before;
            } else {
                say("no menu item " + id);
            }
        } else if (line == ":click") {
            sim.click_tray("main", shell::TrayEvent::Button::left);
        } else if (line == ":layout en" || line == ":layout ru") {
            desktop.layout(notepad, line.back() == 'n' ? sys::kUs : sys::kRu);
        } else if (line == ":pill") {
            if (pills_before_choice) wait_for_pill(shell, sim, desktop, *pills_before_choice);
            pills_before_choice.reset();
            std::string last = "none";
            for (const auto& e : sim.emits()) {
                if (e.label == "pill" && e.event == "pill") last = e.payload;
            }
            say("pill " + last);
        } else {
            // Every other line is typed: a ":" line that is no command is text typed on the
            // wrong layout (":le jndtnf/"), and "::" types a line that starts with ":".
            if (line.rfind("::", 0) == 0) line.erase(0, 1);
            type_line(shell, desktop, field, line, say);
        }
    }
    // The tray's "exit".
    if (!sim.choose_menu("main", "exit")) shell.exit(0);
}

}  // namespace

void start_console(shell::Shell& shell, shell::SimBackend& sim, sys::SimDesktop& desktop, sys::Hwnd notepad,
                   sys::Hwnd field, std::function<void(const std::string&)> say) {
    spawn_thread([&shell, &sim, &desktop, notepad, field, say = std::move(say)] {
        // The loop must be running for the tray's items; setup has built them by then. Keys
        // pressed before the runtime's hooks are set would reach Notepad unseen.
        while (!app_of(shell) || !sim.tray("main") || !desktop.keyboard_hook_installed())
            std::this_thread::sleep_for(5ms);
        console(shell, sim, desktop, notepad, field, say);
    }).detach();
}

}  // namespace vl::app
