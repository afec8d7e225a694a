// A program on the simulated desktop whose field answers Ctrl+C, Ctrl+A and Ctrl+V the
// way a real application does: on its own thread, after the delivered key, one key after
// the other in the order they arrived, each after its own delay on the desktop's clock
// (SimDesktop::advance moves it on). Ctrl+C copies the selection to the clipboard as
// text (with nothing selected it leaves the clipboard alone), Ctrl+A selects
// everything, Ctrl+V replaces the selection with the clipboard's text. Other keys for
// the field wait behind a shortcut still being handled, so typing keeps its order too.
// Until it has handled them, its window does not answer a round trip.
//
//     SimDesktop d; auto w = d.window(d.process("writer.exe"), u"Writer");
//     auto f = d.edit(w, u"Edit"); SimTargetApp app(d, f);
//     app.script_delays('C', {350ms});  // only the next Ctrl+C is slow
//
// The application must go before its desktop.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vl-win/src/sys/sim/sim_desktop.h"

namespace vl::sys {

class SimTargetApp {
public:
    SimTargetApp(SimDesktop& desktop, Hwnd field);
    ~SimTargetApp();
    SimTargetApp(const SimTargetApp&) = delete;
    SimTargetApp& operator=(const SimTargetApp&) = delete;

    Hwnd field() const { return field_; }

    // How long the application takes for every Ctrl+`key` ('C', 'A' or 'V').
    void set_delay(char key, std::chrono::milliseconds delay);
    // Delays for the next presses of Ctrl+`key`, in order; later ones take the standing
    // delay again.
    void script_delays(char key, std::vector<std::chrono::milliseconds> delays);
    // Waits (really) until every key that reached the application has been handled;
    // false after `limit`.
    bool idle(std::chrono::milliseconds limit = std::chrono::milliseconds(5000));
    // Every key it was given has been handled.
    bool quiet() const;
    // The shortcuts handled so far, in order ("C", "A", "V"; "C-" for a copy with
    // nothing selected).
    std::vector<std::string> handled() const;

    // Called by the desktop's pipeline with its lock held.
    bool take_key(SimDesktop::State& s, const KeyHookRecord& key);

private:
    struct Item {
        char shortcut = 0;  // 'C', 'A', 'V'; 0: a plain key
        std::chrono::milliseconds delay{0};
        std::u16string chars;  // a plain key's text, worked out when it was delivered
        std::uint32_t vk = 0;  // a plain navigation key
        bool shift = false, ctrl = false;
    };

    void run();
    void handle(const Item& item);
    // Nobody holds the clipboard open (the caller holds the desktop lock).
    bool clipboard_free() const;
    bool copy_selection();
    bool paste_clipboard();

    SimDesktop::State& s_;
    const Hwnd field_;
    std::thread thread_;

    mutable std::mutex m_;  // the queue and the delays; never held while s_.m is wanted
    std::condition_variable cv_;
    std::deque<Item> queue_;
    bool busy_ = false;
    bool stop_ = false;
    std::map<char, std::chrono::milliseconds> standing_;
    std::map<char, std::deque<std::chrono::milliseconds>> scripted_;
    std::vector<std::string> handled_;
};

}  // namespace vl::sys
