#include "vl-app/src/program.h"

#include "vl-app/src/app_context.h"
#include "vl-app/src/asset_table.h"
#include "vl-app/src/context_pages.h"
#include "vl-app/src/pill.h"
#include "vl-app/src/startup.h"
#include "vl-app/src/ui/router.h"
#include "vl-win/src/logs.h"
#include "vl-win/src/runtime.h"
#include "vl-win/src/sys/os.h"

namespace vl::app {

std::shared_ptr<shell::PageSource> program_pages() {
    std::shared_ptr<shell::PageSource> pages;
    run_with_stack(0x800000, [&] { pages = context_pages(build_context(embedded_assets())); });
    return pages;
}

void tell_start_problems(shell::Shell& shell) {
    auto app = app_of(shell);
    if (!app) return;
    // Known once setup has built the first window; the windows' fallbacks are silent.
    if (auto why = shell.page_view_problem()) app->log_code("webview_unavailable: " + *why);
    if (auto missing = missing_dictionary_file(app->services.dict_dir)) {
        app->log_code("dictionaries_missing: " + *missing + " in " + sys::path_to_utf8(app->services.dict_dir));
        PillRequest r;
        r.kind = "error";
        r.text = app->lang() == "en" ? "Dictionaries not found: typo and most layout fixes are off"
                                     : "Словари не найдены: опечатки и большая часть раскладки не исправляются";
        show_pill(shell, std::move(r), 10000);
        return;
    }
    // A damaged file was left out at load; the rest of the folder is in use.
    std::vector<std::string> damaged;
    if (app->runtime) {
        std::lock_guard lock(app->runtime->engine_lock);
        damaged = app->runtime->state.engine.damaged_files;
    }
    if (!damaged.empty()) {
        std::string names;
        for (const std::string& name : damaged) names += (names.empty() ? "" : ", ") + name;
        app->log_code("dictionaries_damaged: " + names + " in " + sys::path_to_utf8(app->services.dict_dir));
        PillRequest r;
        r.kind = "error";
        r.text = app->lang() == "en" ? "Dictionary files damaged (" + names + "): fixes use the rest"
                                     : "Файлы словарей повреждены (" + names + "): исправления идут по остальным";
        show_pill(shell, std::move(r), 10000);
    }
}

void use_service_hosts(AppServices& services, const NetConfig& net) {
    services.net = net;
    services.api_base = "https://" + net.endpoints.api_host;
    // Without it the workers' client would talk to the production hosts.
    services.api = std::make_shared<ApiClient>(net);
}

shell::ShellConfig program_shell_config(const std::filesystem::path& data_dir, AppServices services,
                                        std::shared_ptr<shell::PageSource> pages, ProgramHooks hooks) {
    // The shell that ran setup; commands only arrive once its loop runs.
    auto running = std::make_shared<shell::Shell*>(nullptr);
    shell::ShellConfig config;
    config.pages = std::move(pages);
    config.setup = [data_dir, services = std::move(services), running,
                    after = hooks.after_setup](shell::Shell& s) -> std::optional<std::string> {
        *running = &s;
        auto err = setup_app(s, data_dir, services);
        if (err) {
            // The fault line that follows names no cause; this one does.
            win::log_correction_to(data_dir, "startup_failed_" + *err);
            return err;
        }
        tell_start_problems(s);
        if (after) after(s);
        return std::nullopt;
    };
    config.on_command = [running](const std::string& label, const std::string& command, const std::string& args) {
        if (*running == nullptr) return shell::CommandResult::failure("not_ready");
        return handle_command(**running, label, command, args);
    };
    config.on_run_event = [after = hooks.after_flush](shell::Shell& s, shell::RunEvent& e) {
        handle_run_event(e, [&s, &after] {
            if (auto a = app_of(s)) {
                a->exiting = true;
                win::flush_word_stats(*a->runtime);
                if (after) after();
            }
        });
    };
    return config;
}

}  // namespace vl::app
