#include "vl-app/src/ui/actions.h"

#include "vl-win/src/logs.h"

namespace vl::app {

void run_ui_action(App& app, std::string_view, std::string_view, std::string_view) {
    // The name itself is page input and stays out of the log.
    win::log_correction(*app.runtime, "ui_unknown_action");
}

}  // namespace vl::app
