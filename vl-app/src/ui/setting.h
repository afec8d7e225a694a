// One setting changed from a page or the program picker: checked, stored, saved, and
// re-applied to the runtime, the Pro-mode switch and the tray menu.
#pragma once

#include <string_view>

#include "vl-app/src/app.h"

namespace vl::app {

// A refused key or value only logs "ui_unknown_setting". The caller pushes the state
// afterwards and holds no App lock.
void set_setting(App& app, std::string_view key, std::string_view value);

}  // namespace vl::app
