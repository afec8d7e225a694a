#include "vl-app/src/save_notice.h"

#include "vl-app/src/file_lock.h"
#include "vl-app/src/pill.h"
#include "vl-app/src/settings_file.h"
#include "vl-app/src/text_table.h"
#include "vl-app/src/ui/state.h"
#include "vl-core/src/fault.h"
#include "vl-win/src/sys/os.h"

namespace vl::app {

namespace {

// The thread's part: saves until no newer request came in while it saved.
void run_retries(const std::shared_ptr<App>& app) {
    SettingsServices patient = app->services.settings;
    patient.lock_wait = kFileLockWait;
    for (;;) {
        {
            std::lock_guard lock(app->save_lock);
            app->save_retry_again = false;
        }
        App* a = app.get();
        if (!save_current_settings([a] { return a->settings_copy(); }, app->data_dir, patient)) tell_save_failed(*app);
        std::lock_guard lock(app->save_lock);
        if (!app->save_retry_again) {
            app->save_retry_running = false;
            return;
        }
    }
}

}  // namespace

void save_app_settings(App& app) {
    // Short on the main thread (the services say so): a busy lock goes to the retry.
    SaveFailure failure = SaveFailure::none;
    if (save_settings(app.settings, app.data_dir, app.services.settings, &failure)) return;
    if (failure == SaveFailure::busy) {
        save_app_settings_later(app);
    } else {
        tell_save_failed(app);
    }
}

void save_app_settings_later(App& app) {
    {
        std::lock_guard lock(app.save_lock);
        if (app.save_retry_running) {
            app.save_retry_again = true;
            return;
        }
        app.save_retry_running = true;
    }
    spawn_thread([self = app.shared_from_this()] { run_retries(self); }).detach();
}

void tell_save_failed(App& app) {
    const fs::path shown = app.services.real_data_path ? app.services.real_data_path(app.data_dir) : app.data_dir;
    const std::string folder = sys::path_to_utf8(shown);
    {
        std::lock_guard lock(app.save_lock);
        if (!app.save_failure.is_null()) return;
        app.save_failure = Json{{"folder", folder}};
    }
    // The caller may hold the settings lock, which the language and the state document
    // need: both are done on a thread of their own.
    spawn_thread([self = app.shared_from_this(), folder] {
        if (self->shell) {
            PillRequest r;
            r.kind = "error";
            r.text = fill_text(lookup_text(self->lang(), "pill.saveFailed"), folder);
            show_pill(*self->shell, std::move(r), 12000);
        }
        push_ui_state(*self);
    }).detach();
}

Json save_failure_state(App& app) {
    std::lock_guard lock(app.save_lock);
    return app.save_failure;
}

}  // namespace vl::app
