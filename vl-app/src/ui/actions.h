// The pages' "action" messages. Until the actions themselves are built every name is
// unknown: it is logged, and the router pushes the state as after any action.
#pragma once

#include <string_view>

#include "vl-app/src/app.h"

namespace vl::app {

// `window` is the label of the window the message came from.
void run_ui_action(App& app, std::string_view name, std::string_view value, std::string_view window);

}  // namespace vl::app
