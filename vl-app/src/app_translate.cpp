#include "vl-app/src/app_translate.h"
#include "vl-app/src/ui/windows.h"

#include "vl-app/src/pill.h"
#include "vl-core/src/fault.h"
#include "vl-app/src/settings_file.h"
#include "vl-win/src/events.h"
#include "vl-win/src/injection.h"
#include "vl-win/src/runtime_ops.h"

namespace vl::app {

namespace {
constexpr std::uint32_t kActivityDictation = 0x1;
constexpr std::uint32_t kActivityTranslate = 0x2;
}

AppDesktopServices::AppDesktopServices(shell::Shell& shell, App& app)
    : shell_(shell), app_(app), desk_(app.data_dir, Settings{}) {}

bool AppDesktopServices::send_ctrl_key(char key) {
    return win::send_ctrl_key(static_cast<std::uint16_t>(static_cast<unsigned char>(key)));
}

void AppDesktopServices::note_inserted_text(std::string_view text) { win::note_inserted_text(*app_.runtime, text); }

void AppDesktopServices::reset_tracker() { win::push_event(*app_.runtime, InputEvent::Reset{}); }

void AppDesktopServices::watch_activity(bool on) {
    if (on)
        app_.runtime->dictation_listening.fetch_or(kActivityTranslate);
    else
        app_.runtime->dictation_listening.fetch_and(~kActivityTranslate);
}

bool AppDesktopServices::dictation_live() {
    return (app_.runtime->dictation_listening.load() & kActivityDictation) != 0;
}

std::string AppDesktopServices::unprotect_key(std::string_view stored) {
    return stored.empty() ? std::string() : app_.services.unprotect_secret(std::string(stored));
}

bool AppDesktopServices::reject_device_key(std::string_view stored) { return app::reject_device_key(app_, stored); }

void AppDesktopServices::show_pill(const PillNotice& notice) {
    PillRequest r;
    r.kind = notice.kind;
    r.text = notice.text;
    r.hk = notice.hk;
    r.action = notice.action;
    r.act = notice.act;
    app::show_pill(shell_, std::move(r), notice.duration_ms);
}

void AppDesktopServices::show_result(std::string_view title, std::string_view lead, std::string_view text) {
    app::show_result(app_, title, lead, text);
}

void show_result(App& app, std::string_view title, std::string_view lead, std::string_view text) {
    if (app.shell) {
        show_result(*app.shell, std::string(title), std::string(lead), std::string(text));
        return;
    }
    std::lock_guard lock(app.result_lock);
    app.result_view = ResultView{std::string(title), std::string(lead), std::string(text)};
}

void start_translate_worker(shell::Shell& shell, App& app, Receiver<TranslateMsg> rx) {
    auto [tx, worker_rx] = make_channel<vl::TranslateMsg>();
    auto services = std::make_shared<AppDesktopServices>(shell, app);
    auto worker = std::make_shared<TranslateWorker>(*services, app.services.api, tx);
    // The App's messages become the worker's; the pump ends with the App's senders.
    spawn_thread([rx = std::make_shared<Receiver<TranslateMsg>>(std::move(rx)), tx]() mutable {
        while (auto m = rx->recv()) {
            if (auto* h = std::get_if<TranslateMsg::Hotkey>(&m->value))
                (void)tx.send(vl::TranslateMsg{vl::TranslateMsg::Hotkey{h->which == 1}});
            else if (auto* a = std::get_if<TranslateMsg::Activity>(&m->value))
                (void)tx.send(vl::TranslateMsg{vl::TranslateMsg::Activity{a->source}});
        }
    }).detach();
    spawn_thread([services, worker, rx = std::make_shared<Receiver<vl::TranslateMsg>>(std::move(worker_rx))] {
        vl::run_translate_worker(*worker, std::move(*rx));
    }).detach();
}

}  // namespace vl::app
