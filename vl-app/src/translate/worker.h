// The translation and smart-fix worker: on a hotkey it copies the selection (or the
// whole field) through the clipboard, sends it to the text service on a thread of its
// own, and pastes the answer back when the same field still has the focus and the user
// did nothing meanwhile; otherwise the answer opens in the result window. The user's
// clipboard is put back after the copy and again a while after the paste.
//
// All state belongs to the thread that calls handle(); request and timer threads only
// post messages back on the channel.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "vl-app/src/translate/desktop_services.h"
#include "vl-core/src/channel.h"
#include "vl-net/src/api.h"

namespace vl {

namespace translate_msg {
struct Hotkey { bool smart_fix = false; };
struct Activity { std::uint8_t pointer = 0; };  // 0 a key press, 1 a mouse button press
struct Reply { ApiResponse response; std::uint64_t id = 0; };
struct Tick { std::uint64_t id = 0; };
}  // namespace translate_msg

struct TranslateMsg {
    using Hotkey = translate_msg::Hotkey;
    using Activity = translate_msg::Activity;
    using Reply = translate_msg::Reply;
    using Tick = translate_msg::Tick;
    std::variant<Hotkey, Activity, Reply, Tick> value;
};

// The worker's waits; tests shorten them.
struct TranslateLimits {
    using ms = std::chrono::milliseconds;
    ms poll{10};            // between looks at the keys and the clipboard
    ms modifiers{400};      // the longest wait for the hotkey's modifiers to go up
    ms copy{300};           // the longest wait for one copy to land
    ms select_pause{40};    // after Ctrl+A, before the second copy
    ms copy_settle{60};     // the clipboard must stay unchanged this long after the second copy
    ms restore{1500};       // from a paste to putting the user's clipboard back
    ms late_copies{2000};   // the longest wait for the copies of a program busy with its keys
    ms paste_check{50};     // the longest look, right after Ctrl+V, whether the program has pasted
    ms busy_retry{250};     // between looks at a program still busy with the paste
    ms paste_limit{10000};  // from a paste to leaving the answer on the clipboard of a program still busy
};

inline constexpr std::size_t kTranslateMaxChars = 4000;

// One request in flight.
struct TranslateJob {
    std::string target;  // empty for smart fix
    std::string text;    // as captured
    std::uint64_t id = 0;
    FocusTarget focus;
    std::optional<std::string> touched;  // "key" or "pointer": the first activity seen
    bool smart_fix = false;
    std::string stored_key;  // the protected key the request was made with
};

struct PendingRestore {
    std::string pasted;
    ClipSnapshot snapshot;
    std::uint64_t tick = 0;
    WindowHandle target = 0;  // the control the answer was pasted into
    // On the services' clock: when the restore is due, and when a program still busy with
    // the paste is given up on (the answer then stays on the clipboard).
    std::chrono::nanoseconds due{0}, give_up{0};
    bool done_pending = false;  // "Done" waits until the program has pasted
    std::shared_ptr<std::atomic<bool>> ticker_stop;
};

// Copies the capture sent that the program had not handled when the capture ended: each
// one that lands overwrites the user's clipboard, which is put back again.
struct LateCopyWatch {
    ClipSnapshot snapshot;
    WindowHandle target = 0;
    std::uint32_t seen = 0;  // the clipboard's number last looked at
    int outstanding = 0;
    bool moved = false;      // a copy of the program's is landing
    std::chrono::nanoseconds moved_at{0}, until{0};
    std::uint64_t tick = 0;
    std::shared_ptr<std::atomic<bool>> ticker_stop;
};

class TranslateWorker {
public:
    TranslateWorker(DesktopServices& services, std::shared_ptr<ApiClient> client, Sender<TranslateMsg> sender,
                    TranslateLimits limits = {});

    ~TranslateWorker();

    void handle(TranslateMsg msg);
    bool busy() const { return job_.has_value(); }
    bool restore_pending() const { return restore_.has_value(); }
    bool watching() const { return watch_.has_value(); }

    // Puts the answer on the clipboard, pastes it and arms the restore. False, with the
    // clipboard left as it was and nothing pasted, when the user's clipboard could not be
    // kept (another program held it).
    bool paste_via_clipboard(const std::string& answer);

private:
    void on_hotkey(bool smart_fix);
    void on_activity(std::uint8_t pointer);
    void on_reply(const ApiResponse& response, std::uint64_t id);
    void on_tick(std::uint64_t id);

    // The copies of one capture: sent, and settled (landed, or handled by the program
    // without a change: nothing was selected).
    struct CopyCount {
        int sent = 0;
        int settled = 0;
    };
    // The copied text, or nothing when no copy landed.
    std::optional<std::string> capture(WindowHandle target, CopyCount& copies);
    // After the capture: copies the program has not handled yet are watched on ticks, so
    // that the reply and the user's keys are handled meanwhile.
    void watch_late_copies(const ClipSnapshot& snapshot, const CopyCount& copies, WindowHandle target);
    void on_watch_tick();
    void end_watch();
    void show_done();
    // A thread that sends Tick `id` every poll until the flag it returns is set.
    std::shared_ptr<std::atomic<bool>> start_ticker(std::uint64_t id);
    // The captured text on its way: the checks, the request, the notice.
    void start_request(bool smart_fix, const Settings& settings, const std::string& key, const std::string& stored,
                       const FocusTarget& focus, const std::string& captured);
    // Waits for the clipboard's sequence number to leave `before`; with a settle, until
    // it has also stayed put that long. False when nothing moved by `until`.
    bool wait_for_copy(std::uint32_t before, std::chrono::milliseconds settle, std::chrono::nanoseconds until);
    void log(std::string_view text);
    void pill(std::string kind, std::string text, unsigned ms, std::optional<std::string> hk = {},
              bool sign_in_button = false);
    std::string text(std::string_view key) const;

    DesktopServices& services_;
    std::shared_ptr<ApiClient> client_;
    Sender<TranslateMsg> sender_;
    TranslateLimits limits_;
    std::optional<TranslateJob> job_;
    std::optional<PendingRestore> restore_;
    std::optional<LateCopyWatch> watch_;
    std::optional<TranslateMsg::Reply> deferred_;  // the job's reply, waiting for the watch to end
    std::uint64_t sequence_ = 0;
    std::string lang_ = "ru";  // the interface language of the last hotkey
};

// The engine-event callback's part for this worker: a translate or smart-fix key and the
// user's activity become messages on the channel (a failed send is ignored); true when
// the event was one of them.
bool forward_to_translate(const AppEvent& event, const Sender<TranslateMsg>& sender);

// Runs the worker on the calling thread until every sender of the channel is gone.
void run_translate_worker(TranslateWorker& worker, Receiver<TranslateMsg> receiver);

// Thread bodies: one request, then its reply on the channel; Tick `id` every `step`
// until `stop` is set (the worker looks at its own clock at each, so a simulated clock
// moved on is seen at the next). A failed send is ignored, and ends the ticks.
void run_text_request(Sender<TranslateMsg> sender, std::shared_ptr<ApiClient> client, std::string url,
                      std::string key, Json body, std::uint64_t id);
void tick_timer(Sender<TranslateMsg> sender, std::uint64_t id, std::chrono::milliseconds step,
                std::shared_ptr<std::atomic<bool>> stop);

}  // namespace vl
